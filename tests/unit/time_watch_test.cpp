// The time watch: inactivity, the time-left floor and the re-initialisation
// of an idle remote line, all on the fake clock.
#include <gtest/gtest.h>

#include <vector>

#include "framework/ending/time_watch.h"
#include "framework/input/line_input.h"
#include "framework/state/door_clock.h"
#include "framework/state/door_state.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

class TimeWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    world.StartRemoteSession();
    door.baud_rate = "38400";
    door.cursor_row = 3;
    door.cursor_col = 1;
  }
  fake::World world;
};

TEST_F(TimeWatch, IdleFor300SecondsIsAllowedAnd301IsNot) {
  int32_t reference = IntervalSeconds() - 300;
  CheckTimeouts(reference);
  EXPECT_EQ(door.keyboard_timeout, 300);

  reference = IntervalSeconds() - 301;
  EXPECT_THROW(CheckTimeouts(reference), platform::ProgramEnd);
  EXPECT_NE(world.line.sent.find("Keyboard timeout after 5.0 minutes . . .\x1b[0m\a"), std::string::npos);
  EXPECT_NE(world.line.sent.find("Thank you for using"), std::string::npos);
}

TEST_F(TimeWatch, AnUnsetReferenceStartsCountingNow) {
  int32_t reference = 0;
  CheckTimeouts(reference);
  EXPECT_EQ(reference, IntervalSeconds());
}

TEST_F(TimeWatch, AnIdleLineEditorEndsAfterTheLimit) {
  // The message comes at the first moment the caller has been idle more
  // than 300 seconds; the session ends after its 3-second wait.
  const int32_t reference = IntervalSeconds();
  int64_t told_at = -1;
  world.line.on_send = [&](std::string_view bytes) {
    if (told_at < 0 && bytes.find("Keyboard timeout") != std::string_view::npos) told_at = world.Now();
  };
  EXPECT_THROW(LineInput({.prompt_fg = 11}), platform::ProgramEnd);
  EXPECT_EQ(told_at, IntervalSecondStartMs(reference + 301));
  EXPECT_EQ(platform::TicksFromMs(world.Now()), platform::TicksFromMs(told_at) + 3 * 18);
}

