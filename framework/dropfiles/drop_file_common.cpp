// The common rules of the drop files.
#include "framework/dropfiles/drop_file_common.h"

#include <map>

#include "framework/state/command_line.h"
#include "framework/state/door_state.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace hingework {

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
    door.local_mode = true;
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
  throw DropFileFailure{{why.code, site, why.subject, why.reason}, "Error reading System File!!", ""};
}

void DropFileUnusable(int16_t code, int16_t site, const std::string& path, const std::string& why) {
  throw DropFileFailure{{code, site, path, why}, "", "drop file: " + path + " " + why};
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

std::string YesNo(bool flag) { return flag ? "Y" : "N"; }

}  // namespace hingework
