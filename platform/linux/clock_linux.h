// The real clock: the local time of day from the system clock, intervals from
// the monotonic clock, and a wait that blocks in poll on the line, the
// keyboard, the signal wake-up and a timer on the time of day, so an idle
// node costs no CPU and wakes only when something is due.
#pragma once

#include <time.h>

#include <cstdint>

#include "platform/clock.h"

namespace platform {

class SystemClock : public Clock {
 public:
  SystemClock();
  ~SystemClock() override;
  SystemClock(const SystemClock&) = delete;
  SystemClock& operator=(const SystemClock&) = delete;

  TimeOfDay Now() override;
  CalendarDate Today() override;
  int64_t MonotonicMs() override;
  int64_t MsToNextSecond() override;
  using Clock::Wait;
  void Wait(const WakeTime& wake, unsigned sources) override;

 private:
  // A timer on the time of day that fires at the second asked for even when
  // the clock is set meanwhile, and wakes the wait when it is set; -1 when
  // the system gives none (the wait then converts to the monotonic clock).
  int day_timer_ = -1;
  // The second since the epoch it is armed for; -1 when it must be armed
  // anew. Arming it only when that changes keeps it off the path of a key.
  int64_t day_timer_at_ = -1;
  // The same on the monotonic clock, for the wait's deadline; false when it
  // cannot be armed (the wait then times its poll).
  bool ArmDeadline(int64_t monotonic_ms);
  int deadline_timer_ = -1;
  int64_t deadline_at_ms_ = -1;
  // The local time of one second, worked out once: a key's pass asks for it
  // several times, and the time zone's rules cost more than the rest of it.
  const tm& LocalAt(time_t seconds);
  time_t local_second_ = -1;
  tm local_{};
};

}  // namespace platform
