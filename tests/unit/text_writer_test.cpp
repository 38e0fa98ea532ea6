// The text writer: what goes to the line, what lands on the local screen,
// and where the tracked cursor ends.
#include <gtest/gtest.h>

#include "framework/output/text_writer.h"
#include "framework/state/door_state.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

// Checks where a WriteText or NewLines call ends up: the bytes sent to the remote line, the cells
// and cursor of the local console, and the cursor tracked in the global door state. Tests set
// switches such as ansi_mode or local_mode on door before the call, then compare what the fake
// line recorded with the console. The line's sends keeps the sends apart, while sent holds their
// bytes joined.
const std::string E = "\x1b";

class TextWriter : public ::testing::Test {
 protected:
  // A write that names no row or column starts from the tracked cursor, so it must begin at a
  // known place, here 1,1.
  void SetUp() override {
    world.StartRemoteSession();
    door.cursor_row = 1;
    door.cursor_col = 1;
  }
  fake::World world;
};

// Colour 14 is 8 + 6, hence bold and 33 on the line; background 1 gives 44. The console cell packs
// the same pair as 1 * 16 + 14 = 0x1E. Five letters from column 10 leave the cursor at 15.
TEST_F(TextWriter, AnsiCallerGetsPositionTextAndResetInOneSend) {
  WriteText("Hello", {.fg = 14, .bg = 1, .row = 5, .col = 10});
  ASSERT_EQ(world.line.sends.size(), 1u);
  EXPECT_EQ(world.line.sends[0], E + "[5;10f" + E + "[1;33;44mHello" + E + "[0m");
  EXPECT_EQ(door.cursor_row, 5);
  EXPECT_EQ(door.cursor_col, 15);
  platform::Console& console = platform::console();
  EXPECT_EQ(platform::CellChar(console.Cell(5, 10)), 'H');
  EXPECT_EQ(platform::CellAttr(console.Cell(5, 10)), 0x1E);
  EXPECT_EQ(platform::CellChar(console.Cell(5, 14)), 'o');
}

// Only the colour sequence goes; the position before the text and the reset after it are still
// sent.
TEST_F(TextWriter, ColourOffSendsThePlainCopyInsideThePositioning) {
  door.colour_mode = false;
  WriteText("a{b{c", {.fg = 12, .row = 2, .col = 3, .markup = true});
  EXPECT_EQ(world.line.sent, E + "[2;3fabc" + E + "[0m");
}

TEST_F(TextWriter, WithoutAnsiOnlyThePlainCopyGoesOutButTheLocalScreenIsPlaced) {
  door.ansi_mode = false;
  WriteText("a{b{c", {.fg = 12, .row = 7, .col = 40, .markup = true});
  EXPECT_EQ(world.line.sent, "abc");
  // substr counts from 0, so 39 is column 40; three characters later the cursor stands at 43.
  EXPECT_EQ(fake::ScreenRow(7).substr(39, 3), "abc");
  EXPECT_EQ(door.cursor_col, 43);
}

TEST_F(TextWriter, MarkupOffKeepsCodeCharactersAsText) {
  door.ansi_mode = false;
  WriteText("%{x{", {});
  EXPECT_EQ(world.line.sent, "%{x{");
}

TEST_F(TextWriter, CentringUsesThePlainLength) {
  // The column is (80 - length) / 2 rounded down and at least 1: 77 gives 1, and 80 gives 0,
  // raised to 1. Text of 81 is not centred and stays at the cursor's column.
  struct Case {
    int length, col;
  } cases[] = {{20, 30}, {76, 2}, {77, 1}, {78, 1}, {79, 1}, {80, 1}, {81, 5}};
  for (const Case& c : cases) {
    // Set again on each pass because the write before moved it; only the 81 case shows the 5.
    door.cursor_col = 5;
    WriteText(std::string(c.length, 'x'), {.row = 1, .centre = true});
    std::string position = E + "[1;" + std::to_string(c.col) + "f";
    EXPECT_EQ(world.line.sends.back().substr(0, position.size()), position) << c.length;
  }
  door.cursor_col = 1;
  // Without its three markup characters the text is 27 long, giving column 26; the raw 30 would
  // give 25.
  WriteText(" Press (%}ENTER}) to Continue ", {.fg = 12, .row = 23, .col = 1, .centre = true, .markup = true});
  EXPECT_EQ(world.line.sends.back().substr(0, 8), E + "[23;26f");
}

TEST_F(TextWriter, RowsAndColumnsAreClampedAndTheColumnHeldAt80) {
  WriteText("x", {.row = 24});
  EXPECT_EQ(world.line.sends.back().substr(0, 7), E + "[23;1f");
  WriteText("y", {.row = 25, .col = 90});
  EXPECT_EQ(world.line.sends.back().substr(0, 8), E + "[23;80f");
  // 60 + 30 would be 90, but the tracked column stops at 80.
  WriteText(std::string(30, 'z'), {.row = 10, .col = 60});
  EXPECT_EQ(door.cursor_col, 80);
}

