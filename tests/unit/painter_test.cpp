// The painter against a fixed capability record: what the bytes cost, and,
// through a small model terminal that obeys them, that they really leave the
// console's picture on the screen. Also the terminfo parameter expander and
// padding, and the glyph forms for terminals that are not UTF-8.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/painter.h"
#include "platform/terminal_strings.h"

using namespace platform;

namespace {

// Calls Paint() with a capability record whose strings are known, so its output can be checked in
// two ways: against exact bytes, where cost matters, or by feeding it to ModelTerminal and
// comparing the resulting cells and cursor with the frame. Paint() returns the bytes and a shown
// frame; passing that frame to the next call is what lets it send differences, so tests chain
// paints and must feed the model each one in order. Further tables check terminfo parameter
// expansion and padding without a painter. The last tests build frames from a Console through
// FrameOf(), with its size notice, blanking and hint.
std::string AnsiColour(int base, int n) { return "\x1b[" + std::to_string(base + n) + "m"; }

// Builds the record with one SGR sequence per attribute, which is the form
// ModelTerminal::Control() reads. From 16 colours up the bright foregrounds 8 to 15 have sequences
// of their own (90 to 97); below that those entries stay unset and brightness has to come from
// bold. Backgrounds are the same eight in both cases.
TerminalCaps Caps(int colours) {
  TerminalCaps caps;
  caps.cup = "\x1b[%i%p1%d;%p2%dH";
  caps.home_and_clear = "\x1b[H\x1b[J";
  caps.sgr0 = "\x1b[m";
  caps.bold = "\x1b[1m";
  caps.blink = "\x1b[5m";
  caps.civis = "\x1b[?25l";
  caps.cnorm = "\x1b[?25h";
  caps.colours = colours;
  for (int n = 0; n < 8; ++n) {
    caps.foreground[n] = AnsiColour(30, n);
    caps.background[n] = AnsiColour(40, n);
    if (colours >= 16) caps.foreground[n + 8] = AnsiColour(90, n);
  }
  return caps;
}

// A terminal that understands exactly what Caps() emits, with xterm's
// margins: a glyph in the last column leaves the cursor there, pending a wrap.
class ModelTerminal {
 public:
  struct Cell {
    char32_t glyph = U' ';
    int fg = -1, bg = -1;  // -1: the terminal's default
    bool bold = false, blink = false;
  };

  // Cells are stored row by row, and the terminal's own width is the stride, unlike a Frame, whose
  // rows are kScreenCols apart whatever size it is shown at.
  ModelTerminal(int rows, int cols) : rows_(rows), cols_(cols), cells_(rows * cols) {}

  // Splits the stream into escape sequences, bells and UTF-8 glyphs. The ASSERT macros return from
  // the function they stand in, so a failure inside Control() or Print() is recorded while this
  // loop goes on with the next piece.
  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        size_t end = bytes.find_first_of("HJmlh", i);
        ASSERT_NE(end, std::string::npos) << "unfinished sequence";
        // Skips the two bytes ESC and "[" and hands over what lies between them and the final
        // letter: "\x1b[12;40H" gives "12;40" and 'H'.
        Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "raw control byte " << int(b);
        size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        // The mask keeps the payload bits of the lead byte, and each following byte adds six more.
        // For E2 95 94 the length is 3 and the mask 0x0F, so the value goes 0x2, 0x95, 0x2554, the
        // double top-left corner.
        char32_t cp = length == 1 ? b : b & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
        Print(cp);
        i += length;
      }
    }
  }

  const Cell& At(int at_row, int at_col) const { return cells_[(at_row - 1) * cols_ + (at_col - 1)]; }
  int row = 1, col = 1;
  bool cursor_shown = true;
  int bells = 0;

 private:
  void Control(const std::string& params, char final_byte) {
    switch (final_byte) {
      case 'H':
        if (params.empty()) {
          row = col = 1;
        } else {
          row = std::stoi(params);
          col = std::stoi(params.substr(params.find(';') + 1));
        }
        ASSERT_TRUE(row >= 1 && row <= rows_ && col >= 1 && col <= cols_) << "cup off screen " << params;
        // Addressing the cursor cancels a wrap still pending from the last column, so the next
        // glyph lands at the new address and not one line down.
        pending_wrap_ = false;
        break;
      case 'J':
        // Erasing fills with the pen's current colours, as terminals with background colour erase
        // do. A clear sent before the pen is reset would therefore leave coloured cells. The whole
        // screen is cleared whatever the cursor position, which is right because Caps() sends J
        // directly after homing.
        for (Cell& cell : cells_) cell = Cell{U' ', pen_.fg, pen_.bg, false, false};
        break;
      case 'l':
      case 'h':
        ASSERT_EQ(params, "?25");
        cursor_shown = final_byte == 'h';
        break;
      case 'm': {
        int n = params.empty() ? 0 : std::stoi(params);
        // Only a reset turns bold and blink off here; no other number clears them. A painter that
        // merely set new colours after a bright cell would leave the next cell bold, and
        // ExpectShows() would see it.
        if (n == 0) pen_ = Cell{};
        else if (n == 1) pen_.bold = true;
        else if (n == 5) pen_.blink = true;
        else if (n >= 30 && n <= 37) pen_.fg = n - 30;
        else if (n >= 40 && n <= 47) pen_.bg = n - 40;
        else if (n >= 90 && n <= 97) pen_.fg = n - 90 + 8;
        else ADD_FAILURE() << "unexpected SGR " << n;
        break;
      }
    }
  }

  void Print(char32_t cp) {
    // The wrap happens when the next glyph arrives, not when the last column is filled. Filling
    // the bottom right cell is therefore harmless, but one more glyph without a cursor move would
    // scroll the screen and fails the test.
    if (pending_wrap_) {
      pending_wrap_ = false;
      col = 1;
      ASSERT_LT(row, rows_) << "the painter made the terminal scroll";
      ++row;
    }
    Cell& cell = cells_[(row - 1) * cols_ + (col - 1)];
    // Copying the pen first brings its colours and attributes along; the glyph must be set
    // afterwards because the pen's own glyph is a blank.
    cell = pen_;
    cell.glyph = cp;
    if (col == cols_) {
      pending_wrap_ = true;
    } else {
      ++col;
    }
  }

  int rows_, cols_;
  std::vector<Cell> cells_;
  Cell pen_;
  bool pending_wrap_ = false;
};

