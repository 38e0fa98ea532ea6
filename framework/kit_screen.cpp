// The door authors' screen control, over the framework's output.
#include "framework/input/screen_bytes.h"
#include "framework/kit_call.h"
#include "framework/output/clear_to_eol.h"
#include "framework/output/text_writer.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "hingework/screen.h"

namespace hingework {

// Runs the framework's screen output inside KitCall; MoveCursor writes an empty text that carries
// only a position.
void MoveCursor(int row, int col) {
  KitCall([row, col] { WriteText("", {.row = row, .col = col}); });
}

void ClearToEndOfLine(int bg) {
  KitCall([bg] {
    // The three arguments pick the framework's overload, not this function again. Without ANSI
    // nothing is cleared.
    if (AnsiOn()) ClearToEndOfLine(door.cursor_row, door.cursor_col, bg);
  });
}

void ShowAnsi(std::string_view bytes) {
  KitCall([bytes] { ShowScreenBytes(bytes); });
}

}  // namespace hingework
