// The line editor on the fake platform: editing, wrap, length rules, the
// time limit, the status refresh and the merged caller and sysop input.
#include <gtest/gtest.h>

#include "framework/input/line_input.h"
#include "framework/state/door_clock.h"
#include "framework/state/door_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

class LineInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.StartRemoteSession(10, 0, 1);
    door.cursor_row = 5;
    door.cursor_col = 1;
  }
  // The caller types each character `gap` ms after the previous one.
  void CallerTypes(const std::string& text, int64_t gap = 100) {
    int64_t at = world.Now();
    for (char c : text) world.line.CallerSends(at += gap, std::string(1, c));
  }
  Answer Input(int max_length = 0, int32_t limit = 0, bool auto_enter = true, bool echo = true) {
    return LineInput(
        {.max_length = max_length, .auto_enter = auto_enter, .time_limit = limit, .echo = echo, .prompt_fg = 11});
  }
  fake::World world;
};

TEST_F(LineInputTest, EnterOnAnEmptyLineGivesTheEmptyText) {
  CallerTypes("\r");
  Input();
  EXPECT_EQ(door.last_input, "");
  EXPECT_EQ(door.cursor_row, 6);
}

TEST_F(LineInputTest, TypedTextIsEchoedToBothScreens) {
  CallerTypes("ab\r");
  Input();
  EXPECT_EQ(door.last_input, "ab");
  EXPECT_NE(world.line.sent.find("a\x1b[0m"), std::string::npos);
  EXPECT_EQ(fake::ScreenRow(5).substr(0, 2), "ab");
}

TEST_F(LineInputTest, OneKeyAnswer) {
  CallerTypes("yz");
  Input(1, 0, true);
  EXPECT_EQ(door.last_input, "y");
  EXPECT_EQ(door.cursor_row, 6);  // the new line after it
  world.clock.Advance(1000);
  EXPECT_EQ(world.line.ReceiveByte(), 'z');  // left for the next input
}

TEST_F(LineInputTest, AtTheLimitWithoutAutoEnterKeysOnlyRingTheBell) {
  CallerTypes("abc\bd\r");
  Input(2, 0, false);
  EXPECT_EQ(door.last_input, "ad");
  EXPECT_NE(world.line.sent.find("\a"), std::string::npos);
}

TEST_F(LineInputTest, TheTimeLimitCountsFromTheCallDespiteTyping) {
  CallerTypes(std::string(30, 'x'), 500);
  const Answer answer = Input(0, 10);
  EXPECT_TRUE(answer.timed_out);
  EXPECT_EQ(answer.text, "");
  EXPECT_EQ(door.last_input, "-1");
}

TEST_F(LineInputTest, ACallerWhoTypesMinusOneHasAnswered) {
  CallerTypes("-1\r");
  const Answer answer = Input(0, 10);
  EXPECT_FALSE(answer.timed_out);
  EXPECT_EQ(answer.text, "-1");
}

TEST_F(LineInputTest, ControlAndHighCharactersAreIgnoredAndCursorKeysBecomeText) {
  CallerTypes("\x01\x80\xff\x1b[A\r");
  Input();
  EXPECT_EQ(door.last_input, "[A");
}

TEST_F(LineInputTest, DeleteActsAsBackspaceFromBothSides) {
  CallerTypes("abc\x7f\r");
  Input();
  EXPECT_EQ(door.last_input, "ab");
  EXPECT_NE(world.line.sent.find("\b \b"), std::string::npos);

  world.keyboard.Press(world.In(100), "x");
  world.keyboard.Press(world.In(200), "\x08");
  world.keyboard.Press(world.In(300), "y");
  world.keyboard.Press(world.In(400), "\r");
  Input();
  EXPECT_EQ(door.last_input, "y");
}

TEST_F(LineInputTest, ThroughTheInheritedLineACallerCannotTypeAStar) {
  door.use_fossil = 1;
  CallerTypes("2*3\r");
  Input();
  EXPECT_EQ(door.last_input, "23");
}