// What a PC attribute looks like on a terminal of so many colours.
ModelTerminal::Cell Expected(uint16_t cell, int colours) {
  // PC attributes keep blue in bit 0 and red in bit 2, terminals the reverse, so the table swaps
  // those bits: 1 becomes 4 and 3 becomes 6. Attribute 0x1E is thus foreground 3 on background 4,
  // with 8 added to the foreground at 16 colours (11) or bold set at 8 colours.
  constexpr int kToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  uint8_t attr = CellAttr(cell);
  ModelTerminal::Cell want;
  want.glyph = Cp437ToUnicode(CellChar(cell));
  want.fg = kToTerminal[attr & 7] + (colours >= 16 && (attr & 8) ? 8 : 0);
  want.bold = colours < 16 && (attr & 8);
  want.bg = kToTerminal[(attr >> 4) & 7];
  // Bit 7 means blink and not a bright background, which is why the background above uses three
  // bits.
  want.blink = (attr & 0x80) != 0;
  return want;
}

// Compares the part of the frame that both the terminal and the 80x25 console cover. Rows or
// columns beyond the console on a larger terminal are not looked at. The cursor is expected
// clamped to that part, so a frame cursor at row 20 on a 10-row terminal must stand on row 10.
void ExpectShows(const ModelTerminal& terminal, const Frame& frame, int colours) {
  int rows = std::min(frame.rows, kScreenRows), cols = std::min(frame.cols, kScreenCols);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      ModelTerminal::Cell want = Expected(frame.cells[(r - 1) * kScreenCols + c - 1], colours);
      const ModelTerminal::Cell& got = terminal.At(r, c);
      ASSERT_TRUE(got.glyph == want.glyph && got.fg == want.fg && got.bg == want.bg && got.bold == want.bold &&
                  got.blink == want.blink)
          << "cell " << r << "," << c;
    }
  }
  EXPECT_EQ(terminal.row, std::min(frame.cursor_row, rows));
  EXPECT_EQ(terminal.col, std::min(frame.cursor_col, cols));
  EXPECT_EQ(terminal.cursor_shown, frame.show_cursor);
}

// The size given here is the terminal's; the cell array always holds the full console and is
// filled with grey on black blanks. After a full paint of such a frame the pen is left at
// attribute 0x07, which the byte-exact tests build on.
Frame Blank(int rows = 25, int cols = 80) {
  Frame frame;
  frame.cells.fill(MakeCell(' ', 0x07));
  frame.rows = rows;
  frame.cols = cols;
  return frame;
}

// Row and column count from 1 and are not checked, so callers must stay within the 25 by 80 cell
// array even when the frame is for a smaller terminal.
void Put(Frame& frame, int row, int col, uint8_t ch, uint8_t attr) {
  frame.cells[(row - 1) * kScreenCols + col - 1] = MakeCell(ch, attr);
}

