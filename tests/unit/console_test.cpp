// The local console's ANSI interpreter, case by case: push these bytes,
// expect these cells, cursor and colours. Every case is also pushed split in
// two at each byte, which must change nothing. The art fixture is checked
// against its expected cells the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"

namespace {

using platform::CellAttr;
using platform::CellChar;
using platform::Console;
using platform::kScreenCols;
using platform::kScreenRows;
using namespace std::string_literals;

// "^[" stands for ESC in the tables.
std::string Bytes(std::string text) {
  // Searching again from at + 1 steps past the ESC just put in, so "^[^[[2C" becomes ESC ESC [2C.
  // The replacement shortens the text by one byte each time, which is why the position is found
  // anew instead of counted.
  for (size_t at = text.find("^["); at != std::string::npos; at = text.find("^[", at + 1)) {
    text.replace(at, 2, "\x1b");
  }
  return text;
}

// Row and column count from 1, as in Console::Cell. Glyphs are narrowed to char so that bytes from
// 0x80 up compare equal to the same bytes in a test's string. The caller keeps col + length - 1
// within the row.
std::string RowText(const Console& console, int row, int col, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>(CellChar(console.Cell(row, col + static_cast<int>(i))));
  return text;
}

// Cells from (row, col) on: their characters and, unless -1, their attribute.
struct Cells {
  int row;
  int col;
  std::string text;
  // An attribute is one byte, 0 to 255, so -1 cannot be mistaken for a real one.
  int attr = -1;
};

// One row of a test table, filled by position: a new field goes at the end, with a default, or the
// existing tables shift. Trailing fields may be left out; a case that needs setup must also spell
// out attr, which is why 0x07 appears before so many setups.
struct Case {
  const char* name;
  // Written in the "^[" notation and converted by Check. A case that holds a NUL needs the ""s
  // suffix, because a plain literal would end at the NUL.
  std::string bytes;
  int row;  // the cursor afterwards
  int col;
  std::vector<Cells> cells = {};
  int attr = 0x07;  // the current attribute afterwards
  // Run on a fresh console before the bytes, once for the whole write and once more for each
  // split, so it must leave the same state every time it is called.
  std::function<void(Console&)> setup = nullptr;
};

// The state a write leaves, for comparing whole and split writes.
struct Snapshot {
  platform::ScreenImage cells;
  int row, col;
  uint8_t attr;
  bool visible;
  int beeps;
  // Comparing the whole screen catches a split that disturbs a cell the case does not list.
  bool operator==(const Snapshot&) const = default;
};

// The values are listed in the order of Snapshot's fields; the two must be changed together.
Snapshot Take(const Console& c) {
  return {c.Cells(), c.CursorRow(), c.CursorCol(), c.Attribute(), c.CursorVisible(), c.PendingBeeps()};
}

// Runs one case in two passes. The first compares a single write with the table; the second takes
// that result as the reference and repeats the case on a new console for every split. An error
// common to both passes therefore shows in the first pass, and one that depends on the split shows
// in the second.
void Check(const Case& test) {
  SCOPED_TRACE(test.name);
  Console console;
  // Most cases have no setup, and calling an empty std::function would throw.
  if (test.setup) test.setup(console);
  const std::string bytes = Bytes(test.bytes);
  console.Write(bytes);
  EXPECT_EQ(console.CursorRow(), test.row);
  EXPECT_EQ(console.CursorCol(), test.col);
  EXPECT_EQ(console.Attribute(), test.attr);
  for (const Cells& cells : test.cells) {
    EXPECT_EQ(RowText(console, cells.row, cells.col, cells.text.size()), cells.text)
        << "row " << cells.row << " col " << cells.col;
    if (cells.attr < 0) continue;
    for (size_t i = 0; i < cells.text.size(); ++i) {
      EXPECT_EQ(CellAttr(console.Cell(cells.row, cells.col + static_cast<int>(i))), cells.attr)
          << "row " << cells.row << " col " << cells.col + i;
    }
  }

  const Snapshot whole = Take(console);
  // Both parts are non-empty: n bytes give n - 1 splits, and a one-byte case gives none. The bytes
  // are already converted, so a split can fall between ESC and [, or between the digits of a
  // parameter.
  for (size_t split = 1; split < bytes.size(); ++split) {
    Console parts;
    if (test.setup) test.setup(parts);
    parts.Write(std::string_view(bytes).substr(0, split));
    parts.Write(std::string_view(bytes).substr(split));
    EXPECT_TRUE(Take(parts) == whole) << "split at " << split;
  }
}

void CheckAll(const std::vector<Case>& cases) {
  for (const Case& test : cases) Check(test);
}

const std::string kBlank80(80, ' ');

// Cells are placed one by one because 2000 characters written as text would wrap and scroll. Rows
// 24 and 25 are filled too, so a test can see whether an erase reaches below the default window.
void FillWithHashes(Console& c) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) c.PutCell(row, col, '#', 0x07);
  }
}

