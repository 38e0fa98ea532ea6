// The door's own time: the time of day when the door started carried on by
// the monotonic clock, so that minutes counted in the door keep step with
// the time of day but never jump with a clock change.
#pragma once

#include <cstdint>

namespace hingework {

// Records now as the door's start (start_minute and the references).
void MarkDoorStart();

// Seconds since the midnight that began the door's first day, as the door
// counts them: past 86399 once the day has turned.
int64_t DoorSecondOfDay();

}  // namespace hingework