// Moves on by one character after each hit, so overlapping occurrences count separately. For the
// single characters counted below that makes no difference.
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(Painter, SuccessivePaintsLeaveExactlyTheFrame) {
  for (int colours : {8, 16, 256}) {
    SCOPED_TRACE(colours);
    TerminalCaps caps = Caps(colours);
    // Seeding with the colour count gives each depth its own sequence, the same on every run, so a
    // failing round can be repeated.
    std::mt19937 engine(colours);
    // Dropping one bit keeps the value within a non-negative int, so the remainders below can
    // serve as rows, columns and lengths.
    auto random = [&engine] { return static_cast<int>(engine() >> 1); };
    ModelTerminal terminal(25, 80);
    Frame frame = Blank();
    Painted painted = Paint(nullptr, frame, caps);
    terminal.Feed(painted.bytes);
    ExpectShows(terminal, frame, colours);
    // The model keeps its screen from round to round. A cell the painter wrongly believes to be
    // shown already stays wrong there and fails the comparison.
    for (int round = 0; round < 40; ++round) {
      // A burst of changes: scattered cells, runs in one colour, a cursor move.
      int changes = static_cast<int>(random() % 60);
      for (int i = 0; i < changes; ++i) {
        int row = 1 + random() % 25, col = 1 + random() % 80;
        uint8_t attr = static_cast<uint8_t>(random());
        int run = 1 + random() % 12;
        // A run stops at column 80, since going further would write into the next row of the cell
        // array.
        for (int k = 0; k < run && col + k <= 80; ++k) Put(frame, row, col + k, static_cast<uint8_t>(random()), attr);
      }
      frame.cursor_row = 1 + random() % 25;
      frame.cursor_col = 1 + random() % 80;
      frame.show_cursor = random() % 4 != 0;
      Frame previous = painted.shown;
      painted = Paint(&previous, frame, caps);
      terminal.Feed(painted.bytes);
      ExpectShows(terminal, frame, colours);
    }
  }
}

TEST(Painter, NullPreviousPaintsEverything) {
  Frame frame = Blank();
  Put(frame, 25, 79, 0xDB, 0x1F);
  Painted painted = Paint(nullptr, frame, Caps(8));
  // Finding the text at position 0 is a starts-with test. The reset has to come before the clear
  // because erased cells take the pen's colours.
  EXPECT_EQ(painted.bytes.rfind("\x1b[?25l\x1b[m\x1b[H\x1b[J", 0), 0u) << "hidden, reset and cleared first";
  ModelTerminal terminal(25, 80);
  terminal.Feed(painted.bytes);
  ExpectShows(terminal, frame, 8);
  // The screen has 25 * 80 = 2000 cells, one of which is the block glyph, and none of the control
  // strings contains a space. The count would fall short if blanks were skipped because the clear
  // had already made them.
  EXPECT_EQ(Count(painted.bytes, " "), 2000u - 1) << "every blank is sent too";
}

TEST(Painter, UnchangedFrameCostsNothing) {
  Frame frame = Blank();
  Painted first = Paint(nullptr, frame, Caps(8));
  // The shown frame carries the cursor and its visibility as well as the cells, so an identical
  // frame needs no positioning either.
  EXPECT_EQ(Paint(&first.shown, frame, Caps(8)).bytes, "");
}

TEST(Painter, OneChangedCellCostsAFewBytes) {
  TerminalCaps caps = Caps(8);
  Frame frame = Blank();
  Painted first = Paint(nullptr, frame, caps);

  // Away from the cursor: one jump there, the glyph, one jump back.
  Frame changed = frame;
  Put(changed, 12, 40, 'X', 0x07);
  // The jump back is needed because the frame still wants the cursor at 1;1, while writing the
  // glyph left it at 12;41.
  EXPECT_EQ(Paint(&first.shown, changed, caps).bytes, "\x1b[12;40HX\x1b[1;1H");

  // Typing at the cursor: the glyph alone.
  Frame typed = frame;
  Put(typed, 1, 1, 'a', 0x07);
  // Printing the glyph moves the terminal's cursor to column 2 by itself. Asking for that same
  // column is what makes a jump unnecessary.
  typed.cursor_col = 2;
  EXPECT_EQ(Paint(&first.shown, typed, caps).bytes, "a");

  // A CP437 glyph costs its UTF-8 bytes.
  Frame boxed = frame;
  Put(boxed, 1, 1, 0xC9, 0x07);
  boxed.cursor_col = 2;
  EXPECT_EQ(Paint(&first.shown, boxed, caps).bytes, "\xe2\x95\x94");
}

TEST(Painter, ShortGapsAreRewrittenRatherThanJumped) {
  TerminalCaps caps = Caps(8);
  Frame frame = Blank();
  Painted first = Paint(nullptr, frame, caps);
  Frame changed = frame;
  Put(changed, 1, 1, 'a', 0x07);
  Put(changed, 1, 3, 'b', 0x07);
  changed.cursor_col = 4;
  // The blank in column 2 has not changed, but sending it costs one byte where the jump
  // "\x1b[1;3H" costs six.
  EXPECT_EQ(Paint(&first.shown, changed, caps).bytes, "a b");
}

