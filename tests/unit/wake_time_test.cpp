// When a wait ends by itself: seconds of the day compared across midnight,
// the earlier of two wake times, the fake clock's jump to what is due, and
// the fake's guard against a door that waits on and on without time passing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/clock.h"
#include "tests/support/fake_platform.h"

namespace {

using platform::WakeTime;

TEST(SecondBefore, HoldsAcrossMidnight) {
  struct Case {
    int32_t a;
    int32_t b;
    bool before;
  } cases[] = {
      {10, 11, true},       {11, 10, false},   {10, 10, false},   {86399, 0, true},   {0, 86399, false},
      {86399, 86400, true}, {0, 86400, false}, {86370, 30, true}, {30, 86370, false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SecondBefore(c.a, c.b), c.before) << c.a << " " << c.b;
}

TEST(WakeTimeTest, KeepsTheEarlierOfEach) {
  WakeTime wake;
  EXPECT_EQ(wake.monotonic_ms, WakeTime::kNever);
  EXPECT_EQ(wake.second_of_day, -1);
  wake.NoLaterThan(5000);
  wake.NoLaterThan(7000);
  wake.NoLaterThanSecond(86390);
  wake.NoLaterThanSecond(86400);  // after midnight: later
  EXPECT_EQ(wake.monotonic_ms, 5000);
  EXPECT_EQ(wake.second_of_day, 86390);
  wake.NoLaterThan(WakeTime{3000, 86385});
  EXPECT_EQ(wake.monotonic_ms, 3000);
  EXPECT_EQ(wake.second_of_day, 86385);
  wake.NoLaterThan(WakeTime{});  // unset: changes nothing
  EXPECT_EQ(wake.monotonic_ms, 3000);
  EXPECT_EQ(wake.second_of_day, 86385);
}

TEST(FakeClockWait, JumpsToTheFirstOfWhatIsDue) {
  fake::World world;
  struct Case {
    const char* name;
    int hour, minute, second, ms;  // the time of day at the wait
    int64_t monotonic_in_ms;       // -1 for none
    int32_t second_of_day;         // -1 for none
    int64_t elapsed_ms;
  } cases[] = {
      {"the monotonic deadline", 10, 0, 0, 0, 1500, 36010, 1500},
      {"the second of the day", 10, 0, 0, 250, 60'000, 36002, 1750},
      {"across midnight", 23, 59, 59, 400, 60'000, 86400, 600},
      {"a second under way is due", 10, 0, 2, 500, 60'000, 36002, 0},
      {"a second past is due", 10, 0, 2, 500, 60'000, 35990, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.clock.SetTime(c.hour, c.minute, c.second, c.ms);
    const int64_t start = world.Now();
    world.clock.Wait({c.monotonic_in_ms < 0 ? WakeTime::kNever : start + c.monotonic_in_ms, c.second_of_day},
                     platform::kWaitNothing);
    EXPECT_EQ(world.Now() - start, c.elapsed_ms);
  }
}

TEST(FakeClockWait, ADoorThatWaitsOnADeadlinePastFailsAtOnce) {
  {
    // No fake time passes in such a loop: only the count of waits stops it.
    fake::World world;
    const int64_t past = world.Now() - 1;
    EXPECT_THROW(
        {
          for (;;) world.clock.Wait(past, platform::kWaitLine | platform::kWaitKeyboard);
        },
        std::runtime_error);
    EXPECT_EQ(world.clock.waits, world.clock.max_waits + 1);
  }
  fake::World world;
  EXPECT_THROW(world.clock.Wait(WakeTime{}, platform::kWaitNothing), std::runtime_error) << "nothing would wake it";
}

}  // namespace