// Gives scrolling something to show: after one scroll of the window "SECOND" stands on row 1,
// while rows 24 and 25 keep their text unless the window covers them. The colours 15 on 1 read
// back as 0x1F.
void StatusLines(Console& c) {
  c.WriteAt(1, 1, "FIRST", 7, 0);
  c.WriteAt(2, 1, "SECOND", 7, 0);
  c.WriteAt(24, 1, "STATUS 24", 15, 1);
  c.WriteAt(25, 1, "STATUS 25", 15, 1);
  // Starts the case's text at the top left corner; a setup that wants another position must set it
  // after this call.
  c.PutCursor(1, 1);
}

// Tab stops are columns 1, 9, 17 and so on: eight characters leave the cursor on 9, the tab goes
// to 17, and X leaves it on 18. From column 77 the next stop would be 81, so the cursor rests on
// 80. Bytes 0x18 and 0x1A print here as glyphs; they cancel only inside a sequence.
TEST(ConsolePrint, CharactersAndControls) {
  // clang-format off
  CheckAll({
      {"text", "AB", 1, 3, {{1, 1, "AB ", 0x07}}},
      {"CR", "AB\rC", 1, 2, {{1, 1, "CB"}}},
      {"LF keeps the column", "A\nB", 2, 3, {{1, 1, "A "}, {2, 1, " B"}}},
      {"BS is not destructive", "ABC\b\bX", 1, 3, {{1, 1, "AXC"}}},
      {"BS stops at column 1", "\b\bA", 1, 2, {{1, 1, "A"}}},
      {"TAB from column 1", "\tX", 1, 10, {{1, 9, "X"}}},
      {"TAB from a stop", "12345678\tX", 1, 18, {{1, 17, "X"}}},
      {"TAB stops at 80", "^[[76C\t", 1, 80},
      {"TAB in column 80", "^[[80C\t\t", 1, 80},
      {"BEL leaves no cell", "A\aB", 1, 3, {{1, 1, "AB"}}},
      {"other controls are glyphs", "\x01\x0b\x0c\x18\x1a\x7f\xdb\x00"s, 1, 9,
       {{1, 1, "\x01\x0b\x0c\x18\x1a\x7f\xdb\x00"s}}},
      {"NUL alone", "\0"s, 1, 2, {{1, 1, "\0"s}}},
  });
  // clang-format on
}

TEST(ConsolePrint, BellAsksForABeep) {
  Console console;
  console.Write("\a\a");
  EXPECT_EQ(console.PendingBeeps(), 2);
  // The bell rings at once and the sequence goes on: 5C still moves the cursor from column 1 to 6.
  // The count has gone from 2 to 3, so reading it did not clear it.
  console.Write(Bytes("^[[\a5C"));  // inside a sequence too
  EXPECT_EQ(console.PendingBeeps(), 3);
  EXPECT_EQ(console.CursorCol(), 6);
}