TEST_F(LineInputTest, WhenBothSidesTypeInOnePassTheCallersByteIsKept) {
  world.keyboard.Press(world.In(100), "x");
  world.line.CallerSends(world.In(100), "y");
  world.keyboard.Press(world.In(200), "\r");
  Input();
  EXPECT_EQ(door.last_input, "xy");
}

TEST_F(LineInputTest, TheCallersByteSurvivesWhenTheSysopsKeyEndsTheInput) {
  world.keyboard.Press(world.In(100), "\r");
  world.line.CallerSends(world.In(100), "7");
  Input();
  EXPECT_EQ(door.last_input, "");
  EXPECT_EQ(world.line.ReceiveByte(), '7');
}

TEST_F(LineInputTest, LongInputWrapsAtTheLastSpace) {
  std::string typed = std::string(74, 'a') + " wrapping\r";
  CallerTypes(typed);
  Input();
  EXPECT_EQ(door.last_input, std::string(74, 'a') + " wrapping");
  EXPECT_EQ(fake::ScreenRow(5), std::string(74, 'a') + std::string(6, ' '));
  EXPECT_EQ(fake::ScreenRow(6).substr(0, 9), "wrapping ");
  EXPECT_EQ(door.cursor_row, 7);
}

TEST_F(LineInputTest, ALineWithoutSpacesIsNeverBroken) {
  CallerTypes(std::string(90, 'b') + "\r");
  Input();
  EXPECT_EQ(door.last_input, std::string(90, 'b'));
}

TEST_F(LineInputTest, BackspaceAfterAWrapAtATypedSpaceTakesTwoSteps) {
  // The space typed in column 80 wraps; the new line is empty.
  // One backspace then returns to the end of the line above without
  // deleting anything; the next one deletes the space.
  std::string line(79, 'c');
  CallerTypes(line + " \b\b\r");
  Input();
  EXPECT_EQ(door.last_input, line);
}

// Text for 30 screen lines wraps 20 times; past that the editor goes on as
// on a line without blanks. Each wrap ends its erasing echo with a line end,
// and so does the Enter.
TEST_F(LineInputTest, NeverMoreThanTwentyWrappedLines) {
  std::string words;
  for (int i = 0; i < 30 * 10; ++i) words += "word123 ";
  CallerTypes(words + "\r", 10);
  Input();
  EXPECT_EQ(door.last_input, words);
  EXPECT_GE(door.cursor_row, 1);
  EXPECT_LE(door.cursor_row, 23);
  size_t line_ends_after_an_echo = 0;
  for (size_t at = world.line.sent.find("\x1b[0m\r\n"); at != std::string::npos;
       at = world.line.sent.find("\x1b[0m\r\n", at + 1)) {
    ++line_ends_after_an_echo;
  }
  EXPECT_EQ(line_ends_after_an_echo, 20u + 1u);
}

// A key costs the same however long the answer: typing, wrapping and
// erasing never search the whole answer for a blank.
TEST_F(LineInputTest, AKeyCostsTheSameWhateverCameBefore) {
  const uint64_t before = BlankSearchSteps();
  CallerTypes(std::string(20000, 'x') + "\r", 1);
  Input();
  EXPECT_EQ(door.last_input.size(), 20000u);
  EXPECT_EQ(BlankSearchSteps(), before);

  // Erasing a blank looks back only as far as the blank before it; taking a
  // wrapped line back looks at that line alone.
  std::string typed;
  for (int i = 0; i < 40; ++i) typed += "abcdefghi ";
  const uint64_t start = BlankSearchSteps();
  CallerTypes(typed + "\b\b\b\b\b\b\b\b\b\b\b\r", 1);
  Input();
  EXPECT_EQ(door.last_input, typed.substr(0, typed.size() - 11));
  EXPECT_LE(BlankSearchSteps() - start, 2u * 80u);
}

