// DisplayFile.
#include "framework/input/file_viewer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/ending/session_end.h"
#include "framework/input/pause.h"
#include "framework/input/screen_bytes.h"
#include "framework/output/screen_control.h"
#include "framework/output/text_writer.h"
#include "framework/state/command_line.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "framework/state/options.h"
#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/platform.h"

namespace hingework {

namespace {
// Read many pieces at once; each is still a step at which notices count.
constexpr int64_t kBlockSize = 256 * static_cast<int64_t>(kScreenPieceSize);

// The record art tools append to an ANSI file: a Ctrl-Z, an optional
// comment block ("COMNT", then 64 bytes a line), and 128 bytes that begin
// "SAUCE00" and give the number of comment lines at offset 104. It is the
// artist's metadata, not part of the picture: a terminal would show its text
// and its NULs, and its CAN would cut short an escape sequence.
constexpr int64_t kSauceRecordSize = 128;
constexpr int64_t kSauceCommentCountAt = 104;
constexpr int64_t kCommentLineSize = 64;
constexpr char kCtrlZ = 26;

// How much of the file is the screen: up to the Ctrl-Z before a SAUCE
// record, else all of it.
int64_t ScreenLength(platform::InputFile& file) {
  const int64_t length = file.Length();
  if (length < kSauceRecordSize + 1) return length;
  const int64_t record_at = length - kSauceRecordSize + 1;  // 1-based
  const std::string record = file.Read(record_at, kSauceRecordSize);
  if (record.size() != static_cast<size_t>(kSauceRecordSize) || record.compare(0, 7, "SAUCE00") != 0) return length;
  const auto comments = static_cast<unsigned char>(record[static_cast<size_t>(kSauceCommentCountAt)]);
  int64_t first = record_at;
  if (comments > 0) {
    first -= kCommentLineSize * comments + 5;
    if (first < 2 || file.Read(first, 5) != "COMNT") return length;
  }
  if (first < 2 || file.Read(first - 1, 1) != std::string(1, kCtrlZ)) return length;
  return first - 2;  // the bytes before the Ctrl-Z
}

// The data directories of the prefixes the door was built for and is
// packaged for, ':' between them.
#ifdef HINGEWORK_DATA_DIRECTORIES
constexpr const char* kDataDirectories = HINGEWORK_DATA_DIRECTORIES;
#else
constexpr const char* kDataDirectories = "";
#endif

// A name in a directory; "" is the working directory.
std::string InDirectory(const std::string& directory, const std::string& name) {
  if (directory.empty() || name.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool HoldsMenu(const std::string& directory) { return platform::FileExists(InDirectory(directory, "MENU")); }
}  // namespace

ScreensPlace FindScreens() { return FindScreens(InstalledScreens()); }

ScreensPlace FindScreens(const std::vector<std::string>& installed) {
  using Why = ScreensPlace::Why;
  if (!Options().screens.empty()) return {Options().screens, Why::kOption};
  if (HoldsMenu("")) return {"", Why::kWorkingDirectory};
  // A local test session reads no configuration file.
  const std::string configuration =
      AsksForLocalSession(door.command_line) ? std::string() : ConfigurationPath(door.command_line);
  if (!configuration.empty()) {
    const std::string directory = DirectoryOf(platform::ResolvePath(configuration));
    if (!directory.empty() && HoldsMenu(directory)) return {directory, Why::kConfigurationDirectory};
  }
  for (const std::string& directory : installed) {
    if (HoldsMenu(directory)) return {directory, Why::kInstalled};
  }
  return {"", Why::kNone};
}

std::vector<std::string> InstalledScreens() {
  const std::string door_directory = platform::InSmallLetters(door.door_name);
  std::vector<std::string> directories;
  if (door_directory.empty()) return directories;
  const std::string_view data = kDataDirectories;
  for (size_t at = 0; at < data.size();) {
    const size_t end = std::min(data.find(':', at), data.size());
    const std::string directory = std::string(data.substr(at, end - at)) + "/" + door_directory + "/screens";
    if (end > at && std::find(directories.begin(), directories.end(), directory) == directories.end()) {
      directories.push_back(directory);
    }
    at = end + 1;
  }
  return directories;
}

std::string ScreenFilePath(const std::string& name) { return InDirectory(FindScreens().directory, name); }

bool DisplayFile(const std::string& name, const ShowOptions& options) {
  platform::ErrorSite site(site::kDisplayFile);
  const std::string trimmed = Trim(name);
  std::unique_ptr<platform::InputFile> file =
      trimmed.empty() ? nullptr : platform::InputFile::IfReadable(ScreenFilePath(trimmed));
  if (!file) {
    NewLines(1);
    WriteText("File not found!", {.fg = 12, .centre = true, .newline = true, .bell = true});
    DelaySeconds(2);
    return false;
  }
  platform::Console& console = platform::console();
  console.SetWindow(1, 25);
  const int64_t length = ScreenLength(*file);
  for (int64_t position = 1; position <= length; position += kBlockSize) {
    std::string block = platform::console().SpareBlock();
    file->ReadInto(position, std::min(kBlockSize, length - position + 1), block);
    PassScreenBlock(std::move(block));
  }
  // The screen's last bytes go out with whatever follows it (the pause
  // prompt), at the door's next wait.
  ActOnNotices();
  console.SetWindow(1, 23);
  file.reset();
  if (options.pause) PauseForEnter();
  return true;
}

}  // namespace hingework