// Writing column 80 moves the cursor to the next row at once, with no wrap left waiting. So 80
// characters and CR LF end on row 3, and 79 characters and CR LF on row 2. On the window's last
// row the same wrap scrolls; below the window it returns to column 1 of row 25 and scrolls
// nothing.
TEST(ConsoleWrap, ColumnEightyAndTheWindow) {
  const std::string line(80, 'x');
  // Puts the cursor below the default window of rows 1 to 23. The first LF goes to row 25, A lands
  // in column 5, the second LF has nowhere to go, and B lands in column 6, leaving the cursor on
  // 7.
  auto at_24 = [](Console& c) {
    StatusLines(c);
    c.PutCursor(24, 5);
  };
  // clang-format off
  CheckAll({
      {"column 80 moves on at once", line, 2, 1, {{1, 1, line}}},
      {"no double line after 80 columns and CR LF", line + "\r\nA", 3, 2, {{2, 1, " "}, {3, 1, "A"}}},
      {"79 columns and CR LF", line.substr(1) + "\r\nA", 2, 2, {{2, 1, "A"}}},
      {"two rows", line + line, 3, 1, {{2, 1, line}}},
      {"column 80 of row 23 scrolls the window", "^[[23;79HYZ", 23, 1,
       {{1, 1, "SECOND"}, {22, 79, "YZ"}, {23, 1, kBlank80}, {24, 1, "STATUS 24", 0x1F}, {25, 1, "STATUS 25", 0x1F}},
       0x07, StatusLines},
      {"LF on row 23 scrolls, the new row in the current colours", "^[[44m^[[23;5HA\n", 23, 6,
       {{1, 1, "SECOND"}, {22, 5, "A"}, {23, 1, kBlank80, 0x17}, {24, 1, "STATUS 24"}}, 0x17, StatusLines},
      {"widened window scrolls row 25", "^[[30;1H\n", 25, 1,
       {{1, 1, "SECOND"}, {23, 1, "STATUS 24"}, {24, 1, "STATUS 25"}, {25, 1, kBlank80}}, 0x07,
       [](Console& c) {
         StatusLines(c);
         // With rows 24 and 25 inside the window they scroll like the others: "STATUS 24" ends on
         // row 23.
         c.SetWindow(1, 25);
       }},
      {"below the window LF moves down to 25 and stays", "\nA\nB", 25, 7,
       {{1, 1, "FIRST"}, {24, 1, "STATUS 24"}, {25, 5, "AB"}}, 0x07, at_24},
      {"column 80 of row 25 below the window", "^[[76CXY", 25, 2,
       {{1, 1, "FIRST"}, {24, 1, "STATUS 24"}, {25, 80, "X"}, {25, 1, "YTATUS 25"}}, 0x07,
       [](Console& c) {
         StatusLines(c);
         // Must follow StatusLines, which homes the cursor. From column 4, 76C reaches column 80.
         c.PutCursor(25, 4);
       }},
      {"a narrow window scrolls only itself", "^[[10;1HA\n", 10, 2,
       {{4, 1, "ROW 4"}, {5, 1, "ROW 6"}, {9, 1, "A"}, {10, 1, kBlank80}, {11, 1, "ROW 11"}}, 0x07,
       [](Console& c) {
         // Labels one row more on each side of the window 5 to 10, so that rows 4 and 11 prove the
         // scroll stayed inside: "ROW 6" moves to row 5 and the A written on row 10 moves to row
         // 9.
         for (int row = 4; row <= 11; ++row) c.WriteAt(row, 1, "ROW " + std::to_string(row), 7, 0);
         c.SetWindow(5, 10);
       }},
  });
  // clang-format on
}

