// Time: the local time of day and date, and the monotonic clock from which
// every interval and the 18.2 Hz PC timer tick are taken, so that midnight and
// clock changes neither end nor stretch a session. Waiting happens here and
// never spins: the real clock blocks in poll until something is due, the fake
// one jumps there.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace platform {

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct CalendarDate {
  int year = 1980;
  int month = 1;
  int day = 1;
};

// What a wait may end early for, besides a signal.
enum WaitSource : unsigned {
  kWaitNothing = 0,
  kWaitLine = 1,
  kWaitKeyboard = 2,
};

constexpr int32_t kSecondsPerDay = 24 * 3600;

// True when second of the day `a` comes before `b`. Deadlines on the time of
// day are never half a day away, so this holds across midnight: 86399 comes
// before 0, and 86400 stands for the 0 after it.
bool SecondBefore(int32_t a, int32_t b);

// When a wait ends by itself: the first of a moment on the monotonic clock
// (intervals) and the start of a second of the time of day (what is due at a
// time of day, such as the status refresh). Either may be unset.
struct WakeTime {
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  int64_t monotonic_ms = kNever;
  // Seconds since midnight; -1 for none.
  int32_t second_of_day = -1;

  // Keeps the earlier of what is set and the moment given.
  void NoLaterThan(int64_t ms) {
    if (ms < monotonic_ms) monotonic_ms = ms;
  }
  void NoLaterThanSecond(int32_t second);
  void NoLaterThan(const WakeTime& other) {
    NoLaterThan(other.monotonic_ms);
    if (other.second_of_day >= 0) NoLaterThanSecond(other.second_of_day);
  }
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
  virtual CalendarDate Today() = 0;
  virtual int64_t MonotonicMs() = 0;
  // Milliseconds until the time of day reaches its next whole second (1-1000).
  virtual int64_t MsToNextSecond() = 0;
  // Blocks until the wake time, a byte on the line or a key on the keyboard
  // (as `sources` asks), or a signal. It may return early (once after a
  // signal that was taken elsewhere, or when the time of day is set); callers
  // loop on their own condition.
  virtual void Wait(const WakeTime& wake, unsigned sources) = 0;
  void Wait(int64_t deadline_ms, unsigned sources) { Wait(WakeTime{deadline_ms}, sources); }
};

// "hh:mm:ss", 24-hour, from one reading.
std::string TimeText(const TimeOfDay& t);
// "mm-dd-yyyy".
std::string DateText(const CalendarDate& d);

// The PC timer: 18.2 ticks a second, from the monotonic clock.
inline int64_t TicksFromMs(int64_t ms) { return ms * 182 / 10000; }
// The first millisecond at which the tick count reaches `tick`.
inline int64_t MsFromTicks(int64_t tick) { return (tick * 10000 + 181) / 182; }

}  // namespace platform
