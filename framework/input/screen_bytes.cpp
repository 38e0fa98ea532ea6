// PassScreenBytes and ShowScreenBytes.
#include "framework/input/screen_bytes.h"

#include <algorithm>

#include "framework/ending/session_end.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/platform.h"

namespace hingework {

namespace {
constexpr int kLastTextRow = 23;
}  // namespace

void PassScreenBytes(std::string_view bytes) {
  platform::Console& console = platform::console();
  for (size_t at = 0; at < bytes.size(); at += kScreenPieceSize) {
    platform::keyboard().ReadKey();  // a key pressed meanwhile is swallowed
    const std::string_view piece = bytes.substr(at, kScreenPieceSize);
    console.Write(piece);  // with the display off too: the console stays current
    // The line sends pieces together while the caller keeps up.
    if (RemotePresent()) platform::line().SendAhead(piece);
    ActOnNotices();
  }
}

void ShowScreenBytes(std::string_view bytes) {
  platform::ErrorSite site(site::kDisplayFile);
  platform::Console& console = platform::console();
  // The caller's terminal has no status lines: its whole screen is the window.
  console.SetWindow(1, platform::kScreenRows);
  PassScreenBytes(bytes);
  if (RemotePresent()) platform::line().Flush();
  console.SetWindow(1, kLastTextRow);
  door.cursor_row = static_cast<int16_t>(std::min(console.CursorRow(), kLastTextRow));
  door.cursor_col = static_cast<int16_t>(console.CursorCol());
  ActOnNotices();
}

}  // namespace hingework