// Addresses are clamped into the window, while relative moves start from wherever the cursor is.
// From row 2 above a window of 5 to 10, 3B gives row 5 and A gives row 1; from row 24 below the
// default window, A gives 23 and 5B stops at 25.
TEST(ConsoleCursor, PositionAndMoves) {
  // Row and column are captured by value because the setup runs after this lambda has returned.
  auto at = [](int row, int col) { return [row, col](Console& c) { c.PutCursor(row, col); }; };
  auto window = [](int top, int bottom, int row) {
    // PutCursor can place the cursor outside the window, which the cases that start above it
    // depend on.
    return [=](Console& c) {
      c.SetWindow(top, bottom);
      c.PutCursor(row, 1);
    };
  };
  CheckAll({
      {"H homes", "abc^[[H", 1, 1},
      {"H", "^[[5;10H", 5, 10},
      {"f", "^[[5;10f", 5, 10},
      {"missing row", "^[[;10H", 1, 10},
      {"missing column", "^[[5H", 5, 1},
      {"empty column", "^[[5;H", 5, 1},
      {"zeros count as one", "^[[0;0H", 1, 1},
      {"clamped to the window and column 80", "^[[30;99H", 23, 80},
      {"widened window reaches row 25", "^[[30;1H", 25, 1, {}, 0x07, window(1, 25, 1)},
      {"narrow window: above it", "^[[1;1H", 5, 1, {}, 0x07, window(5, 10, 7)},
      {"narrow window: below it", "^[[20H", 10, 1, {}, 0x07, window(5, 10, 7)},
      {"A", "^[[10;10H^[[A", 9, 10},
      {"3A", "^[[10;10H^[[3A", 7, 10},
      {"0A moves one", "^[[10;10H^[[0A", 9, 10},
      {"A stops at the window top", "^[[10;10H^[[99A", 1, 10},
      {"B stops at the window bottom", "^[[10;10H^[[99B", 23, 10},
      {"0B moves one", "^[[10;10H^[[0B", 11, 10},
      {"C", "^[[10;10H^[[C^[[4C", 10, 15},
      {"0C moves one", "^[[10;10H^[[0C", 10, 11},
      {"C stops at column 80", "^[[10;10H^[[99C", 10, 80},
      {"D", "^[[10;10H^[[D^[[4D", 10, 5},
      {"D stops at column 1", "^[[10;10H^[[99D", 10, 1},
      {"up from below the window", "^[[A", 23, 1, {}, 0x07, at(24, 1)},
      {"down from below the window", "^[[5B", 25, 1, {}, 0x07, at(24, 1)},
      {"up from above a narrow window", "^[[A", 1, 1, {}, 0x07, window(5, 10, 2)},
      {"down from above a narrow window", "^[[3B", 5, 1, {}, 0x07, window(5, 10, 2)},
      {"moves never scroll", "X^[[23;1H^[[5B", 23, 1, {{1, 1, "X"}}},
      {"save and restore", "^[[5;6H^[[s^[[10;20HX^[[uY", 5, 7, {{5, 6, "Y"}, {10, 20, "X"}}},
      {"restore without save", "^[[3;3H^[[u", 1, 1},
  });
}

// The attribute byte holds the foreground in bits 0 to 2, bright in bit 3, the background in bits
// 4 to 6 and blink in bit 7. Reverse swaps the two colours and leaves the other bits: 1;5;31;44
// gives 0x9C and reversed 0xC9. It is a swap and not a mode, so doing it twice brings 0x1E back.
TEST(ConsoleSgr, Attributes) {
  CheckAll({
      {"bright", "^[[1m", 1, 1, {}, 0x0F},
      {"blink", "^[[5m", 1, 1, {}, 0x87},
      {"red", "^[[31m", 1, 1, {}, 0x04},
      {"bright red", "^[[1;31m", 1, 1, {}, 0x0C},
      {"order does not matter", "^[[31;1m", 1, 1, {}, 0x0C},
      {"colour keeps the intensity", "^[[1m^[[32m", 1, 1, {}, 0x0A},
      {"background", "^[[44m", 1, 1, {}, 0x17},
      {"reverse", "^[[7m", 1, 1, {}, 0x70},
      {"reverse keeps intensity and blink", "^[[1;5;31;44m^[[7m", 1, 1, {}, 0xC9},
      {"reverse twice", "^[[1;33;44m^[[7m^[[7m", 1, 1, {}, 0x1E},
      {"0 resets", "^[[1;5;31;44m^[[0m", 1, 1, {}, 0x07},
      {"empty resets", "^[[1;31m^[[m", 1, 1, {}, 0x07},
      {"a missing code is 0", "^[[1;31;m", 1, 1, {}, 0x07},
      {"reset then colour", "^[[1;31;0;32m", 1, 1, {}, 0x02},
      {"unknown codes ignored", "^[[1;2;3;4;22;38;39;49;90;100m", 1, 1, {}, 0x0F},
      {"printed in the current colours", "^[[1;33;44mX^[[0mY", 1, 3, {{1, 1, "X", 0x1E}, {1, 2, "Y", 0x07}}},
  });
}

