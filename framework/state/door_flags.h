// The door state's -1 flags, read by name: each is on exactly when it is -1
// (a 1 in ansi_mode is not ANSI). No code outside this file compares a flag
// with -1 by hand. The session's bool modes are read by name here too.
#pragma once

#include <cstdint>

#include "framework/state/door_state.h"

namespace hingework {

inline constexpr int16_t kFlagOn = -1;  // how the -1 flags store true

inline bool AnsiOn() { return door.ansi_mode == kFlagOn; }
inline bool ColourOn() { return door.colour_mode == kFlagOn; }
inline bool LocalDisplayOn() { return door.local_display == kFlagOn; }

inline bool RemotePresent() { return !door.local_mode; }
// No line at all: what start-up decided from the rate "LOCAL".
inline bool NoLine() { return door.local_mode; }
inline bool UsesFossil() { return door.use_fossil; }
inline bool ChatActive() { return door.chat_active; }
inline bool HelpBarShown() { return door.help_bar_shown; }

// A -1 flag's value for on or off.
inline int16_t FlagValue(bool on) { return on ? kFlagOn : 0; }

}  // namespace hingework
