// Time: the local time of day and date, and the monotonic clock from which
// every interval and the 18.2 Hz PC timer tick are taken, so that midnight and
// clock changes neither end nor stretch a session. Waiting happens here and
// never spins: the real clock blocks in poll, the fake one jumps.
#pragma once

#include <cstdint>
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

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
  virtual CalendarDate Today() = 0;
  virtual int64_t MonotonicMs() = 0;
  // Milliseconds until the time of day reaches its next whole second (1-1000).
  virtual int64_t MsToNextSecond() = 0;
  // Blocks until the monotonic clock reaches deadline_ms, a byte waits on the
  // line or a key on the keyboard (as `sources` asks), or a signal arrives.
  // It may return early; callers loop on their own condition.
  virtual void Wait(int64_t deadline_ms, unsigned sources) = 0;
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