TEST(ConsoleSgr, AnsiColourOrderToPc) {
  // ANSI has red in bit 0 and blue in bit 2, the PC the other way round, so 1 becomes 4, 3 becomes
  // 6, and 0, 2, 5 and 7 stay.
  const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int ansi = 0; ansi < 8; ++ansi) {
    Console console;
    console.Write(Bytes("^[[3" + std::to_string(ansi) + "m"));
    EXPECT_EQ(console.Attribute(), pc[ansi]) << "fg " << ansi;
    console.Write(Bytes("^[[4" + std::to_string(ansi) + "m"));
    // The foreground set just before is still there, so both halves hold the same colour: pc * 16
    // + pc. ANSI 4 gives 0x11.
    EXPECT_EQ(console.Attribute(), pc[ansi] * 17) << "bg " << ansi;
  }
}

// Erased cells take the current colours, and the cursor's own cell is erased in both directions:
// at column 10, J leaves 9 hashes and 1J clears 10 cells. Erasing the display reaches row 25
// although the window ends at 23. Of these sequences only 2J moves the cursor.
TEST(ConsoleErase, DisplayAndLine) {
  const std::string hashes(80, '#');
  // clang-format off
  CheckAll({
      {"2J clears all 25 rows and homes", "^[[44m^[[5;5H^[[2J", 1, 1,
       {{1, 1, kBlank80, 0x17}, {23, 1, kBlank80, 0x17}, {24, 1, kBlank80, 0x17}, {25, 1, kBlank80, 0x17}}, 0x17,
       FillWithHashes},
      {"J from the cursor on", "^[[5;10H^[[J", 5, 10,
       {{4, 1, hashes}, {5, 1, std::string(9, '#') + std::string(71, ' ')}, {6, 1, kBlank80}, {25, 1, kBlank80}}, 0x07,
       FillWithHashes},
      {"0J", "^[[5;10H^[[0J", 5, 10, {{5, 9, "# "}, {25, 1, kBlank80}}, 0x07, FillWithHashes},
      {"1J up to the cursor", "^[[5;10H^[[1J", 5, 10,
       {{1, 1, kBlank80}, {4, 1, kBlank80}, {5, 1, std::string(10, ' ') + "#"}, {6, 1, hashes}}, 0x07,
       FillWithHashes},
      {"K from the cursor on", "^[[41m^[[5;10H^[[K", 5, 10,
       {{5, 9, "#", 0x07}, {5, 10, std::string(71, ' '), 0x47}, {6, 1, hashes}}, 0x47, FillWithHashes},
      {"0K", "^[[5;10H^[[0K", 5, 10, {{5, 9, "# "}}, 0x07, FillWithHashes},
      {"1K up to the cursor", "^[[5;10H^[[1K", 5, 10, {{4, 1, hashes}, {5, 1, std::string(10, ' ') + "#"}}, 0x07,
       FillWithHashes},
      {"2K the whole row", "^[[5;10H^[[2K", 5, 10, {{4, 1, hashes}, {5, 1, kBlank80}, {6, 1, hashes}}, 0x07,
       FillWithHashes},
      {"other values change nothing", "^[[5;10H^[[3J^[[3K^[[99J", 5, 10, {{5, 1, hashes}, {25, 1, hashes}}, 0x07,
       FillWithHashes},
  });
  // clang-format on
}

// While the status lines are kept, what the caller's output does acts on rows
// 1 to 23 only, even with the window widened as a screen file has it.
TEST(ConsoleStatusRows, KeptRowsAreLeftAlone) {
  const std::string hashes(80, '#');
  // The window is widened to row 25 on purpose: keeping the status rows has to win over it, or the
  // cases would pass through the default window alone.
  auto kept = [](Console& c) {
    FillWithHashes(c);
    c.SetWindow(1, 25);
    c.KeepStatusRows(true);
  };
  // clang-format off
  CheckAll({
      {"2J clears rows 1 to 23", "^[[5;5H^[[2J", 1, 1, {{23, 1, kBlank80}, {24, 1, hashes}, {25, 1, hashes}}, 0x07,
       kept},
      {"J stops at row 23", "^[[20;1H^[[J", 20, 1, {{23, 1, kBlank80}, {24, 1, hashes}}, 0x07, kept},
      {"a cursor address below row 23 lands on it", "^[[25;1Hx", 23, 2, {{23, 1, "x#"}, {25, 1, hashes}}, 0x07,
       kept},
      {"cursor down stops at row 23", "^[[23;1H^[[5Bx", 23, 2, {{23, 1, "x"}, {24, 1, hashes}}, 0x07, kept},
      {"a line feed on row 23 scrolls rows 1 to 23", "^[[23;1Hz\r\n", 23, 1,
       {{22, 1, "z" + hashes.substr(1)}, {23, 1, kBlank80}, {24, 1, hashes}, {25, 1, hashes}}, 0x07, kept},
      {"text off the end of row 23 wraps and scrolls", "^[[23;80Hab", 23, 2,
       {{22, 80, "a"}, {23, 1, "b "}, {24, 1, hashes}}, 0x07, kept},
  });
  // clang-format on
  // Placed writes still reach the rows: that is how the status lines draw.
  Console console;
  console.KeepStatusRows(true);
  console.WriteAt(24, 1, "STATUS", 0, 7);
  // Asks for a kept row directly. The x must still not land there, and the line end that follows
  // must scroll without moving "STATUS" from row 24.
  console.PutCursor(25, 1);
  console.Write("x");
  console.LineEnd();
  EXPECT_EQ(RowText(console, 24, 1, 6), "STATUS");
  EXPECT_EQ(RowText(console, 25, 1, 1), " ");
  EXPECT_EQ(console.CursorRow(), 23) << "the line end scrolled rows 1 to 23, not the status rows";
}

