// Screen control: clearing both screens, clear to end of line, attributes,
// the banner, the local backspace and the waits.
#include <gtest/gtest.h>

#include "framework/output/clear_to_eol.h"
#include "framework/output/screen_control.h"
#include "framework/output/screen_save.h"
#include "framework/output/text_writer.h"
#include "framework/state/door_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

// Checks screen control on both sides at once: the exact bytes the remote caller is sent, the
// cells and cursor of the sysop's console, and the cursor position kept in door. Each fixture test
// starts in a remote session with that position at row 5, column 9, so a call that must leave it
// alone can be told from one that moves it. The waits run on the simulated clock, which lets them
// be checked to the millisecond.
const std::string E = "\x1b";

class ScreenControl : public ::testing::Test {
 protected:
  void SetUp() override {
    world.StartRemoteSession();
    door.cursor_row = 5;
    door.cursor_col = 9;
  }
  fake::World world;
};

// A background past 7 wraps round modulo 8: 12 becomes 4, PC red, which ANSI numbers 41, and 40
// becomes 0, black.
TEST_F(ScreenControl, ClearScreenFoldsTheBackground) {
  ClearScreen(12);
  EXPECT_EQ(world.line.sent, E + "[1;37;41m" + E + "[2J");
  world.line.sent.clear();
  ClearScreen(40);
  EXPECT_EQ(world.line.sent, E + "[1;37;40m" + E + "[2J");
  EXPECT_EQ(door.cursor_row, 1);
  EXPECT_EQ(door.cursor_col, 1);
}

TEST_F(ScreenControl, ClearScreenWithoutAnsiSendsOneFormFeed) {
  door.ansi_mode = false;
  ClearScreen(4);
  EXPECT_EQ(world.line.sent, "\f");
}

TEST_F(ScreenControl, ClearScreenClearsTheLocalScreenAndRedrawsTheStatusLines) {
  WriteText("junk", {.row = 3, .col = 3});
  door.node_number = 4;
  ClearScreen(1);
  platform::Console& console = platform::console();
  EXPECT_EQ(fake::ScreenRow(3), std::string(80, ' '));
  // The upper four bits are the background, so the blanks must also carry the colour asked for.
  EXPECT_EQ(platform::CellAttr(console.Cell(3, 3)) >> 4, 1);
  EXPECT_EQ(fake::ScreenRow(24).substr(0, 2), "4 ");
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorCol(), 1);
}

// Each call is one step past an edge: the text area is rows 1 to 23 and columns up to 80, with the
// status lines below it.
TEST_F(ScreenControl, ClearToEndOfLineOutsideTheTextAreaDoesNothing) {
  ClearToEndOfLine(24, 1, 0);
  ClearToEndOfLine(0, 1, 0);
  ClearToEndOfLine(5, 81, 0);
  EXPECT_EQ(world.line.sent, "");
  EXPECT_EQ(door.cursor_row, 5);
  EXPECT_EQ(door.cursor_col, 9);
}

TEST_F(ScreenControl, ClearToEndOfLineOnBothScreens) {
  // Column 80 is left unwritten: a full bottom row could wrap and scroll "above" off row 22.
  WriteText(std::string(79, '#'), {.row = 23, .col = 1});
  WriteText("above", {.row = 22, .col = 1});
  world.line.sent.clear();
  ClearToEndOfLine(23, 11, 0);
  const std::string position = E + "[23;11f" + E + "[0;30;40m" + E + "[0m";
  // The position goes out twice because the erase needs its own colours; afterwards cursor and
  // attribute are as if only the move had been made.
  EXPECT_EQ(world.line.sent, position + E + "[1;37;40m" + E + "[0K" + position);
  EXPECT_EQ(fake::ScreenRow(23), std::string(10, '#') + std::string(70, ' '));
  EXPECT_EQ(platform::CellAttr(platform::console().Cell(23, 11)), 0x0F);
  // The local window must not scroll: the sysop's copy stays the caller's.
  EXPECT_EQ(fake::ScreenRow(22).substr(0, 5), "above");
  EXPECT_EQ(door.cursor_row, 23);
  EXPECT_EQ(door.cursor_col, 11);
}

TEST_F(ScreenControl, ClearToEndOfLineInALocalSessionKeepsTheTrackedCursor) {
  door.local_mode = 1;
  ClearToEndOfLine(23, 1, 0);
  EXPECT_EQ(door.cursor_row, 5);
  EXPECT_EQ(door.cursor_col, 9);
  // The console cursor is on the tracked row as well, not on row 23, which was cleared.
  EXPECT_EQ(platform::console().CursorRow(), 5);
}

TEST(Attributes, RoundTrips) {
  // Blink comes from 16 in the foreground or 8 in the background: 31, 4 gives 128 + 64 + 15 = 207,
  // and 7, 9 gives 128 + 16 + 7 = 151.
  EXPECT_EQ(MakeAttribute(31, 4), 207);
  EXPECT_EQ(MakeAttribute(7, 9), 151);
  EXPECT_EQ(MakeAttribute(14, 4), 0x4E);
  int fg = 0, bg = 0;
  SplitAttribute(fg, bg, 207);
  EXPECT_EQ(fg, 31);
  EXPECT_EQ(bg, 4);
  // The trip starts from the attribute because a pair need not come back as given: the split
  // returns blink in the foreground.
  for (int attr = 0; attr < 256; ++attr) {
    SplitAttribute(fg, bg, attr);
    EXPECT_EQ(MakeAttribute(fg, bg), attr);
  }
}

