// Clear to end of line.
#include "framework/output/clear_to_eol.h"

#include "framework/output/markup.h"
#include "framework/output/text_writer.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/line.h"
#include "platform/platform.h"

namespace hingework {

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): row, then column, as every screen call has them
void ClearToEndOfLine(int row, int col, int bg) {
  platform::ErrorSite site(site::kClearToEndOfLine);
  if (row < 1 || row > 23 || col < 1 || col > 80) return;
  std::string clear = ColourPrefix(15, bg) + kEscText + "[0K";
  // No line end after it: on row 23 that would scroll the sysop's copy away
  // from what the caller sees.
  platform::console().PutCursor(row, col);
  platform::console().Write(clear);
  if (RemotePresent()) {
    WriteText("", {.fg = 0, .row = row, .col = col});
    platform::line().SendAhead(clear);
  }
  WriteText("", {.fg = 0, .row = door.cursor_row, .col = door.cursor_col});
  platform::console().PutCursor(door.cursor_row, door.cursor_col);
}

}  // namespace hingework