TEST(Painter, SgrOnlyWhenTheColoursChange) {
  TerminalCaps caps = Caps(16);
  Frame frame = Blank();
  Painted first = Paint(nullptr, frame, caps);

  Frame run = frame;
  // Attribute 0x1E is bright PC colour 6 on PC colour 1. At 16 colours that is terminal colour 11,
  // sent as 93, on background 4, sent as 44.
  for (int col = 10; col < 30; ++col) Put(run, 5, col, '#', 0x1E);
  Painted painted = Paint(&first.shown, run, caps);
  EXPECT_EQ(Count(painted.bytes, "\x1b[93m"), 1u);
  EXPECT_EQ(Count(painted.bytes, "\x1b[44m"), 1u);
  // No glyph painted here is an 'm', so counting that letter counts the SGR sequences: one
  // foreground and one background for all twenty cells.
  EXPECT_EQ(Count(painted.bytes, "m"), 2u) << painted.bytes;

  // The pen the last paint left is known: more of the same colour needs none.
  Frame more = run;
  Put(more, 6, 1, '#', 0x1E);
  EXPECT_EQ(Count(Paint(&painted.shown, more, caps).bytes, "m"), 0u);

  // Only the background changes: only the background is sent.
  Frame other = run;
  // The new cell differs from the last pen, 0x1E, in its background bits alone: PC colour 2 is
  // also terminal colour 2, hence 42 and no foreground.
  Put(other, 6, 1, '#', 0x2E);
  EXPECT_EQ(Paint(&painted.shown, other, caps).bytes, "\x1b[6;1H\x1b[42m#\x1b[1;1H");
}

TEST(Painter, BrightColoursAndBlink) {
  struct Case {
    int colours;
    uint8_t attr;
    std::string sgr;  // what the pen change from grey on black sends
  };
  const Case cases[] = {
      {8, 0x0E, "\x1b[1m\x1b[33m"},   // bright through bold
      {16, 0x0E, "\x1b[93m"},         // bright colour 11 directly
      {8, 0x87, "\x1b[5m"},           // blink
      {16, 0x8C, "\x1b[5m\x1b[91m"},  // blinking bright red
      {8, 0x4F, "\x1b[1m\x1b[41m"},   // bright white on red: grey was set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colours << " colours, attr " << int(c.attr));
    TerminalCaps caps = Caps(c.colours);
    Frame frame = Blank();
    // This first paint leaves the pen at grey on black, so each expected string is the difference
    // from 0x07. The order counts too: bold or blink, then the foreground, then the background.
    Painted first = Paint(nullptr, frame, caps);
    Frame changed = frame;
    Put(changed, 1, 1, 'Z', c.attr);
    changed.cursor_col = 2;
    EXPECT_EQ(Paint(&first.shown, changed, caps).bytes, c.sgr + "Z");
  }
}

TEST(Painter, BoldAndBlinkGoOffThroughAReset) {
  TerminalCaps caps = Caps(8);
  Frame frame = Blank();
  Painted first = Paint(nullptr, frame, caps);
  Frame bright = frame;
  // 0x8E sets blink and bold together, so the following 0x02 has to end both.
  Put(bright, 1, 1, 'B', 0x8E);
  bright.cursor_col = 2;
  Painted second = Paint(&first.shown, bright, caps);
  Frame dim = bright;
  Put(dim, 1, 2, 'd', 0x02);
  dim.cursor_col = 3;
  std::string bytes = Paint(&second.shown, dim, caps).bytes;
  // The reset also drops the colours, so the background is sent again although it was black
  // before.
  EXPECT_EQ(bytes, "\x1b[m\x1b[32m\x1b[40md") << "no other way to end bold and blink";
  ModelTerminal terminal(25, 80);
  // The second and third outputs are differences, so the model needs all three paints in order to
  // reach the final picture.
  terminal.Feed(first.bytes + second.bytes + bytes);
  ExpectShows(terminal, dim, 8);
}

TEST(Painter, SmallTerminalShowsWhatFits) {
  TerminalCaps caps = Caps(8);
  Frame frame = Blank(10, 40);
  // All 25 by 80 cells are filled, not just the 10 by 40 that fit, so a painter reading past the
  // terminal's edge would have glyphs to send there.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) Put(frame, r, c, static_cast<uint8_t>('A' + (r + c) % 26), 0x07);
  frame.cursor_row = 20;  // below the terminal: shown on its last row
  frame.cursor_col = 60;
  ModelTerminal terminal(10, 40);
  Painted painted = Paint(nullptr, frame, caps);
  terminal.Feed(painted.bytes);  // the model fails on any address off its screen
  ExpectShows(terminal, frame, 8);
  EXPECT_EQ(terminal.row, 10);
  EXPECT_EQ(terminal.col, 40);

  // A change outside the terminal sends nothing.
  Frame outside = frame;
  Put(outside, 15, 70, '!', 0x4F);
  // The cursor costs nothing either: the frame still asks for 20;60, which clamps to the 10;40
  // where it already stands.
  EXPECT_EQ(Paint(&painted.shown, outside, caps).bytes, "");
}

