// PauseForEnter.
#include "framework/input/pause.h"

#include <string>

#include "framework/ending/session_end.h"
#include "framework/input/line_input.h"
#include "framework/output/clear_to_eol.h"
#include "framework/output/text_writer.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/failure.h"

namespace hingework {

// Waits in LineInput with its answer discarded, drawing the prompt on row 23 for an ANSI caller
// and inline for others.
void PauseForEnter() {
  platform::ErrorSite site(site::kPauseForEnter);
  // Comes before row and col are saved, so the position restored later is the one after this line
  // break.
  if (door.cursor_row == 23) NewLines(1);
  ActOnNotices();
  const bool ansi = AnsiOn();
  const int16_t row = door.cursor_row;
  const int16_t col = door.cursor_col;
  if (ansi) {
    ClearToEndOfLine(23, 1, 0);
    WriteText(" Press (%}ENTER}) to Continue ", {.fg = 12, .row = 23, .col = 1, .centre = true, .markup = true});
  } else {
    if (door.cursor_row < 23) NewLines(1);
    WriteText(std::string(27, ' ') + " Press (ENTER) to Continue ", {});
  }
  ActOnNotices();
  // LineInput's Finish uses up this flag and skips its newline, so Enter adds no line below the
  // prompt.
  door.suppress_input_newline = true;
  // With auto_enter off, an 81st character rings the bell instead of ending the pause.
  LineInput({.max_length = 80, .auto_enter = false, .echo = false, .echo_fg = 0, .prompt_fg = 11});
  if (ansi) {
    ClearToEndOfLine(23, 1, 0);
    door.cursor_row = row;
    door.cursor_col = col;
  }
  ActOnNotices();
}

}  // namespace hingework
