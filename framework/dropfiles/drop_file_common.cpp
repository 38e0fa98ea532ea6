// The common rules of the drop files.
#include "framework/dropfiles/drop_file_common.h"

#include <cmath>
#include <limits>
#include <map>

#include "framework/output/screen_control.h"
#include "framework/session/command_line.h"
#include "framework/session/door_state.h"
#include "framework/session/error_trap.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace hingework {

std::string Trim(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string TrimField(std::string_view text) {
  constexpr std::string_view kPadding(" \0", 2);
  const size_t first = text.find_first_not_of(kPadding);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kPadding) - first + 1));
}

namespace {

// Where the digits of the number at the start of the text end; `begin` when
// it holds none.
size_t NumberEnd(std::string_view text, size_t begin) {
  size_t i = begin;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  bool any = i > digits;
  if (i < text.size() && text[i] == '.') {
    const size_t fraction = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    any = any || i > fraction;
  }
  return any ? i : begin;
}

}  // namespace

bool HoldsNumber(std::string_view text) {
  const size_t begin = text.find_first_not_of(' ');
  return begin != std::string_view::npos && NumberEnd(text, begin) != begin;
}

int64_t NumberFromText(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  double value = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
      value += (text[i] - '0') * scale;
      any = true;
    }
  }
  if (!any) return 0;
  // Far beyond any field; keeps the conversion to an integer defined.
  constexpr double kLimit = 9.0e18;
  if (value > kLimit) value = kLimit;
  return static_cast<int64_t>(std::nearbyint(negative ? -value : value));
}

int16_t SaturateInt16(int64_t value) {
  if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(value);
}

int32_t SaturateInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int16_t Int16FromText(std::string_view text) { return SaturateInt16(NumberFromText(text)); }
int32_t Int32FromText(std::string_view text) { return SaturateInt32(NumberFromText(text)); }

std::string NumberText(int64_t value) { return std::to_string(value); }

void TakePortFromName() {
  const std::string& name = door.com_port_name;
  // A port given as digits alone (CALLINFO.BBS as WWIV writes it) is that
  // port; COM1 and COM1: have the number after the letters.
  const bool digits_only = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
  std::string_view after = digits_only       ? std::string_view(name)
                           : name.size() > 3 ? std::string_view(name).substr(3)
                                             : "";
  int64_t port = NumberFromText(after);
  if (port <= 0 || port > 15) {
    door.com_port = 0;
    door.local_mode = 1;
    door.baud_rate = "LOCAL";
  } else {
    door.com_port = static_cast<int16_t>(port);
  }
}

void TakeLogonMinute() {
  const std::string& t = door.logon_time;
  std::string_view hours = std::string_view(t).substr(0, 2);
  std::string_view minutes = t.size() >= 2 ? std::string_view(t).substr(t.size() - 2) : std::string_view(t);
  door.logon_minute = SaturateInt16(NumberFromText(hours) * 60 + NumberFromText(minutes));
}

bool ReadsHhMm(std::string_view text) {
  const auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  const size_t colon = text.find(':');
  if (colon != 1 && colon != 2) return false;
  if (!digit(0) || !digit(colon - 1) || !digit(colon + 1) || !digit(colon + 2) || text.size() != colon + 3) {
    return false;
  }
  return NumberFromText(text.substr(0, colon)) < 24 && NumberFromText(text.substr(colon + 1)) < 60;
}

std::string CurrentHhMm() { return platform::TimeText(platform::clock().Now()).substr(0, 5); }

std::string TodayMmDdYy() {
  std::string date = platform::DateText(platform::clock().Today());  // mm-dd-yyyy
  return date.substr(0, 6) + date.substr(8, 2);
}

namespace {

// The drop file and the files beside it, as found on disk when first named
// (at start-up): what the door says about them shows the same paths all
// session. Only absolute paths are kept, since a relative one means another
// file where the working directory is another.
std::map<std::string, std::string> resolved_paths;

// The same files as the door reads and writes them. These keep relative
// paths too: each holds its directory open.
std::map<std::string, platform::KeptFile> kept_files;

}  // namespace

std::string LocalPath(const std::string& path) {
  const std::string local = platform::LocalPathFromDos(path);
  if (local.empty() || local.front() != '/') return local;
  auto found = resolved_paths.find(local);
  if (found != resolved_paths.end()) return found->second;
  const std::string resolved = platform::ResolvePath(local);
  resolved_paths.emplace(local, resolved);
  return resolved;
}

platform::KeptFile& KeptDropFile(const std::string& path) {
  const std::string local = platform::LocalPathFromDos(path);
  auto found = kept_files.find(local);
  if (found == kept_files.end()) {
    const std::string named = platform::LocalPathFromDos(PathAsWritten(path));
    found = kept_files.emplace(local, platform::KeptFile(local, named)).first;
  }
  return found->second;
}

void ForgetResolvedPaths() {
  resolved_paths.clear();
  kept_files.clear();
}

void DropFileMissing(int16_t site, const platform::DoorError& why) {
  if (CheckingSetUp()) ReportError(why.code, site, why.subject, why.reason);
  platform::Console& console = platform::console();
  console.SetColours(7, 0);
  console.ClearAll();
  console.WriteAt(19, 20, "Error reading System File!!", 12, 0);
  DelaySecondsOrKey(4);
  ReportError(why.code, site, why.subject, why.reason);
}

void DropFileUnusable(int16_t code, int16_t site, const std::string& path, const std::string& why) {
  EndForFailure(exit_status::kDropFile, code, site, path, "drop file: " + path + " " + why, why);
}

platform::TextLines ReadDropFileText(const std::string& path, int16_t site, int count) {
  platform::KeptFile& file = KeptDropFile(path);
  platform::TextLines text;
  if (!file.TryReadLines(count, text)) DropFileMissing(site, file.ReadFailure());
  bool empty = true;
  for (const std::string& line : text.lines) {
    if (!Trim(line).empty()) empty = false;
  }
  if (empty) DropFileMissing(site, {platform::code::kInputPastEnd, site, file.Named(), "the file is empty"});
  return text;
}

std::vector<std::string> ReadDropFileLines(const std::string& path, int16_t site, int count) {
  std::vector<std::string> slots(1);
  for (const std::string& line : ReadDropFileText(path, site, count).lines) slots.push_back(Trim(line));
  return slots;
}

void WriteDropFileText(const std::string& path, const platform::TextLines& text) { KeptDropFile(path).Rewrite(text); }

std::string YesNo(int16_t flag) { return flag != 0 ? "Y" : "N"; }

}  // namespace hingework