TEST_F(LineInputTest, TheStatusRefreshRunsOncePerThirtySecondSecond) {
  door.minutes_left = 500;  // a figure only a refresh replaces
  // 10:00:01 now: a caller's key at 10:00:29.9 still sees no refresh.
  world.line.CallerSends(world.In(28900), "\r");
  Input();
  EXPECT_EQ(door.minutes_left, 500);

  // A refresh at 10:00:30, then keys in the same second see no second one.
  world.line.CallerSends(world.In(600), "a");
  world.line.on_send = [](std::string_view bytes) {
    if (bytes.find('a') != std::string_view::npos) door.minutes_left = 500;
  };
  world.line.CallerSends(world.In(900), "\r");
  Input();
  EXPECT_EQ(door.minutes_left, 500);
  world.line.on_send = nullptr;

  world.line.CallerSends(world.In(30000), "\r");
  Input();
  EXPECT_EQ(door.minutes_left, 59);  // refreshed at 10:01:00
}

TEST_F(LineInputTest, AnIdleEditorWaitsInsteadOfSpinning) {
  world.line.CallerSends(world.In(20'000), "\r");
  Input();
  EXPECT_LE(world.clock.waits, 25);  // about one wake-up a second
}

TEST_F(LineInputTest, AnIdleEditorActsInTheSecondsAPassEverySecondDoes) {
  // The menu's limit of 160 seconds: "-1" as the 161st second begins.
  int64_t start = world.Now();
  Input(0, 160);
  EXPECT_EQ(door.last_input, "-1");
  EXPECT_EQ(world.Now() - start, 161'000);

  // The time left runs out at the refresh of 10:03:00 and ends the session
  // at the next second.
  door.minutes_left_at_start = 3;
  door.minutes_left = 3;
  start = world.Now();
  EXPECT_THROW(Input(), platform::ProgramEnd);
  EXPECT_NE(world.line.sent.find("Sorry, but your time has expired!"), std::string::npos);
  EXPECT_EQ(platform::TimeText(world.clock.Now()), "10:03:01");
}

TEST_F(LineInputTest, CarrierLossEndsTheSession) {
  world.line.HangUpAt(world.In(2000));
  EXPECT_THROW(Input(), platform::ProgramEnd);
  EXPECT_NE(fake::ScreenRow(10).find("Carrier lost ..."), std::string::npos);
  EXPECT_EQ(world.line.closes, 1);
}

TEST_F(LineInputTest, AModemsCarrierIsLookedAtOnceASecond) {
  // Its drop wakes no wait: the editor comes back to look, as a pass every
  // second did, instead of sleeping to the refresh at 10:00:30.
  world.line.carrier_watch_ms = 1000;
  world.line.hang_up_wakes = false;
  world.line.HangUpAt(world.In(5500));
  const int64_t start = world.Now();
  EXPECT_THROW(Input(), platform::ProgramEnd);
  EXPECT_NE(fake::ScreenRow(10).find("Carrier lost ..."), std::string::npos);
  EXPECT_LE(world.Now() - start, 6500);
}

TEST_F(LineInputTest, LocalKeysWorkInALocalSession) {
  door.local_mode = 1;
  world.line.Close();
  world.keyboard.Press(world.In(100), "o");
  world.keyboard.Press(world.In(200), "k");
  world.keyboard.Press(world.In(300), "\r");
  Input();
  EXPECT_EQ(door.last_input, "ok");
  EXPECT_EQ(world.line.sent, "");
}

TEST(KeyCodeTest, OneAndTwoByteKeys) {
  EXPECT_EQ(KeyCode(""), 0);
  EXPECT_EQ(KeyCode("A"), 65);
  EXPECT_EQ(KeyCode("\xe9"), 0xE9);
  EXPECT_EQ(KeyCode(platform::ExtendedKey(platform::scan::kUp)), 0x4800);
  EXPECT_EQ(KeyCode(platform::ExtendedKey(platform::scan::kF10)), 0x4400);
}

}  // namespace
