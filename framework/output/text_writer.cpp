// The text writer and its line ends.
#include "framework/output/text_writer.h"

#include <algorithm>

#include "framework/output/markup.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/line.h"
#include "platform/platform.h"

namespace hingework {

namespace {

constexpr int kLastTextRow = 23;
constexpr int kLastColumn = 80;

std::string ApplyCase(std::string_view text, TextCase text_case) {
  switch (text_case) {
    case TextCase::kUpper: return platform::InCapitals(text);
    case TextCase::kLower: return platform::InSmallLetters(text);
    case TextCase::kAsIs: break;
  }
  return std::string(text);
}

}  // namespace

// A row or col of 0 keeps the tracked cursor, so successive calls continue where the last one
// ended. The text is held twice: the coloured copy is what an ANSI colour caller gets, the plain
// copy is the fallback and the measure of visible width.
void WriteText(std::string_view text, const WriteOptions& options) {
  platform::ErrorSite site(site::kWriteText);
  const int fg = options.fg;
  const int bg = options.bg;
  if (options.row != 0) door.cursor_row = static_cast<int16_t>(options.row);
  if (options.col != 0) door.cursor_col = static_cast<int16_t>(options.col);

  // Case is changed before the colour prefix goes on; capitals would turn the "m" that ends a
  // sequence into "M".
  const std::string body = ApplyCase(text, options.text_case);
  MarkedUpText texts{(options.blink ? BlinkPrefix(fg, bg) : ColourPrefix(fg, bg)) + body, body};
  if (options.markup) {
    // Modifiers go first: they are recognised by the code character after them, which ExpandMarkup
    // erases from the plain copy.
    if (texts.plain.find_first_of("*%") != std::string::npos) StripMarkupModifiers(texts.plain, 1);
    ExpandMarkup(texts, options);
  }
  const std::string& coloured = texts.coloured;
  const std::string& plain = texts.plain;

  door.cursor_row = static_cast<int16_t>(std::clamp<int>(door.cursor_row, 1, kLastTextRow));
  door.cursor_col = static_cast<int16_t>(std::clamp<int>(door.cursor_col, 1, kLastColumn));
  const int width = static_cast<int>(plain.size());
  // A width of 20 leaves room 60 and starts at column 30; text wider than 80 keeps its column.
  if (options.centre && width <= kLastColumn) {
    int room = kLastColumn - width;
    door.cursor_col = static_cast<int16_t>(room <= 1 ? 1 : room / 2);
  }

  std::string output;
  if (AnsiOn()) {
    output = std::string(kEscText) + "[" + std::to_string(door.cursor_row) + ";" + std::to_string(door.cursor_col) +
             "f" + (ColourOn() ? coloured : plain) + ResetSequence();
  } else {
    output = plain;
  }

  // The console is the caller's screen whether or not the sysop looks; the
  // local display decides only what the sysop's terminal shows of it.
  platform::console().PutCursor(door.cursor_row, door.cursor_col);
  platform::console().Write(output);
  if (RemotePresent()) {
    // Added after the console write, so the bell goes down the line only.
    if (options.bell) output += '\a';
    platform::line().SendAhead(output);
  }

  // Tracking stops at column 80 and doesn't follow a wrap: 20 characters from column 70 leave it
  // at 80.
  door.cursor_col = static_cast<int16_t>(std::min(door.cursor_col + width, kLastColumn));
  if (options.newline) NewLines(1);
  platform::console().SetColours(15, 0);
}

// Moves the tracked cursor along with the line ends. From row 22, n = 3 gives 23, then 24 twice,
// each pulled back to 23.
void NewLines(int n) {
  platform::ErrorSite site(site::kNewLines);
  if (n < 1) return;
  for (int i = 0; i < n; ++i) {
    if (RemotePresent()) platform::line().SendAhead(kCrLfText);
    platform::console().LineEnd();
    ++door.cursor_row;
    if (door.cursor_row > kLastTextRow) {
      // At the bottom the caller gets one line end more, unless the last
      // input was a lone Enter.
      if (door.last_input != "\r") platform::line().SendAhead(kCrLfText);
      door.cursor_row = kLastTextRow;
    }
  }
  door.cursor_col = 1;
}

}  // namespace hingework
