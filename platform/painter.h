// The painter: a pure function from what a terminal shows now and what it
// should show to the bytes that turn one into the other. It knows nothing of
// the terminal it serves beyond a plain record of its capabilities (filled
// from terminfo elsewhere), so any terminal, attached at any time, can be
// served and the painting can be tested without one.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/terminal_glyphs.h"
#include "platform/terminal_strings.h"

namespace platform {

// What the painter needs to know of a terminal. Parameterised strings are
// given as terminfo writes them (the fields are named by terminfo's short
// names: its long ones are macros in curses) and padded by the painter; the
// other strings are already expanded and padded, the colours indexed by the
// terminal's colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white, 8-15 their bright forms).
struct TerminalCaps {
  std::string cup;             // cursor address: %p1 row, %p2 column, from 0
  std::string home_and_clear;  // clear: blanks everything, cursor home
  std::string sgr0;            // attributes and colours off
  std::string bold;
  std::string blink;
  std::string civis;                       // cursor hidden
  std::string cnorm;                       // cursor shown
  std::string smacs;                       // into the line-drawing set, for glyphs marked alternate
  std::string rmacs;                       // and out of it
  int colours = 0;                         // 8: bright foregrounds through bold
  std::array<std::string, 16> foreground;  // setaf n (or setf of the same colour)
  std::array<std::string, 8> background;   // setab n (or setb)
  // Auto margins without the newline glitch: writing the bottom-right cell
  // scrolls, so it is left alone.
  bool last_cell_scrolls = false;
  Padding padding;
  GlyphForms glyphs = GlyphFormsFor(Charset::kUtf8, "", false);
};

constexpr int kUnknownPen = -1;

// A terminal's picture: the console's cells, cursor and cursor visibility,
// seen through a terminal of `rows` x `cols` (cells beyond either are
// clipped).
struct Frame {
  ScreenImage cells{};
  int cursor_row = 1;  // 1-based, in console coordinates
  int cursor_col = 1;
  bool show_cursor = true;
  int rows = kScreenRows;
  int cols = kScreenCols;
  // The attribute the terminal was left drawing in by the paint that made
  // this frame; kUnknownPen on a frame nobody painted.
  int pen = kUnknownPen;
};

// The picture of a console on a terminal of this size: its cells, or a blank
// screen while the sysop's display is off; a hint for this terminal's sysop,
// when there is one, in a free stretch of the status lines while they are
// shown (at the end of the first long enough run of blanks on row 25, else
// row 24; nowhere when there is none); on a terminal smaller than the
// console, the top-left part with the terminal's last row given to a notice
// of the size needed.
Frame FrameOf(const Console& console, int rows, int cols, std::string_view hint = {});

// The notice a terminal of rows x cols shows, "" when the console fits.
std::string SizeNotice(int rows, int cols);

struct Painted {
  std::string bytes;
  Frame shown;  // the current frame with the pen the bytes leave
};

// The bytes that take the terminal from `previous` (nullptr: unknown, paint
// everything) to `current`, ringing `bells` bells.
Painted Paint(const Frame* previous, const Frame& current, const TerminalCaps& caps, int bells = 0);

}  // namespace platform
