// PauseForEnter.
#include "framework/pause.h"

#include <string>

#include "framework/clear_to_eol.h"
#include "framework/door_flags.h"
#include "framework/door_state.h"
#include "framework/error_sites.h"
#include "framework/line_input.h"
#include "framework/session_end.h"
#include "framework/text_writer.h"
#include "platform/failure.h"

namespace hingework {

// Holds the session until the line input returns. With ANSI on, the prompt sits on row 23 and is
// wiped afterwards; without it, the prompt is printed at the tracked position and stays on the
// screen.
void PauseForEnter() {
  platform::ErrorSite site(site::kPauseForEnter);
  if (door.cursor_row == 23) NewLines(1);
  ActOnNotices();
  const bool ansi = AnsiOn();
  // Read after the line end and the notices above, so the position put back later is the one they
  // left.
  const int16_t row = door.cursor_row;
  const int16_t col = door.cursor_col;
  if (ansi) {
    ClearToEndOfLine(23, 1, 0);
    WriteText(" Press (%}ENTER}) to Continue ", 12, 0, 0, 0, 23, 1, 0, 1, 0, 1);
  } else {
    if (door.cursor_row < 23) NewLines(1);
    WriteText(std::string(27, ' ') + " Press (ENTER) to Continue ", 15, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  ActOnNotices();
  door.suppress_input_newline = 1;
  LineInput(80, 0, 0, 0, 0, "", 11, 0, 0, 0, 0);
  if (ansi) {
    ClearToEndOfLine(23, 1, 0);
    door.cursor_row = row;
    door.cursor_col = col;
  }
  ActOnNotices();
}

}  // namespace hingework