TEST(Painter, LastCellLeftAloneWhereItWouldScroll) {
  TerminalCaps caps = Caps(8);
  caps.last_cell_scrolls = true;
  Frame frame = Blank();
  // The neighbour in column 79 is set as well, to show that just the corner cell is held back and
  // not the end of the row.
  Put(frame, 25, 80, '@', 0x07);
  Put(frame, 25, 79, '>', 0x07);
  std::string bytes = Paint(nullptr, frame, caps).bytes;
  EXPECT_NE(bytes.find('>'), std::string::npos);
  EXPECT_EQ(bytes.find('@'), std::string::npos);
}

TEST(Painter, ResizeRepaintsEverything) {
  TerminalCaps caps = Caps(8);
  Frame small = Blank(20, 60);
  Painted first = Paint(nullptr, small, caps);
  Frame large = Blank(30, 100);
  // The cells of the two frames are identical, so the clear can come only from the change of size.
  Painted again = Paint(&first.shown, large, caps);
  EXPECT_NE(again.bytes.find("\x1b[H\x1b[J"), std::string::npos);
  ModelTerminal terminal(30, 100);
  terminal.Feed(again.bytes);
  ExpectShows(terminal, large, 8);
}

TEST(Painter, CursorVisibilityAndPosition) {
  TerminalCaps caps = Caps(8);
  Frame frame = Blank();
  Painted shown = Paint(nullptr, frame, caps);

  Frame hidden = frame;
  hidden.show_cursor = false;
  // Neither the cells nor the position changed, so the visibility string must be the entire
  // output; the next check does the same for a move.
  EXPECT_EQ(Paint(&shown.shown, hidden, caps).bytes, "\x1b[?25l");

  Frame moved = frame;
  moved.cursor_row = 24;
  moved.cursor_col = 7;
  EXPECT_EQ(Paint(&shown.shown, moved, caps).bytes, "\x1b[24;7H");

  Painted gone = Paint(&shown.shown, hidden, caps);
  EXPECT_EQ(Paint(&gone.shown, frame, caps).bytes, "\x1b[?25h");
}

TEST(Painter, RingsPendingBells) {
  TerminalCaps caps = Caps(8);
  Frame frame = Blank();
  Painted first = Paint(nullptr, frame, caps);
  EXPECT_EQ(Paint(&first.shown, frame, caps, 2).bytes, "\a\a");
  // The frame is unchanged, so the length is the number of bells alone. A thousand requested beeps
  // come out as eight.
  EXPECT_EQ(Paint(&first.shown, frame, caps, 1000).bytes.size(), 8u) << "a flood of beeps is capped";
}

TEST(Painter, FrameOfConsole) {
  Console console;
  console.Write("\x1b[1;33;44mHi");
  console.SetCursorVisible(false);
  Frame frame = FrameOf(console, 30, 90);
  // The console translates the other way from the painter: SGR 1;33;44 becomes attribute 0x1E.
  // After two characters the cursor stands in column 3, and the terminal size is passed through
  // even where it exceeds 80 by 25.
  EXPECT_EQ(frame.cells[0], MakeCell('H', 0x1E));
  EXPECT_EQ(frame.cursor_col, 3);
  EXPECT_FALSE(frame.show_cursor);
  EXPECT_EQ(frame.rows, 30);
  EXPECT_EQ(frame.cols, 90);
}

TEST(TerminfoParameters, ExpandsWhatTerminalsUse) {
  struct Case {
    const char* cap;
    int p1, p2;
    const char* want;
  };
  // Parameters count from 0, and %i adds one to both, so 4 and 9 become 5 and 10. %c sends the sum
  // as a character: 2 + 32 is the double quote. In the three-branch conditional, 1 takes 3x, 9
  // takes 9x after 8 is subtracted, and 100 falls through to the 38;5 form. %Pa stores a value
  // that each %ga pushes again, giving 6 * 6 = 36.
  const Case cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", 4, 9, "\x1b[5;10H"},        // ANSI cup
      {"\x1bY%p1%' '%+%c%p2%' '%+%c", 2, 3, "\x1bY\"#"},  // vt52 cup
      {"\x1b=%p1%{32}%+%c%p2%{32}%+%c", 0, 0, "\x1b=  "},
      {"\x1b[%p1%03d;%p2%2dH", 7, 5, "\x1b[007; 5H"},
      {"\x1b[%i%p1%d;%p2%dH$<5>", 0, 0, "\x1b[1;1H$<5>"},  // padding left for WithPadding
      {"%%%p1%x", 255, 0, "%ff"},
      // xterm-256color setaf: three branches of one conditional.
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 1, 0, "\x1b[31m"},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 9, 0, "\x1b[91m"},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 100, 0, "\x1b[38;5;100m"},
      {"%?%p1%p2%>%tbig%;end", 3, 1, "bigend"},
      {"%?%p1%p2%>%tbig%;end", 1, 3, "end"},
      {"%p1%Pa%ga%ga%*%d", 6, 0, "36"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandParameters(c.cap, c.p1, c.p2), c.want) << c.cap;
}