// A swallowed sequence leaves B right after A, with the cursor on 3; one that still acts leaves a
// gap. Literals such as "\x7f" "2CB" are in two parts because a hex escape would otherwise take
// the following hex digits as its own.
TEST(ConsoleSequences, UnknownAndMalformedAreSwallowed) {
  // clang-format off
  CheckAll({
      {"private mode", "A^[[?7hB", 1, 3, {{1, 1, "AB "}}},
      {"private with parameters", "A^[[?1049;1lB", 1, 3, {{1, 1, "AB "}}},
      {"= marker", "A^[[=5hB", 1, 3, {{1, 1, "AB "}}},
      {"> marker", "A^[[>1cB", 1, 3, {{1, 1, "AB "}}},
      {"a marker out of place", "A^[[1?5CB", 1, 3, {{1, 1, "AB "}}},
      {"intermediate", "A^[[!pB", 1, 3, {{1, 1, "AB "}}},
      {"intermediate after parameters", "A^[[1;2 qB", 1, 3, {{1, 1, "AB "}}},
      {"intermediate before a known final", "A^[[5 CB", 1, 3, {{1, 1, "AB "}}},
      {"unknown final", "A^[[zB^[[1;2;3~C", 1, 4, {{1, 1, "ABC "}}},
      {"colon sub-parameters", "A^[[38:5:1mB", 1, 3, {{1, 1, "AB "}}, 0x07},
      {"a high byte breaks a sequence", "A^[[1\xdb;5HB", 1, 3, {{1, 1, "AB "}}},
      {"a high byte right after ESC [", "A^[[\xdb" "5CB", 1, 3, {{1, 1, "AB "}}},
      {"DEL inside is dropped", "A^[[\x7f" "2CB", 1, 5, {{1, 1, "A  B"}}},
      {"glyph controls inside are dropped", "A^[[\x01" "2CB", 1, 5, {{1, 1, "A  B"}}},
      {"format controls inside still act", "AB^[[2\bC", 1, 4, {{1, 1, "AB  "}}},
      {"ESC and another byte", "A^[7B^[cC", 1, 4, {{1, 1, "ABC "}}},
      {"ESC and a control", "AB^[\rC", 1, 4, {{1, 1, "ABC"}}},
      {"ESC ESC [", "A^[^[[2CB", 1, 5, {{1, 1, "A  B"}}},
      {"ESC inside a sequence starts anew", "A^[[1;5^[[3CB", 1, 6, {{1, 1, "A   B"}}},
      {"CAN cancels", "A^[[1;3\x18" "B", 1, 3, {{1, 1, "AB "}}},
      {"SUB cancels", "A^[[5\x1a" "B", 1, 3, {{1, 1, "AB "}}},
      {"CAN after ESC", "A^[\x18" "B", 1, 3, {{1, 1, "AB "}}},
      {"SUB outside is a glyph", "A\x1a" "B", 1, 4, {{1, 1, "A\x1a" "B"}}},
      {"an unfinished sequence waits", "A^[[1;2", 1, 2, {{1, 1, "A "}}},
  });
  // clang-format on
}

