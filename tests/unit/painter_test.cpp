// The painter against a fixed capability record: what the bytes cost, and,
// through a small model terminal that obeys them, that they really leave the
// console's picture on the screen. Also the CP437 table and the terminfo
// parameter expander the painter relies on.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/painter.h"

using namespace platform;

namespace {

std::string AnsiColour(int base, int n) { return "\x1b[" + std::to_string(base + n) + "m"; }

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

  ModelTerminal(int rows, int cols) : rows_(rows), cols_(cols), cells_(rows * cols) {}

  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        size_t end = bytes.find_first_of("HJmlh", i);
        ASSERT_NE(end, std::string::npos) << "unfinished sequence";
        Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "raw control byte " << int(b);
        size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t cp = length == 1 ? b : b & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
        Print(cp);
        i += length;
      }
    }
  }

  const Cell& At(int row, int col) const { return cells_[(row - 1) * cols_ + (col - 1)]; }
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
        pending_wrap_ = false;
        break;
      case 'J':
        for (Cell& cell : cells_) cell = Cell{U' ', pen_.fg, pen_.bg, false, false};
        break;
      case 'l':
      case 'h':
        ASSERT_EQ(params, "?25");
        cursor_shown = final_byte == 'h';
        break;
      case 'm': {
        int n = params.empty() ? 0 : std::stoi(params);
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
    if (pending_wrap_) {
      pending_wrap_ = false;
      col = 1;
      ASSERT_LT(row, rows_) << "the painter made the terminal scroll";
      ++row;
    }
    Cell& cell = cells_[(row - 1) * cols_ + (col - 1)];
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
  constexpr int kToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  uint8_t attr = CellAttr(cell);
  ModelTerminal::Cell want;
  want.glyph = Cp437ToUnicode(CellChar(cell));
  want.fg = kToTerminal[attr & 7] + (colours >= 16 && (attr & 8) ? 8 : 0);
  want.bold = colours < 16 && (attr & 8);
  want.bg = kToTerminal[(attr >> 4) & 7];
  want.blink = (attr & 0x80) != 0;
  return want;
}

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

Frame Blank(int rows = 25, int cols = 80) {
  Frame frame;
  frame.cells.fill(MakeCell(' ', 0x07));
  frame.rows = rows;
  frame.cols = cols;
  return frame;
}

