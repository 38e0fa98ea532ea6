// The door authors' screen control, over the framework's output.
#include "framework/kit_call.h"
#include "framework/output/clear_to_eol.h"
#include "framework/output/screen_bytes.h"
#include "framework/output/text_writer.h"
#include "framework/session/door_flags.h"
#include "framework/session/door_state.h"
#include "hingework/screen.h"

namespace hingework {

void MoveCursor(int row, int col) {
  KitCall([row, col] { WriteText("", 15, 0, 0, 0, row, col, 0, 0, 0, 0); });
}

void ClearToEndOfLine(int bg) {
  KitCall([bg] {
    if (AnsiOn()) ClearToEndOfLine(door.cursor_row, door.cursor_col, bg);
  });
}

void ShowAnsi(std::string_view bytes) {
  KitCall([bytes] { ShowScreenBytes(bytes); });
}

}  // namespace hingework
