// DisplayFile.
#include "framework/output/file_viewer.h"

#include "framework/dropfiles/drop_file_common.h"
#include "framework/input/pause.h"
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
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/platform.h"

namespace hingework {

namespace {
constexpr int64_t kPieceSize = 256;
// Read many pieces at once; each is still a step at which notices count.
constexpr int64_t kBlockSize = 256 * kPieceSize;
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
    const int64_t length = file.Length();
    for (int64_t position = 1; position <= length; position += kBlockSize) {
      const std::string block = file.Read(position, kBlockSize);
      for (size_t at = 0; at < block.size(); at += kPieceSize) {
        platform::keyboard().ReadKey();  // a key pressed meanwhile is swallowed
        const std::string_view piece = std::string_view(block).substr(at, kPieceSize);
        console.Write(piece);  // with the display off too: the console stays current
        // The line sends pieces together while the caller keeps up.
        if (RemotePresent()) platform::line().SendAhead(piece);
        ActOnNotices();
      }
    }
    if (RemotePresent()) platform::line().Flush();
    ActOnNotices();
  }
  console.SetWindow(1, 23);
  if (pause == 1) PauseForEnter();
}

}  // namespace hingework