void Put(Frame& frame, int row, int col, uint8_t ch, uint8_t attr) {
  frame.cells[(row - 1) * kScreenCols + col - 1] = MakeCell(ch, attr);
}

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
    std::mt19937 random(colours);
    ModelTerminal terminal(25, 80);
    Frame frame = Blank();
    Painted painted = Paint(nullptr, frame, caps);
    terminal.Feed(painted.bytes);
    ExpectShows(terminal, frame, colours);
    for (int round = 0; round < 40; ++round) {
      // A burst of changes: scattered cells, runs in one colour, a cursor move.
      int changes = static_cast<int>(random() % 60);
      for (int i = 0; i < changes; ++i) {
        int row = 1 + random() % 25, col = 1 + random() % 80;
        uint8_t attr = static_cast<uint8_t>(random());
        int run = 1 + random() % 12;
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
  EXPECT_EQ(painted.bytes.rfind("\x1b[?25l\x1b[m\x1b[H\x1b[J", 0), 0u) << "hidden, reset and cleared first";
  ModelTerminal terminal(25, 80);
  terminal.Feed(painted.bytes);
  ExpectShows(terminal, frame, 8);
  EXPECT_EQ(Count(painted.bytes, " "), 2000u - 1) << "every blank is sent too";
}

TEST(Painter, UnchangedFrameCostsNothing) {
  Frame frame = Blank();
  Painted first = Paint(nullptr, frame, Caps(8));
  EXPECT_EQ(Paint(&first.shown, frame, Caps(8)).bytes, "");
}

TEST(Painter, OneChangedCellCostsAFewBytes) {
  TerminalCaps caps = Caps(8);
  Frame frame = Blank();
  Painted first = Paint(nullptr, frame, caps);

  // Away from the cursor: one jump there, the glyph, one jump back.
  Frame changed = frame;
  Put(changed, 12, 40, 'X', 0x07);
  EXPECT_EQ(Paint(&first.shown, changed, caps).bytes, "\x1b[12;40HX\x1b[1;1H");

  // Typing at the cursor: the glyph alone.
  Frame typed = frame;
  Put(typed, 1, 1, 'a', 0x07);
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
  EXPECT_EQ(Paint(&first.shown, changed, caps).bytes, "a b");
}

TEST(Painter, SgrOnlyWhenTheColoursChange) {
  TerminalCaps caps = Caps(16);
  Frame frame = Blank();
  Painted first = Paint(nullptr, frame, caps);

  Frame run = frame;
  for (int col = 10; col < 30; ++col) Put(run, 5, col, '#', 0x1E);
  Painted painted = Paint(&first.shown, run, caps);
  EXPECT_EQ(Count(painted.bytes, "\x1b[93m"), 1u);
  EXPECT_EQ(Count(painted.bytes, "\x1b[44m"), 1u);
  EXPECT_EQ(Count(painted.bytes, "m"), 2u) << painted.bytes;

  // The pen the last paint left is known: more of the same colour needs none.
  Frame more = run;
  Put(more, 6, 1, '#', 0x1E);
  EXPECT_EQ(Count(Paint(&painted.shown, more, caps).bytes, "m"), 0u);

  // Only the background changes: only the background is sent.
  Frame other = run;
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
      {8, 0x0E, "\x1b[1m\x1b[33m"},             // bright through bold
      {16, 0x0E, "\x1b[93m"},                   // bright colour 11 directly
      {8, 0x87, "\x1b[5m"},                     // blink
      {16, 0x8C, "\x1b[5m\x1b[91m"},            // blinking bright red
      {8, 0x4F, "\x1b[1m\x1b[41m"},             // bright white on red: grey was set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colours << " colours, attr " << int(c.attr));
    TerminalCaps caps = Caps(c.colours);
    Frame frame = Blank();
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
  Put(bright, 1, 1, 'B', 0x8E);
  bright.cursor_col = 2;
  Painted second = Paint(&first.shown, bright, caps);
  Frame dim = bright;
  Put(dim, 1, 2, 'd', 0x02);
  dim.cursor_col = 3;
  std::string bytes = Paint(&second.shown, dim, caps).bytes;
  EXPECT_EQ(bytes, "\x1b[m\x1b[32m\x1b[40md") << "no other way to end bold and blink";
  ModelTerminal terminal(25, 80);
  terminal.Feed(first.bytes + second.bytes + bytes);
  ExpectShows(terminal, dim, 8);
}

TEST(Painter, SmallTerminalShowsWhatFits) {
  TerminalCaps caps = Caps(8);
  Frame frame = Blank(10, 40);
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
  EXPECT_EQ(Paint(&painted.shown, outside, caps).bytes, "");
}

TEST(Painter, LastCellLeftAloneWhereItWouldScroll) {
  TerminalCaps caps = Caps(8);
  caps.last_cell_scrolls = true;
  Frame frame = Blank();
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
  EXPECT_EQ(Paint(&first.shown, frame, caps, 1000).bytes.size(), 8u) << "a flood of beeps is capped";
}

TEST(Painter, FrameOfConsole) {
  Console console;
  console.Write("\x1b[1;33;44mHi");
  console.SetCursorVisible(false);
  Frame frame = FrameOf(console, 30, 90);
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
  const Case cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", 4, 9, "\x1b[5;10H"},                       // ANSI cup
      {"\x1bY%p1%' '%+%c%p2%' '%+%c", 2, 3, "\x1bY\"#"},                 // vt52 cup
      {"\x1b=%p1%{32}%+%c%p2%{32}%+%c", 0, 0, "\x1b=  "},
      {"\x1b[%p1%03d;%p2%2dH", 7, 5, "\x1b[007; 5H"},
      {"\x1b[%i%p1%d;%p2%dH$<5>", 0, 0, "\x1b[1;1H"},                    // padding dropped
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

TEST(Cp437, GlyphsTheDoorDraws) {
  struct Case {
    uint8_t ch;
    char32_t unicode;
  };
  const Case cases[] = {
      {0x00, U' '},    {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x10, U'\u25BA'}, {0x18, U'\u2191'},
      {0x19, U'\u2193'}, {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {'A', U'A'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
      {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'},
      {0xFF, U' '},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.ch), c.unicode) << int(c.ch);
}

TEST(Cp437, UpperHalfMapsBackAndIsDistinct) {
  for (int ch = 0x80; ch < 0xFF; ++ch) {
    auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(ch)));
    ASSERT_TRUE(back.has_value()) << ch;
    EXPECT_EQ(*back, ch);
  }
  EXPECT_FALSE(UnicodeToCp437(U'\u263A').has_value()) << "a control glyph never types a control";
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC').has_value());
}

TEST(Cp437, Utf8Forms) {
  std::string out;
  AppendCp437AsUtf8(out, 'a');
  AppendCp437AsUtf8(out, 0x82);  // é
  AppendCp437AsUtf8(out, 0xB1);  // ▒
  AppendUtf8(out, U'\U0001F600');
  EXPECT_EQ(out, "a\xc3\xa9\xe2\x96\x92\xf0\x9f\x98\x80");
}
