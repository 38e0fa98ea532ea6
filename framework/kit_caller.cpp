// Caller(): the door state's figures of the caller, each known only where
// the drop file's format has a place for it. Some readers put a stand-in in
// a field their format lacks (times on 1, a last call long ago): the table
// says which fields a format really carries.
#include <cctype>

#include "framework/dropfiles/drop_files.h"
#include "framework/kit_call.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/options.h"
#include "hingework/caller.h"

namespace hingework {

namespace {

// Builds the snapshot of the caller that a door gets from Caller(). A format's row in kFormats
// holds one bit for each figure its drop file carries; CarriedNow picks the row of the current
// kind, and If turns a figure without its bit into an empty optional. With kDoor32Sys, for
// example, location stays empty while user_record is filled. When a format gains a figure its bit
// must be added to the row, or Caller() goes on hiding the value.
enum Carried : unsigned {
  kLocation = 1U << 0,
  kUserRecord = 1U << 1,
  kTimesOn = 1U << 2,
  kLastCall = 1U << 3,
  kScreenRows = 1U << 4,
  kExpert = 1U << 5,
  kAlias = 1U << 6,
  kSoftware = 1U << 7,
  kRate = 1U << 8,
};

struct FormatFields {
  int16_t kind;
  unsigned carried;
};

// clang-format off
constexpr FormatFields kFormats[] = {
    {kind::kDoorSys,      kLocation | kUserRecord | kTimesOn | kLastCall | kScreenRows | kExpert | kAlias | kRate},
    {kind::kUserinfoDat,  kLocation | kUserRecord | kTimesOn | kLastCall | kScreenRows | kExpert | kAlias | kRate},
    {kind::kDoor32Sys,    kUserRecord | kAlias | kSoftware | kRate},
    {kind::kPcboardSys,   kLocation | kUserRecord | kTimesOn | kLastCall | kScreenRows | kExpert | kRate},
    {kind::kUsersSys,     kLocation | kTimesOn | kScreenRows | kExpert | kAlias},
    {kind::kCallinfoBbs,  kLocation | kUserRecord | kTimesOn | kLastCall | kScreenRows | kExpert | kRate},
    {kind::kDorinfoDef,   kLocation | kRate},
    {kind::kSfdoorsDat,   kLocation | kUserRecord | kRate},
    {kind::kGtuserBbs,    kLastCall | kRate},
    {kind::kTribbsSys,    kLocation | kUserRecord | kExpert | kRate},
};
// clang-format on

unsigned CarriedNow() {
  if (!RemotePresent() && door.baud_rate == "LOCAL" && door.drop_file_kind == kind::kNone) return 0;
  for (const FormatFields& format : kFormats) {
    if (format.kind == door.drop_file_kind) return format.carried;
  }
  // A kind without a row carries nothing, so the figures that depend on a bit are all reported as
  // unknown.
  return 0;
}

template <typename T>
std::optional<T> If(unsigned carried, unsigned field, T value) {
  if ((carried & field) == 0) return std::nullopt;
  return value;
}

// Accepts digits alone: "38400" gives 38400, while "LOCAL" or an empty text gives no rate.
std::optional<int32_t> RateOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t rate = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    rate = rate * 10 + (c - '0');
    // Checked after each digit, so the 64-bit sum cannot overflow however long the text is;
    // 2147483648 is already refused.
    if (rate > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(rate);
}

// The first match wins, so the order matters: a session without a remote caller is kLocal whatever
// else is set, and a connect target outranks both UsesFossil and the drop file's line type. That
// line type is consulted for kDoor32Sys only.
LineKind LineOfSession() {
  if (!RemotePresent()) return LineKind::kLocal;
  if (!ConnectTarget(Options()).empty()) return LineKind::kSocket;
  if (UsesFossil()) return LineKind::kStandardInOut;
  if (door.drop_file_kind == kind::kDoor32Sys && !IsLineType(door.line_type, LineType::kSerial)) {
    return LineKind::kSocket;
  }
  return LineKind::kSerial;
}

std::string Joined(const std::string& first, const std::string& last) {
  // Either part alone comes back without a stray blank.
  if (first.empty()) return last;
  return last.empty() ? first : first + " " + last;
}

}  // namespace

CallerView Caller() {
  return KitCall([] {
    const unsigned carried = CarriedNow();
    CallerView view;
    view.name = door.user_name;
    view.alias = (carried & kAlias) != 0 ? door.alias_name : std::string();
    view.location = If(carried, kLocation, door.city);
    std::string sysop = door.board_sysop_name;
    // The single full name wins, then first and last name joined; door.sysop_name is used only
    // when all of these are empty.
    if (sysop.empty()) sysop = Joined(door.board_sysop_first_name, door.board_sysop_last_name);
    view.sysop_name = sysop.empty() ? door.sysop_name : sysop;
    view.bbs_name = door.board_name.empty() ? door.bbs_name : door.board_name;
    view.bbs_software = If(carried, kSoftware, door.bbs_software);
    view.node = door.node_number;
    view.user_record = If<int>(carried, kUserRecord, door.user_record);
    view.security_level = door.security_level;
    view.minutes_left = door.minutes_left;
    view.times_on = If<int>(carried, kTimesOn, door.times_on);
    view.last_call_date = If(carried, kLastCall, door.last_call_date);
    view.screen_rows = If<int>(carried, kScreenRows, door.page_length);
    // The test for empty must come first, as [0] is read next. Anything but a leading Y or y means
    // not expert, which is a different answer from the empty optional of a format without the
    // field.
    const bool expert = !door.expert_mode.empty() && (door.expert_mode[0] == 'Y' || door.expert_mode[0] == 'y');
    view.expert = If(carried, kExpert, expert);
    view.ansi = AnsiOn();
    view.colour = ColourOn();
    view.local = !RemotePresent();
    view.line = LineOfSession();
    // RateOf returns an optional already, so If would nest one inside another. No rate means
    // either that the format lacks it or that the text is not a usable number.
    view.rate = (carried & kRate) != 0 ? RateOf(door.baud_rate) : std::nullopt;
    return view;
  });
}

}  // namespace hingework
