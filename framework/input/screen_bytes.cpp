// PassScreenBytes and ShowScreenBytes.
#include "framework/input/screen_bytes.h"

#include <algorithm>
#include <string>
#include <utility>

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

namespace {
void PassPieces(std::string_view bytes, bool lent) {
  platform::Console& console = platform::console();
  for (size_t at = 0; at < bytes.size(); at += kScreenPieceSize) {
    platform::keyboard().ReadKey();  // a key pressed meanwhile is swallowed
    const std::string_view piece = bytes.substr(at, kScreenPieceSize);
    // With the display off too: the console stays current.
    if (lent) {
      console.WriteLent(piece);
    } else {
      console.Write(piece);
    }
    // The line sends pieces together while the caller keeps up.
    if (RemotePresent()) platform::line().SendAhead(piece);
    ActOnNotices();
  }
}

// Hands a block the console has pieces of to it, however the block's
// pieces end: the session may end at any of them.
class KeptByTheConsole {
 public:
  explicit KeptByTheConsole(std::string& block) : block_(block) {}
  KeptByTheConsole(const KeptByTheConsole&) = delete;
  KeptByTheConsole& operator=(const KeptByTheConsole&) = delete;
  ~KeptByTheConsole() { platform::console().Keep(std::move(block_)); }

 private:
  std::string& block_;
};

// Below this a block is copied: only a block on the heap keeps its bytes
// where they are when it is handed over.
constexpr size_t kLentBlockSize = 4096;
}  // namespace

void PassScreenBytes(std::string_view bytes) { PassPieces(bytes, false); }

void PassScreenBlock(std::string block) {
  if (block.size() < kLentBlockSize) {
    PassPieces(block, false);
    return;
  }
  // The console notes the pieces where they lie, uncopied: a screen that
  // nobody watches costs no second copy of itself.
  KeptByTheConsole kept(block);
  PassPieces(block, true);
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
