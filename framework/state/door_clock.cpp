// The door's start and its running time of day.
#include "framework/state/door_clock.h"

#include "framework/state/door_state.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace hingework {

void MarkDoorStart() {
  platform::Clock& clock = platform::clock();
  platform::TimeOfDay now = clock.Now();
  door.start_minute = static_cast<int16_t>(now.hour * 60 + now.minute);
  // The clock gives the time left in this second, so 1000 less that is the part gone: 250 left
  // gives 750.
  int32_t ms_into_second = static_cast<int32_t>(1000 - clock.MsToNextSecond());
  door.start_ms_of_day = (now.hour * 3600 + now.minute * 60 + now.second) * 1000 + ms_into_second;
  door.start_monotonic_ms = clock.MonotonicMs();
}

int64_t DoorSecondOfDay() {
  int64_t elapsed_ms = platform::clock().MonotonicMs() - door.start_monotonic_ms;
  // Keeps the count from falling before the start; 20 seconds after a start at 86390 it gives
  // 86410.
  if (elapsed_ms < 0) elapsed_ms = 0;
  return (door.start_ms_of_day + elapsed_ms) / 1000;
}

}  // namespace hingework
