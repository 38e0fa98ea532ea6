// The one output primitive: a piece of text written at once to the local
// console (always: it stays the caller's screen while the sysop's display is
// off) and, in one send, to the caller's line, at a given or the tracked
// position, optionally centred, with colour-code markup expanded; and the
// line ends that go with it.
#pragma once

#include <string>

namespace hingework {

// All eleven arguments are always given: text, base foreground, background,
// blink (non-0: the text outside spans blinks), bell (non-0: a BEL for the
// caller), row and col (0 keeps the tracked one), newline (non-0: a line end
// after), centre (1: centred on the 80 columns), case (1 upper, -1 lower),
// markup (non-0: interpret colour codes).
void WriteText(const std::string& text, int fg, int bg, int blink, int bell, int row, int col, int newline, int centre,
               int letter_case, int markup);

// n line ends on both sides.
void NewLines(int n);

}  // namespace hingework
