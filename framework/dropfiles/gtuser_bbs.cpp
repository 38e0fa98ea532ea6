// GTUSER.BBS: a drop file of one line of blank-separated fields whose first
// character codes the security level. This file owns its field layout and its
// reader; the format is never written back. The port and the node come from
// the configuration file, which start-up reads first.
#include <algorithm>
#include <string>
#include <string_view>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace hingework {

namespace {

constexpr int16_t kKind = 9;

// The security-level code: z ... a, Z ... A, 9 ... 0 from lowest to highest,
// and any other first character highest of all.
struct LevelRange {
  char first;
  char last;
  int base;  // the level is base minus the character's code
};
constexpr LevelRange kLevelCodes[] = {{'0', '9', 110}, {'A', 'Z', 117}, {'a', 'z', 123}};
constexpr int32_t kOtherLevel = 63;

int32_t LevelFromCode(char code) {
  for (const LevelRange& range : kLevelCodes) {
    if (code >= range.first && code <= range.last) return range.base - code;
  }
  return kOtherLevel;
}

// The line, "A JOHN DOE X 19200,2400 ANSI 01-15-94 60 45 09:50":
//
//   field  from  to   taken into
//   -      start B1   the first character is the level code
//   1      B1    B2   first_name
//   2      B2    B3   last_name (";" is a blank)
//   3      B3    B4   not used
//   4      B4    B5   the rate: port rate, comma, baud_rate; LOCAL anywhere
//   5      B5    B6   colour_mode when "ANSI"
//   6      B6    B7   last_call_date as it stands
//   7, 8   B7-B9      two minute counts; the smaller, less the time since
//                     logon, is minutes_left_at_start
//   -      the last five characters: logon_time
//
// Each bound is the first blank after the one before, except that B7 is
// looked for from two past B6, so a blank right after B6 belongs to the date.
enum Field { kFirstName = 1, kLastName, kUnused, kRate, kGraphics, kDate, kMinutesA, kMinutesB };
constexpr int kBounds = 9;
constexpr int kBoundSkip[kBounds + 1] = {0, 1, 1, 1, 1, 1, 1, 2, 1, 1};

// The text of a field, its blanks removed.
std::string FieldText(std::string_view line, const size_t (&bounds)[kBounds + 1], int field) {
  return Trim(line.substr(bounds[field] + 1, bounds[field + 1] - bounds[field] - 1));
}

}  // namespace

void ReadGtuserBbs() {
  platform::ErrorSite site(site::kReadGtuser);
  door.drop_file_kind = kKind;
  const std::string line = ReadDropFileLines(door.drop_file_path, site::kReadGtuser, 1)[1];
  if (line.empty()) platform::Fail(platform::code::kIllegalFunctionCall);
  door.security_level = LevelFromCode(line[0]);

  // A line with fewer blanks than the fields need cannot be taken apart.
  size_t bounds[kBounds + 1] = {};
  for (int k = 1; k <= kBounds; ++k) {
    const size_t from = k == 1 ? 0 : bounds[k - 1] + static_cast<size_t>(kBoundSkip[k]);
    bounds[k] = from < line.size() ? line.find(' ', from) : std::string::npos;
    if (bounds[k] == std::string::npos) platform::Fail(platform::code::kIllegalFunctionCall);
  }

  door.first_name = FieldText(line, bounds, kFirstName);
  door.last_name = FieldText(line, bounds, kLastName);
  if (door.last_name == ";") door.last_name = " ";
  door.user_name = door.first_name + " " + door.last_name;

  // "19200,2400": the port rate, then the caller's rate.
  const std::string rate = FieldText(line, bounds, kRate);
  const size_t comma = rate.find(',');
  door.baud_rate = comma == std::string::npos ? rate : Trim(rate.substr(comma + 1));
  if (rate.find("LOCAL") != std::string::npos) {
    door.baud_rate = "LOCAL";
    door.local_mode = true;
  }
  if (FieldText(line, bounds, kGraphics) == "ANSI") door.colour_mode = true;
  door.last_call_date = FieldText(line, bounds, kDate);

  door.logon_time = line.substr(line.size() - std::min<size_t>(5, line.size()));
  TakeLogonMinute();
  const platform::TimeOfDay now = platform::clock().Now();
  int64_t since_logon = now.hour * 60 + now.minute - door.logon_minute;
  if (since_logon < 0) since_logon += 1440;
  const std::string minutes_a = FieldText(line, bounds, kMinutesA);
  const std::string minutes_b = FieldText(line, bounds, kMinutesB);
  // Without them the caller would have no time at all.
  if (!HoldsNumber(minutes_a) || !HoldsNumber(minutes_b)) {
    DropFileUnusable(platform::code::kIllegalFunctionCall, site::kReadGtuser, KeptDropFile(door.drop_file_path).Named(),
                     "holds no number of minutes left on line 1");
  }
  const int64_t allowed = std::min(NumberFromText(minutes_a), NumberFromText(minutes_b));
  door.minutes_left_at_start = SaturateInt16(allowed - since_logon);
  door.local_display = true;
}

}  // namespace hingework
