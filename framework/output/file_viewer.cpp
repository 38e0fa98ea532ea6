// DisplayFile.
#include "framework/output/file_viewer.h"

#include <algorithm>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/input/pause.h"
#include "framework/output/screen_bytes.h"
#include "framework/output/screen_control.h"
#include "framework/output/text_writer.h"
#include "framework/session/door_flags.h"
#include "framework/session/door_state.h"
#include "framework/session/error_sites.h"
#include "framework/session/options.h"
#include "framework/session/session_end.h"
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
}  // namespace

std::string ScreenFilePath(const std::string& name) {
  const std::string& screens = Options().screens;
  if (screens.empty() || name.empty()) return name;
  return screens.back() == '/' ? screens + name : screens + "/" + name;
}

void DisplayFile(const std::string& name, int pause) {
  platform::ErrorSite site(site::kDisplayFile);
  const std::string file_name = ScreenFilePath(Trim(name));
  if (Trim(name).empty() || !platform::FileExists(file_name)) {
    NewLines(1);
    WriteText("File not found!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
    DelaySeconds(2);
    return;
  }
  platform::Console& console = platform::console();
  console.SetWindow(1, 25);
  {
    platform::InputFile file(file_name);
    const int64_t length = ScreenLength(file);
    for (int64_t position = 1; position <= length; position += kBlockSize) {
      PassScreenBytes(file.Read(position, std::min(kBlockSize, length - position + 1)));
    }
    if (RemotePresent()) platform::line().Flush();
    ActOnNotices();
  }
  console.SetWindow(1, 23);
  if (pause == 1) PauseForEnter();
}

}  // namespace hingework
