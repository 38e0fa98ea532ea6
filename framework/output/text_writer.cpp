// The text writer and its line ends.
#include "framework/output/text_writer.h"

#include <algorithm>
#include <cctype>

#include "framework/output/markup.h"
#include "framework/session/door_flags.h"
#include "framework/session/door_state.h"
#include "framework/session/error_sites.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/line.h"
#include "platform/platform.h"

namespace hingework {

namespace {

constexpr int kLastTextRow = 23;
constexpr int kLastColumn = 80;

std::string ApplyCase(std::string text, int letter_case) {
  if (letter_case == 1) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else if (letter_case == -1) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace

void WriteText(const std::string& text, int fg, int bg, int blink, int bell, int row, int col, int newline, int centre,
               int letter_case, int markup) {
  platform::ErrorSite site(site::kWriteText);
  if (row != 0) door.cursor_row = static_cast<int16_t>(row);
  if (col != 0) door.cursor_col = static_cast<int16_t>(col);

  std::string body = ApplyCase(text, letter_case);
  std::string coloured = (blink != 0 ? BlinkPrefix(fg, bg) : ColourPrefix(fg, bg)) + body;
  std::string plain = body;
  if (markup != 0) {
    if (plain.find_first_of("*%") != std::string::npos) StripMarkupModifiers(plain, 1);
    ExpandMarkup(coloured, plain, fg, bg, blink);
  }

  door.cursor_row = static_cast<int16_t>(std::clamp<int>(door.cursor_row, 1, kLastTextRow));
  door.cursor_col = static_cast<int16_t>(std::clamp<int>(door.cursor_col, 1, kLastColumn));
  const int width = static_cast<int>(plain.size());
  if (centre == 1 && width <= kLastColumn) {
    int room = kLastColumn - width;
    door.cursor_col = static_cast<int16_t>(room <= 1 ? 1 : room / 2);
  }

  std::string output;
  if (AnsiOn()) {
    output = door.esc_text + "[" + std::to_string(door.cursor_row) + ";" + std::to_string(door.cursor_col) + "f" +
             (ColourOn() ? coloured : plain) + ResetSequence();
  } else {
    output = plain;
  }

  // The console is the caller's screen whether or not the sysop looks; the
  // local display decides only what the sysop's terminal shows of it.
  platform::console().PutCursor(door.cursor_row, door.cursor_col);
  platform::console().Write(output);
  if (RemotePresent()) {
    if (bell != 0) output += '\a';
    platform::line().Send(output);
  }

  door.cursor_col = static_cast<int16_t>(std::min(door.cursor_col + width, kLastColumn));
  if (newline != 0) NewLines(1);
  platform::console().SetColours(15, 0);
}

void NewLines(int n) {
  platform::ErrorSite site(site::kNewLines);
  if (n < 1) return;
  for (int i = 0; i < n; ++i) {
    if (RemotePresent()) platform::line().Send(door.crlf_text);
    platform::console().LineEnd();
    ++door.cursor_row;
    if (door.cursor_row > kLastTextRow) {
      // At the bottom the caller gets one line end more, unless the last
      // input was a lone Enter.
      if (door.last_input != "\r") platform::line().Send(door.crlf_text);
      door.cursor_row = kLastTextRow;
    }
  }
  door.cursor_col = 1;
}

}  // namespace hingework
