// The door authors' screen control: after ANSI from memory, a cursor move or
// a clear to the end of the line, the next Write lands where the caller's
// screen (its bytes rendered on an 80 x 25 terminal of its own) has the
// cursor, and the sysop's console shows the same.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/state/door_state.h"
#include "hingework/hingework.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

// What the caller's terminal shows after the bytes sent to it.
struct CallerScreen {
  explicit CallerScreen(const std::string& bytes) {
    screen.SetWindow(1, platform::kScreenRows);
    screen.Write(bytes);
  }
  char At(int row, int col) const { return static_cast<char>(platform::CellChar(screen.Cell(row, col))); }
  platform::Console screen;
};

char ConsoleAt(int row, int col) { return static_cast<char>(platform::CellChar(platform::console().Cell(row, col))); }

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    world.StartRemoteSession();
    Clear();
  }
  fake::World world;
};

TEST_F(Screen, TheNextWriteLandsWhereTheCallersScreenHasItsCursor) {
  struct Case {
    const char* what;
    std::function<void()> act;
    int row, col;  // where the caller's cursor is then
  };
  const Case cases[] = {
      {"a cursor position in ANSI from memory", [] { ShowAnsi("\x1b[5;40H"); }, 5, 40},
      {"text and line ends from memory", [] { ShowAnsi("\x1b[1;31mone\r\ntwo\r\nthree"); }, 3, 6},
      {"a move up and right from memory", [] { ShowAnsi("\x1b[10;10H\x1b[2A\x1b[5C"); }, 8, 15},
      {"a cursor move", [] { MoveCursor(7, 12); }, 7, 12},
      {"a move of the column alone", [] { Write("abc", {.row = 3, .col = 1}), MoveCursor(0, 30); }, 3, 30},
      {"a move off the screen", [] { MoveCursor(-3, 99); }, 1, 80},
      {"a clear to the end of the line",
       [] { Write("abcdef", {.row = 9, .col = 20}), MoveCursor(9, 22), ClearToEndOfLine(); }, 9, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    world.line.sent.clear();
    c.act();
    const CallerScreen before(world.line.sent);
    EXPECT_EQ(before.screen.CursorRow(), c.row);
    EXPECT_EQ(before.screen.CursorCol(), c.col);
    Write("X");
    const CallerScreen after(world.line.sent);
    EXPECT_EQ(after.At(c.row, c.col), 'X');
    EXPECT_EQ(ConsoleAt(c.row, c.col), 'X');
  }
}

TEST_F(Screen, ClearToEndOfLineClearsFromTheCursorOnBothScreens) {
  Write(std::string(80, '#'), {.row = 4, .col = 1});
  MoveCursor(4, 10);
  ClearToEndOfLine();
  const CallerScreen caller(world.line.sent);
  for (int col = 1; col <= 80; ++col) {
    const char expected = col < 10 ? '#' : ' ';
    EXPECT_EQ(caller.At(4, col), expected) << col;
    EXPECT_EQ(ConsoleAt(4, col), expected) << col;
  }

  // A caller without ANSI gets no escape sequence.
  door.ansi_mode = false;
  world.line.sent.clear();
  ClearToEndOfLine();
  EXPECT_EQ(world.line.sent, "");
}

TEST_F(Screen, TheColoursByNameAreThePcPalette) {
  Write("y", {.fg = kYellow, .bg = kBlue, .row = 2, .col = 1});
  Write("g", {.fg = kLightGrey, .bg = kRed, .row = 2, .col = 2});
  Write("w", {.fg = kWhite, .bg = kCyan, .row = 2, .col = 3});
  Write("d", {.fg = kDarkGrey, .bg = kBlack, .row = 2, .col = 4});
  const CallerScreen caller(world.line.sent);
  EXPECT_EQ(platform::CellAttr(caller.screen.Cell(2, 1)), 0x1E);
  EXPECT_EQ(platform::CellAttr(caller.screen.Cell(2, 2)), 0x47);
  EXPECT_EQ(platform::CellAttr(caller.screen.Cell(2, 3)), 0x3F);
  EXPECT_EQ(platform::CellAttr(caller.screen.Cell(2, 4)), 0x08);
}

}  // namespace
