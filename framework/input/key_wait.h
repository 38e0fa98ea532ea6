// Waiting for the caller or the sysop: what every input runs while it waits
// (the notices, the inactivity and time limits, the status lines' refresh,
// the carrier), and the wait for one key that doors ask for by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/named_keys.h"

namespace hingework {

// One input's waiting, pass by pass.
class InputWait {
 public:
  // Before each look at the keys: acts on the notices and the limits,
  // refreshes the status lines in every second that is a multiple of 30,
  // and ends the session when the caller's carrier is gone.
  void Tend();
  // Sleeps until a byte, a key, a signal, what Tend has next to do, or the
  // monotonic `until_ms`.
  void Sleep(int64_t until_ms = platform::WakeTime::kNever);

 private:
  int32_t refreshed_ = -1;  // the second the refresh last ran in
};

// Waits for one key from the caller or the sysop, at most `time_limit_ms`
// (0: no limit); nothing once the limit is reached. The sysop's keys that
// SysopClaims go to SysopKey instead, whether or not a caller is on.
std::optional<platform::KeyPress> WaitForKey(int64_t time_limit_ms);

// Waits for a character of `keys`, in either case, and gives it as `keys`
// has it; Enter gives `default_key` unless that is 0. Other keys are passed
// over. 0 once `time_limit_ms` (0: none) has passed since the call.
char ChooseKey(std::string_view keys, char default_key, int64_t time_limit_ms);

}  // namespace hingework
