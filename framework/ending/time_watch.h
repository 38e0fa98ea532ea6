// The time watch the line editor runs on every pass: the inactivity limit,
// the time-left floor, and the re-initialisation of an idle remote line, and
// when it next has something to do.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace hingework {

// The time of day in seconds since midnight (0-86399), from one reading.
int32_t ClockSeconds();

// Seconds on the monotonic clock: every interval (idle time, input time
// limits) is a difference of two of these, so that midnight and clock
// changes neither end nor stretch a session.
int32_t IntervalSeconds();
// The monotonic ms at which IntervalSeconds() reaches `second`.
int64_t IntervalSecondStartMs(int32_t second);

// Ends the session when the caller has been idle too long or has less than
// two minutes left; re-initialises an idle remote line at 50-55 and 110-115
// seconds. `reference` is last_activity_seconds.
void CheckTimeouts(int32_t& reference);

// When CheckTimeouts, given the same reference and no key, next acts: in the
// same second as a pass made every second would see it.
platform::WakeTime TimeoutsDue(int32_t reference);

}  // namespace hingework