TEST_F(ScreenControl, SaveLocalScreenCopiesTheCells) {
  platform::console().PutCell(25, 80, 'z', 0x1F);
  ScreenImage image{};
  SaveLocalScreen(image, 0, 1);
  // Cells lie row by row from zero, so row 25, column 80 is 24 * 80 + 79 = 1999, the last one.
  EXPECT_EQ(image[1999], platform::MakeCell('z', 0x1F));
}

TEST_F(ScreenControl, ErrorBannerStaysInsideItsArea) {
  DrawBanner("ERROR!", "#", 8, 20, MakeAttribute(31, 4));
  // The extremes start beyond the opposite edges, so the first '#' found sets all four.
  int drawn = 0, top = 99, bottom = 0, left = 99, right = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      uint16_t cell = platform::console().Cell(row, col);
      if (platform::CellChar(cell) != '#') continue;
      ++drawn;
      EXPECT_EQ(platform::CellAttr(cell), 207);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
      left = std::min(left, col);
      right = std::max(right, col);
    }
  }
  EXPECT_GT(drawn, 60);
  EXPECT_GE(top, 8);
  EXPECT_LE(bottom, 15);
  EXPECT_GE(left, 20);
  EXPECT_LE(right, 67);
  // Letters are 8 columns wide, so the sixth starts at 20 + 5 * 8 = 60 and the area ends at 67.
  EXPECT_GE(right, 60);  // six letters wide
}

TEST_F(ScreenControl, BannerFillAndEmptyText) {
  DrawBanner("", "#", 1, 1, 7);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(fake::ScreenRow(row), std::string(80, ' '));
  DrawBanner("I", "", 1, 1, 7);
  bool full_block = false;
  // With an empty fill string the letters are drawn in character 219, the full block.
  for (int col = 1; col <= 8; ++col) full_block |= platform::CellChar(platform::console().Cell(1, col)) == 219;
  EXPECT_TRUE(full_block);
}

TEST_F(ScreenControl, LocalBackspaceFromColumnOneGoesToTheRowAbove) {
  platform::console().PutCursor(5, 1);
  platform::console().PutCell(4, 80, 'x', 7);
  int16_t row = 0, col = 0;
  LocalBackspace(row, col);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 80);
  EXPECT_EQ(platform::CellChar(platform::console().Cell(4, 80)), ' ');

  // The top left corner has nowhere to go back to, so the cursor stays.
  platform::console().PutCursor(1, 1);
  LocalBackspace(row, col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
}

TEST_F(ScreenControl, DelaySecondsCountsEighteenTicksPerSecond) {
  DelaySeconds(0);
  EXPECT_EQ(world.clock.waits, 0);
  // Whatever phase of a tick the wait starts in, two seconds end at the
  // first moment the tick count has moved 36 times.
  for (int phase = 0; phase < 60; phase += 7) {
    // A wait ends just as a tick begins, so from the second pass on this starts the next one
    // exactly phase ms into a tick of about 55 ms.
    world.clock.Advance(phase);
    const int64_t start_tick = platform::TicksFromMs(world.Now());
    DelaySeconds(2);
    EXPECT_EQ(platform::TicksFromMs(world.Now()), start_tick + 36) << phase;
    // One millisecond earlier the count was still a tick short, so the wait is no longer than it
    // must be.
    EXPECT_EQ(platform::TicksFromMs(world.Now() - 1), start_tick + 35) << phase;
  }
}

TEST_F(ScreenControl, DelaySecondsReadsNothing) {
  world.keyboard.Press(world.In(100), "x");
  world.line.CallerSends(world.In(100), "y");
  DelaySeconds(1);
  EXPECT_EQ(world.keyboard.KeysLeft(), 1u);
  EXPECT_TRUE(world.line.ByteWaiting());
}

TEST_F(ScreenControl, ADelayIsNotSatOutOnceTheSessionIsEnding) {
  for (void (*signal)() : {platform::SimulateHangup, platform::SimulateTerminate}) {
    // Without the reset the hangup of the first pass would still be set and the terminate pass
    // would prove nothing.
    platform::ResetSignalFlags();
    signal();
    int64_t start = world.Now();
    DelaySeconds(5);
    EXPECT_EQ(world.Now() - start, 0);
  }
}

TEST_F(ScreenControl, DelayOrKeyEndsOnAKey) {
  world.keyboard.Press(world.In(300), "x");
  int64_t start = world.Now();
  DelaySecondsOrKey(4);
  EXPECT_EQ(world.Now() - start, 300);
  // The key that ends the wait is taken from the keyboard, where DelaySeconds leaves it.
  EXPECT_EQ(world.keyboard.KeysLeft(), 0u);
}

}  // namespace
