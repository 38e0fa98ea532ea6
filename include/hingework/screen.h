// Hingework for door authors: the screen under the door's hand, on both
// screens at once, with the position the framework tracks kept right: after
// each of these the next Write (without a row and column of its own) lands
// where the caller's screen has its cursor. A raw escape sequence in Write's
// text would move the caller's cursor behind the framework's back; ShowAnsi
// is the way to send one.
//
//   hingework::ShowAnsi("\x1b[2J\x1b[1;33mNews\x1b[0m\r\n");
//   hingework::MoveCursor(5, 40);
//   hingework::Write("here", {.fg = hingework::kLightCyan, .bg = hingework::kBlue});
//   hingework::ClearToEndOfLine();
#pragma once

#include <string_view>

namespace hingework {

// The sixteen PC colours by name, for fg (all sixteen) and bg (the first
// eight) alongside their numbers 0-15.
enum Colour : int {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

// Moves the cursor to row 1-23 and column 1-80 (the nearest of them for a
// figure outside; 0 keeps the current row or column).
void MoveCursor(int row, int col);

// Clears from the cursor to the end of its row in the background colour;
// the cursor stays. Nothing for a caller without ANSI.
void ClearToEndOfLine(int bg = kBlack);

// Shows the bytes as ShowFile shows a file's (ANSI or plain text in CP437,
// to the caller as they are, the sysop's console following), and leaves the
// cursor where they left it (on row 23 at the lowest).
void ShowAnsi(std::string_view bytes);

}  // namespace hingework