TEST(ConsoleSequences, CursorVisibility) {
  Console console;
  // The first lacks the ? marker, the second has another mode number.
  console.Write(Bytes("^[[25l^[[?7l"));  // neither hides it
  EXPECT_TRUE(console.CursorVisible());
  console.Write(Bytes("^[[?25l"));
  EXPECT_FALSE(console.CursorVisible());
  console.Write(Bytes("^[[?25h"));
  EXPECT_TRUE(console.CursorVisible());
  // Mode 25 counts in second place too, so each parameter is looked at and not just the first.
  console.Write(Bytes("^[[?1;25l"));
  EXPECT_FALSE(console.CursorVisible());
}

// At most sixteen parameters are kept. Each "0;" in the prefix fills one: fifteen of them leave 1
// as the sixteenth, which sets bright, and sixteen make it the seventeenth, which is lost. With 32
// before it, the 5 of 5C is lost as well, and the leading 0 moves the cursor by one.
TEST(ConsoleSequences, ParameterLimits) {
  std::string many;
  for (int i = 0; i < 16; ++i) many += "0;";
  std::string semicolons(100000, ';');
  CheckAll({
      {"a huge count saturates", "^[[99999999999999999999999999C", 1, 80},
      {"no 16-bit wrap", "^[[65537C", 1, 80},
      {"a huge row saturates", "^[[99999999999999999999;5H", 23, 5},
      {"sixteen parameters are kept", "^[[" + many.substr(2) + "1m", 1, 1, {}, 0x0F},
      {"the seventeenth is dropped", "^[[" + many + "1m", 1, 1, {}, 0x07},
      {"dropped parameters still end", "^[[" + many + many + "5CX", 1, 3, {{1, 2, "X"}}},
  });
  Console console;  // too long for the split check
  // The 5 and 7 come far past the sixteenth parameter, so H sees empty ones and homes the cursor;
  // X lands in column 1.
  console.Write(Bytes("^[[" + semicolons + "5;7HX"));
  EXPECT_EQ(console.CursorCol(), 2);
  EXPECT_EQ(RowText(console, 1, 1, 1), "X");
}

TEST(ConsoleVersion, MovesOnChangesOnly) {
  Console console;
  uint64_t version = console.Version();
  console.Write(Bytes("^[[1;3"));
  EXPECT_EQ(console.Version(), version) << "half a sequence changes nothing";
  // Completes ESC [1;3H, which moves the cursor from column 1 to 3, a visible change.
  console.Write("H");
  EXPECT_GT(console.Version(), version);
  version = console.Version();
  console.Write("x");
  EXPECT_GT(console.Version(), version);
  version = console.Version();
  console.Write(Bytes("^[[?25l"));
  EXPECT_GT(console.Version(), version);
  version = console.Version();
  // A line end moves the cursor without writing a character, and that must count as a change too.
  console.LineEnd();
  EXPECT_GT(console.Version(), version);
}

TEST(ConsoleVersion, ResetDropsAPendingSequence) {
  Console console;
  console.Write(Bytes("^[[5"));
  console.Reset();
  // Had the sequence survived the reset, this byte would complete ESC [5C and move the cursor
  // instead of printing.
  console.Write("C");
  EXPECT_EQ(RowText(console, 1, 1, 1), "C");
}

// --- the art fixture ------------------------------------------------------

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CR LF pairs and control bytes as they are in the file; text mode on Windows
  // would alter them.
  std::ifstream in(path, std::ios::binary);
  // A fatal assertion cannot be used in a function that returns a value, so a file that fails to
  // open is reported here and comes back as an empty string.
  EXPECT_TRUE(in) << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Expected {
  // Starts at zero because each cell is filled in two steps, one block at a time. The cursor below
  // counts from 1, as the console reports it.
  platform::ScreenImage cells{};
  int row = 0;
  int col = 0;
};