TEST_F(TextWriter, BellGoesOnlyToTheCaller) {
  WriteText("!", {.bell = true});
  EXPECT_EQ(world.line.sent.back(), '\a');
  EXPECT_EQ(platform::console().PendingBeeps(), 0);

  world.line.sent.clear();
  door.local_mode = 1;
  WriteText("!", {.bell = true});
  EXPECT_EQ(world.line.sent, "");
  EXPECT_EQ(platform::console().PendingBeeps(), 0);
}

TEST_F(TextWriter, EmptyTextOnlyPositions) {
  door.cursor_col = 33;
  WriteText("", {.fg = 0, .row = 23, .col = 1});
  EXPECT_EQ(door.cursor_row, 23);
  EXPECT_EQ(door.cursor_col, 1);
  EXPECT_EQ(platform::console().CursorRow(), 23);
  EXPECT_EQ(platform::console().CursorCol(), 1);
}

TEST_F(TextWriter, CaseChangesAsciiLettersOnly) {
  door.ansi_mode = false;
  // The byte above 127 must pass through unchanged.
  WriteText("Mixed 1x\x82", {.text_case = TextCase::kUpper});
  WriteText("Mixed", {.text_case = TextCase::kLower});
  EXPECT_EQ(world.line.sent, "MIXED 1X\x82mixed");
}

TEST_F(TextWriter, NewlineAfterTheText) {
  WriteText("x", {.row = 4, .col = 7, .newline = true});
  EXPECT_EQ(door.cursor_row, 5);
  EXPECT_EQ(door.cursor_col, 1);
  EXPECT_EQ(world.line.sends.back(), "\r\n");
}

TEST_F(TextWriter, LocalColoursAreWhiteOnBlackAfterwards) {
  WriteText("x", {.fg = 4, .bg = 2, .row = 1, .col = 1});
  // The write's own colours would leave 0x24 here.
  EXPECT_EQ(platform::console().Attribute(), 0x0F);
}

TEST_F(TextWriter, LocalDisplayOffStillKeepsTheConsoleCurrent) {
  door.local_display = false;
  WriteText("hidden", {.row = 3, .col = 1, .newline = true});
  EXPECT_EQ(fake::ScreenRow(3).substr(0, 6), "hidden");
  EXPECT_EQ(platform::console().CursorRow(), 4) << "the line end too";
  EXPECT_NE(world.line.sent.find("hidden"), std::string::npos);
}

class NewLinesTest : public TextWriter {};

TEST_F(NewLinesTest, ZeroLeavesTheColumn) {
  door.cursor_col = 17;
  NewLines(0);
  EXPECT_EQ(door.cursor_col, 17);
  EXPECT_EQ(world.line.sent, "");
}

// From row 22 the first line end reaches row 23, where the row is held; two asked for become three
// sent.
TEST_F(NewLinesTest, AtTheBottomOneMoreLineEndUnlessTheLastInputWasCr) {
  door.cursor_row = 22;
  door.last_input = "12";
  NewLines(2);
  EXPECT_EQ(world.line.sent, "\r\n\r\n\r\n");
  EXPECT_EQ(door.cursor_row, 23);
  EXPECT_EQ(door.cursor_col, 1);

  // The row is still 23 from the first half, so only last_input accounts for the missing extra
  // line end.
  world.line.sent.clear();
  door.last_input = "\r";
  NewLines(1);
  EXPECT_EQ(world.line.sent, "\r\n");
}

TEST_F(NewLinesTest, TheLocalWindowScrollsOnRow23Only) {
  // Written straight to the console, since WriteText clamps rows to 23 and could not reach row 24.
  platform::console().WriteAt(24, 1, "status", 0, 7);
  WriteText("top", {.row = 1, .col = 1});
  WriteText("bottom", {.row = 23, .col = 1});
  NewLines(1);
  EXPECT_EQ(fake::ScreenRow(22).substr(0, 6), "bottom");
  EXPECT_EQ(fake::ScreenRow(23), std::string(80, ' '));
  EXPECT_EQ(fake::ScreenRow(24).substr(0, 6), "status");
}

TEST_F(NewLinesTest, LocalSessionSendsNothing) {
  door.local_mode = 1;
  world.line.Close();
  // Row 23 is where a remote caller could get an extra line end, so this covers that path too.
  door.cursor_row = 23;
  NewLines(1);
  EXPECT_EQ(world.line.sent, "");
}

}  // namespace