TEST_F(TimeWatch, InactivityHoldsAcrossMidnightAndClockChanges) {
  world.clock.SetTime(23, 58, 0);
  int64_t start = world.Now();
  world.clock.Advance(100'000);
  world.clock.SetTime(1, 0, 0);  // and then the clock jumps
  EXPECT_THROW(LineInput({.prompt_fg = 11}), platform::ProgramEnd);
  EXPECT_GT(world.Now() - start, 301'000);
}

TEST_F(TimeWatch, TimeLeftFloor) {
  int32_t reference = IntervalSeconds();
  door.minutes_left = 2;
  CheckTimeouts(reference);
  door.minutes_left = 1;
  EXPECT_THROW(CheckTimeouts(reference), platform::ProgramEnd);
  EXPECT_NE(world.line.sent.find("Sorry, but your time has expired!"), std::string::npos);
}

TEST_F(TimeWatch, AnIdleRemoteLineIsReopenedInTheWindows) {
  struct Case {
    int idle;
    bool reopened;
  } cases[] = {{49, false}, {50, true}, {55, true}, {56, false}, {109, false}, {110, true}, {115, true}, {116, false}};
  for (const Case& c : cases) {
    int opens = world.line.opens;
    int32_t reference = IntervalSeconds() - c.idle;
    CheckTimeouts(reference);
    EXPECT_EQ(world.line.opens - opens, c.reopened ? 1 : 0) << c.idle;
    EXPECT_TRUE(world.line.IsOpen());
  }
}

TEST_F(TimeWatch, TheCarrierWatchIsReArmedAfterTheReopen) {
  int32_t reference = IntervalSeconds() - 50;
  int64_t before = world.Now();
  CheckTimeouts(reference);
  EXPECT_GE(world.Now() - before, 1900);  // two seconds between close and open
  EXPECT_EQ(door.local_mode, 0);
  world.line.HangUpAt(world.Now());
  world.line.Send("x");
  EXPECT_TRUE(world.line.NoticePending());
}

TEST_F(TimeWatch, ACallerGoneAfterTheReopenEndsThroughCarrierLost) {
  world.line.HangUpAt(world.In(500));
  int32_t reference = IntervalSeconds() - 52;
  EXPECT_THROW(CheckTimeouts(reference), platform::ProgramEnd);
  EXPECT_NE(fake::ScreenRow(10).find("Carrier lost ..."), std::string::npos);
}

TEST_F(TimeWatch, TheInheritedLineMustAnswerWhenReopened) {
  door.use_fossil = 1;
  world.line.presence_answer = 0;
  int32_t reference = IntervalSeconds() - 50;
  EXPECT_THROW(CheckTimeouts(reference), platform::ProgramEnd);
  EXPECT_NE(world.line.sent.find("Fossil driver not initialized!"), std::string::npos);
}

TEST_F(TimeWatch, ALocalSessionIsNeverReopened) {
  door.local_mode = 1;
  door.baud_rate = "LOCAL";
  for (int idle : {50, 110, 200}) {
    int32_t reference = IntervalSeconds() - idle;
    CheckTimeouts(reference);
  }
  EXPECT_EQ(world.line.opens, 1);
}

TEST_F(TimeWatch, KnowsWhenItIsNextDue) {
  // A pass every second meets a window at its first second and every second
  // one after (each reopening takes two): 50, 52, 54, 110, 112, 114. Such a
  // pass is due at once; the next one half a second into its second; past
  // the windows, the limit is due as idle time 301 begins.
  const int64_t now = world.Now();
  constexpr int32_t kNow = -1;
  struct Case {
    const char* name;
    int idle;
    int32_t idle_second;  // kNow: due at once
    int64_t plus_ms;
    bool local = false;
    int16_t keyboard_timeout = 0;
  } cases[] = {
      {"active", 0, 50, 500},
      {"before the first window", 49, 50, 500},
      {"its first second", 50, kNow, 0},
      {"between its seconds", 51, 52, 500},
      {"its next second", 52, kNow, 0},
      {"its last second with a pass", 54, kNow, 0},
      {"after it", 55, 110, 500},
      {"the second window", 114, kNow, 0},
      {"after the windows", 115, 301, 0},
      {"a local session is never reopened", 0, 301, 0, true},
      {"a longer limit", 200, 601, 0, false, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    door.local_mode = c.local ? 1 : 0;
    door.baud_rate = c.local ? "LOCAL" : "38400";
    door.keyboard_timeout = c.keyboard_timeout;
    const int32_t reference = IntervalSeconds() - c.idle;
    const platform::WakeTime due = TimeoutsDue(reference);
    const int64_t want = c.idle_second == kNow ? now : IntervalSecondStartMs(reference + c.idle_second) + c.plus_ms;
    EXPECT_EQ(due.monotonic_ms, want);
    EXPECT_EQ(due.second_of_day, -1);
  }

  // The floor, reached by a refresh, is seen at the next second of the day,
  // as a pass every second would see it.
  door.minutes_left = 1;
  EXPECT_EQ(TimeoutsDue(IntervalSeconds()).second_of_day, ClockSeconds() + 1);
}

TEST_F(TimeWatch, AnIdleEditorReopensTheLineInTheSecondsAPassEverySecondDoes) {
  std::vector<int64_t> closed_at;
  const int64_t start = world.Now();
  world.line.on_close = [&] { closed_at.push_back((world.Now() - start) / 1000); };
  world.line.CallerSends(world.In(130'000), "\r");
  LineInput({.prompt_fg = 11});
  EXPECT_EQ(closed_at, (std::vector<int64_t>{50, 52, 54, 110, 112, 114}));
  // Wake-ups only for what is due: four refreshes (10:00:30 to 10:02:00),
  // the entry and three reopenings of each window, and the Enter.
  EXPECT_EQ(world.clock.sleeps, 4 + 2 * 4 + 1);
}

TEST_F(TimeWatch, AKeyDuringAWindowStopsTheReopening) {
  // The editor reopens the line at 50 seconds; the key that arrived during
  // the reopening is read in the same pass and ends the reopening until
  // 50 seconds after it.
  world.line.CallerSends(world.In(51'500), "a");
  world.line.CallerSends(world.In(95'000), "\r");
  LineInput({.prompt_fg = 11});
  EXPECT_EQ(world.line.opens, 2);
  EXPECT_EQ(door.last_input, "a");
}

}  // namespace