// Reads the "chars" and "attrs" blocks of 25 hex rows and the cursor line.
Expected ReadCells(const std::string& path) {
  Expected expected;
  std::istringstream in(ReadFile(path));
  std::string line;
  std::string block;
  int row = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "chars" || line == "attrs") {
      block = line;
      // Rows count from 0 within each block, so the second block lands on the same cells as the
      // first.
      row = 0;
      continue;
    }
    if (line.rfind("cursor ", 0) == 0) {
      std::istringstream(line.substr(7)) >> expected.row >> expected.col;
      continue;
    }
    // 80 columns of two hex digits each.
    EXPECT_EQ(line.size(), 160u) << block << " row " << row + 1;
    // The row check keeps surplus lines in a block from writing past the end of the cells.
    for (int col = 0; col < kScreenCols && row < kScreenRows; ++col) {
      const auto value = static_cast<uint16_t>(std::stoi(line.substr(2 * col, 2), nullptr, 16));
      uint16_t& cell = expected.cells[row * kScreenCols + col];
      // Each block replaces its own half and keeps the other, so their order does not matter:
      // chars 41 and attrs 1e give 0x1E41.
      cell = block == "chars" ? static_cast<uint16_t>((cell & 0xFF00) | value)
                              : static_cast<uint16_t>((cell & 0x00FF) | (value << 8));
    }
    ++row;
  }
  return expected;
}

std::string DescribeRow(const platform::ScreenImage& cells, int row) {
  std::string text;
  char hex[8];
  for (int col = 0; col < kScreenCols; ++col) {
    // Four digits, a space and the terminator take six bytes of the buffer.
    std::snprintf(hex, sizeof hex, "%04x ", cells[row * kScreenCols + col]);
    text += hex;
  }
  return text;
}

void ExpectCells(const platform::ScreenImage& got, const platform::ScreenImage& want, const std::string& what) {
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      if (got[row * kScreenCols + col] != want[row * kScreenCols + col]) {
        ADD_FAILURE() << what << ": first difference at row " << row + 1 << " col " << col + 1 << "\n got  "
                      << DescribeRow(got, row) << "\n want " << DescribeRow(want, row);
        // Stops at the first difference, since one shifted row could otherwise report up to 2000
        // failures.
        return;
      }
    }
  }
}

TEST(ConsoleArt, FixturePaintsItsExpectedCells) {
  const std::string art = ReadFile(HINGEWORK_SOURCE_DIR "/tests/fixtures/console_art.ans");
  const Expected expected = ReadCells(HINGEWORK_SOURCE_DIR "/tests/fixtures/console_art.cells");
  // Fatal, because on an empty file size() - 4 below would wrap round and substr would throw.
  ASSERT_FALSE(art.empty());
  EXPECT_EQ(art.substr(art.size() - 4), "\x1b[0m") << "the art ends by resetting the colours";

  Console console;
  console.Write(art);
  ExpectCells(console.Cells(), expected.cells, "whole");
  EXPECT_EQ(console.CursorRow(), expected.row);
  EXPECT_EQ(console.CursorCol(), expected.col);
  EXPECT_EQ(console.Attribute(), 0x07);

  for (size_t split = 1; split < art.size(); ++split) {
    // One console is used for every split, so Reset must clear the cells, cursor, colours and any
    // unfinished sequence left by the round before.
    console.Reset();
    console.Write(std::string_view(art).substr(0, split));
    console.Write(std::string_view(art).substr(split));
    // Compares quietly first; details are worked out just for a split that fails.
    if (console.Cells() != expected.cells || console.CursorRow() != expected.row ||
        console.CursorCol() != expected.col) {
      ExpectCells(console.Cells(), expected.cells, "split at " + std::to_string(split));
      // Needed besides ExpectCells, which says nothing when the cells agree and only the cursor is
      // wrong.
      ADD_FAILURE() << "split at " << split << " differs";
      break;
    }
  }
}

TEST(ConsoleArt, ScreenFilePiecesOf256Bytes) {
  const std::string art = ReadFile(HINGEWORK_SOURCE_DIR "/tests/fixtures/console_art.ans");
  const Expected expected = ReadCells(HINGEWORK_SOURCE_DIR "/tests/fixtures/console_art.cells");
  Console console;
  // The last piece may be shorter; substr cuts it at the end of the art. Pieces end wherever 256
  // bytes fall, so a sequence may continue in the next one.
  for (size_t at = 0; at < art.size(); at += 256) console.Write(std::string_view(art).substr(at, 256));
  ExpectCells(console.Cells(), expected.cells, "256-byte pieces");
}

}  // namespace