// A terminfo entry may be anyone's (the attach command hands over the
// sysop's TERMINFO): whatever its arithmetic, the result is defined.
TEST(TerminfoParameters, ArithmeticAtTheBoundsWrapsRound) {
  // Overflow of a signed int is undefined in C++, so the expander cannot simply use int
  // arithmetic. The expected results are those of 32-bit wrapping: kMax + 1 is kMin, and kMin /
  // -1, which would be 2147483648, stays kMin. Dividing by zero, or taking the remainder, gives 0.
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  struct Case {
    const char* cap;
    int p1, p2;
    std::string want;
  };
  // clang-format off
  const Case cases[] = {
      {"%p1%p2%/%d",          kMin, -1, "-2147483648"},  // the one quotient an int cannot hold
      {"%p1%p2%m%d",          kMin, -1, "0"},
      {"%p1%{0}%/%d%p1%{0}%m%d", 7, 0,  "00"},
      {"%p1%{1}%+%d",         kMax, 0,  "-2147483648"},
      {"%p1%{1}%-%d",         kMin, 0,  "2147483647"},
      {"%p1%p2%*%d",          kMax, 2,  "-2"},
      {"%p1%p2%*%d",          kMin, -1, "-2147483648"},
      {"%p1%p1%*%d",          65536, 0, "0"},
      {"%{2147483648}%d",     0, 0,     "-2147483648"},
      {"%{9999999999}%d",     0, 0,     "1410065407"},  // ten digits: modulo 2^32
      {"%{99999999999999999999}%d", 0, 0, "1661992959"},
      {"%i%p1%d;%p2%d",       kMax, kMax, "-2147483648;-2147483648"},
      {"%p1%~%d",             kMin, 0,  "2147483647"},
      {"%p1%x",               -1, 0,    "ffffffff"},
      {"%p1%:-4d|",           kMin, 0,  "-2147483648|"},
      {"%p1%#d",              5, 0,     "5"},  // '#' means nothing to %d
      {"%p1%#x",              255, 0,   "0xff"},
      {"%p1%99999999999d",    1, 0,     std::string(63, ' ') + "1"},  // widths stop at 64
      {"%p1%.99999999999d",   1, 0,     std::string(63, '0') + "1"},
      {"%p1%1.2.3d",          1, 0,     ".2.3d"},  // not a conversion: shown as it stands
      {"%+%-%*%/%m%d",        0, 0,     "0"},    // an empty stack gives 0s
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ExpandParameters(c.cap, c.p1, c.p2), c.want) << c.cap;
}

