// The real clock: the local time of day from the system clock, intervals from
// the monotonic clock, and a wait that blocks in poll on the line, the
// keyboard and the signal wake-up, so an idle node costs no CPU.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace platform {

class SystemClock : public Clock {
 public:
  TimeOfDay Now() override;
  CalendarDate Today() override;
  int64_t MonotonicMs() override;
  int64_t MsToNextSecond() override;
  void Wait(int64_t deadline_ms, unsigned sources) override;
};

}  // namespace platform