TEST(TerminfoPadding, AsTputsWouldPad) {
  struct Case {
    const char* cap;
    Padding padding;
    int affected;
    // A std::string with an explicit count, because the default filler is NUL and would end a C
    // string.
    std::string want;
    const char* what;
  };
  const Padding at_9600{.baud = 9600};
  // The expected filler counts equal milliseconds * baud / 9000, rounded down: 50 ms at 9600 gives
  // 53.3, so 53, and 2 ms at 38400 gives 8.5, so 8. A '*' multiplies the delay by the affected
  // lines, so 3 ms over 4 lines is 12 ms and 12 fillers. The cap works out as 5000 ms, 5333
  // fillers at 9600, and holds for the whole string and not for each delay.
  const std::vector<Case> cases = {
      {"\x1b[H\x1b[J$<50>", at_9600, 1, "\x1b[H\x1b[J" + std::string(53, '\0'), "50 ms at 9600 baud"},
      {"\x1b[m$<2>", {.baud = 38400}, 1, "\x1b[m" + std::string(8, '\0'), "2 ms at 38400"},
      {"a$<1.5>b", {.baud = 96000}, 1, "a" + std::string(16, '\0') + "b", "a tenth of a millisecond"},
      {"\x1b[K$<3*>", at_9600, 4, "\x1b[K" + std::string(12, '\0'), "proportional to the lines"},
      {"\x1b[m$<2>", {.baud = 38400, .flow_control = true}, 1, "\x1b[m", "flow control needs no padding"},
      {"x$<5/>", {.baud = 9600, .flow_control = true}, 1, "x" + std::string(5, '\0'), "mandatory all the same"},
      {"\x1b[m$<2>", {.baud = 1200, .from_baud = 9600}, 1, "\x1b[m", "below the padding speed"},
      {"\x1b[m$<20>", {.baud = 9600, .filler = 'P'}, 1, "\x1b[m" + std::string(21, 'P'), "the terminal's pad"},
      {"\x1b[m$<20>", {.baud = 9600, .no_filler = true}, 1, "\x1b[m", "no pad character: no stall"},
      {"cost $<US> 5$", at_9600, 1, "cost $<US> 5$", "not padding at all"},
      {"$<99999999>", {.baud = 9600}, 1, std::string(5333, '\0'), "a corrupt delay is capped"},
      {"$<5000>$<5000>$<3*>", {.baud = 9600}, 9, std::string(5333, '\0'), "and so are many, together"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithPadding(c.cap, c.padding, c.affected), c.want) << c.what;
  // Cursor addressing keeps its padding through the expansion.
  EXPECT_EQ(WithPadding(ExpandParameters("\x1b[%i%p1%d;%p2%dH$<5>", 1, 2), at_9600),
            "\x1b[2;3H" + std::string(5, '\0'));
}

TEST(Painter, TerminalThatIsNotUtf8GetsAsciiOrItsLineDrawing) {
  TerminalCaps caps = Caps(8);
  caps.smacs = "\x1b(0";
  caps.rmacs = "\x1b(B";
  // A VT100-like map, with one entry that would send a C1 byte.
  caps.glyphs = GlyphFormsFor(Charset::kOther, "qqxxllkkmmjj}\x9c", true);
  Frame frame = Blank();
  // Puts each of the 256 character codes on the screen once, over rows 1 to 4, so the byte checks
  // below cover the complete glyph table.
  for (int ch = 0; ch < 256; ++ch) Put(frame, 1 + ch / 80, 1 + ch % 80, static_cast<uint8_t>(ch), 0x07);
  const std::string bytes = Paint(nullptr, frame, caps).bytes;
  for (unsigned char b : bytes) ASSERT_TRUE(b < 0x80) << "byte " << int(b) << " sent to a terminal that is not UTF-8";
  for (unsigned char b : bytes) ASSERT_TRUE(b >= 0x20 || b == 0x1b || b == '\a') << "control byte " << int(b);
  ASSERT_NE(bytes.find("\x1b(0"), std::string::npos);
  // If the last switch were into the line-drawing set, whatever is printed next would come out as
  // line pieces.
  EXPECT_GT(bytes.rfind("\x1b(B"), bytes.rfind("\x1b(0")) << "the paint ends in the normal set";

  // A box: corners and lines in the line-drawing set, taken in one switch.
  Frame box = Blank();
  const std::string top = "\xc9\xcd\xcd\xbb";
  // The bytes are above 0x7F and char may be signed, so they are cast before they serve as
  // character codes.
  for (int i = 0; i < 4; ++i) Put(box, 1, 1 + i, static_cast<uint8_t>(top[i]), 0x07);
  Painted first = Paint(nullptr, Blank(), caps);
  box.cursor_col = 5;
  // The double-line codes 0xC9, 0xCD and 0xBB use the map's single-line pieces l, q and k. The set
  // is left once, after the fourth glyph, and the cursor is already in column 5, so no jump
  // follows.
  EXPECT_EQ(Paint(&first.shown, box, caps).bytes, "\x1b(0lqqk\x1b(B");

  // Without a line-drawing set, and for what it lacks: plain ASCII.
  const GlyphForms ascii = GlyphFormsFor(Charset::kOther, "", false);
  std::string shown;
  for (uint8_t ch : std::initializer_list<uint8_t>{0xC9, 0xCD, 0xBA, 0xDB, 0xB1, 0x82, 0x9C, 0x18, 0x1B, 0x00})
    shown += ascii[ch].bytes;
  EXPECT_EQ(shown, "+=|#:eL^< ");
  EXPECT_EQ(caps.glyphs[0x9C].bytes, "L") << "the pound sign's C1 entry is not taken";
}

TEST(Painter, SmallTerminalNamesTheSizeItNeeds) {
  Console console;
  console.Write("top left");
  for (auto [rows, cols] : {std::pair{24, 80}, std::pair{20, 60}, std::pair{25, 79}}) {
    Frame frame = FrameOf(console, rows, cols);
    std::string last_row;
    // Reads back the terminal's bottom row as far as it is visible. The cell index still uses 80
    // per row, since the array keeps the console's layout.
    for (int col = 1; col <= std::min(cols, 80); ++col)
      last_row += static_cast<char>(CellChar(frame.cells[(rows - 1) * 80 + col - 1]));
    const std::string want = SizeNotice(rows, cols);
    EXPECT_NE(want.find("80x25"), std::string::npos);
    EXPECT_NE(want.find(std::to_string(cols) + "x" + std::to_string(rows)), std::string::npos);
    // Both sides are cut to the shorter length, because the notice may be wider than the terminal;
    // then just its beginning has to show.
    EXPECT_EQ(last_row.substr(0, std::min(want.size(), last_row.size())), want.substr(0, last_row.size()));
    EXPECT_EQ(CellChar(frame.cells[0]), 't') << "the top-left part is the console's";
  }
  EXPECT_EQ(SizeNotice(25, 80), "");
  EXPECT_EQ(SizeNotice(50, 132), "");
  Frame fits = FrameOf(console, 25, 80);
  // At exactly 80 by 25 there is no notice, and the frame's cells must equal the console's
  // throughout.
  EXPECT_EQ(fits.cells, console.Cells());
}

TEST(Painter, BlankedConsoleShowsABlankScreen) {
  Console console;
  console.Write("\x1b[1;33mthe caller's screen");
  console.SetBlanked(true);
  Frame frame = FrameOf(console, 25, 80);
  // The bright yellow attribute must be gone as well as the text, so the whole cell is compared
  // and not just its character.
  for (uint16_t cell : frame.cells) ASSERT_EQ(cell, MakeCell(' ', 0x07));
  EXPECT_FALSE(frame.show_cursor);
  console.SetBlanked(false);
  EXPECT_EQ(FrameOf(console, 25, 80).cells, console.Cells()) << "the cells were kept all along";
}

// Returns the row as raw character codes, always 80 long, so an offset found in it plus one is a
// screen column.
std::string FrameRow(const Frame& frame, int row) {
  std::string text;
  for (int col = 1; col <= kScreenCols; ++col)
    text += static_cast<char>(CellChar(frame.cells[(row - 1) * 80 + col - 1]));
  return text;
}

TEST(Painter, AHintTakesAFreeStretchOfTheStatusLinesAndNeverTheirText) {
  // The hint is 13 characters and needs a blank on either side, so a free stretch of 15. On row 25
  // "HOME=Help" starts in column 60: column 59 stays blank and the hint fills 46 to 58. On an
  // otherwise free row it ends in column 79, hence column 67.
  const std::string hint = "Ctrl-]=Detach";
  struct Case {
    const char* what;
    std::string row24, row25;
    bool kept, blanked;
    // With 0 neither row matches in the loop below, so the hint must be absent from both.
    int want_row;  // 0: nowhere
    int want_col;
  } cases[] = {
      {"before HOME=Help on row 25", "7 (38400) JOHN DOE", std::string(40, 'x') + std::string(19, ' ') + "HOME=Help",
       true, false, 25, 59 - 13},
      {"row 25 full: row 24", std::string(20, 'n'), std::string(80, 'f'), true, false, 24, 80 - 13},
      {"just room, a blank either side", std::string(65, 'a') + std::string(15, ' '), std::string(80, 'f'), true, false,
       24, 80 - 13},
      {"a blank short", std::string(66, 'a') + std::string(14, ' '), std::string(80, 'f'), true, false, 0, 0},
      {"status lines not kept", "", "", false, false, 0, 0},
      {"display off", "", "", true, true, 0, 0},
  };
  for (const Case& c : cases) {
    Console console;
    console.KeepStatusRows(c.kept);
    // Both rows are first filled with blanks in the bar's colours, because the texts of the cases
    // can be shorter than 80 and the hint is expected on attribute 0x70.
    console.WriteAt(24, 1, std::string(80, ' '), 0, 7);
    console.WriteAt(25, 1, std::string(80, ' '), 0, 7);
    console.WriteAt(24, 1, c.row24, 0, 7);
    console.WriteAt(25, 1, c.row25, 0, 7);
    console.SetBlanked(c.blanked);
    const Frame frame = FrameOf(console, 25, 80, hint);
    for (int row : {24, 25}) {
      const size_t at = FrameRow(frame, row).find(hint);
      if (row == c.want_row) {
        EXPECT_EQ(at, static_cast<size_t>(c.want_col - 1)) << c.what << "\n" << FrameRow(frame, row);
        EXPECT_EQ(CellAttr(frame.cells[(row - 1) * 80 + static_cast<int>(at)]), 0x70) << "in the bar's colours";
      } else {
        EXPECT_EQ(at, std::string::npos) << c.what << " row " << row;
      }
    }
    Frame without = FrameOf(console, 25, 80);
    // The 23 * 80 cells above the status lines must be the same with and without a hint, whether
    // or not one was placed.
    for (int i = 0; i < 23 * 80; ++i) ASSERT_EQ(frame.cells[i], without.cells[i]) << c.what;
    EXPECT_EQ(FrameRow(FrameOf(console, 25, 80), 25), FrameRow(without, 25)) << "the console itself is untouched";
  }
}
