// The door state's flags, read the way the Parts test them, by name. Most
// flags store true as -1 and are on exactly when they are -1: a 1 in
// ansi_mode is not ANSI. A few store true as 1 (local_mode, use_fossil,
// chat_active, help_bar_shown); a remote is present exactly when local_mode
// is 0. No code outside this file compares a flag with -1 or 1 by hand.
#pragma once

#include <cstdint>

#include "framework/state/door_state.h"

namespace hingework {

inline constexpr int16_t kFlagOn = -1;  // how the -1 flags store true

inline bool AnsiOn() { return door.ansi_mode == kFlagOn; }
inline bool ColourOn() { return door.colour_mode == kFlagOn; }
inline bool LocalDisplayOn() { return door.local_display == kFlagOn; }

inline bool RemotePresent() { return door.local_mode == 0; }
// No line at all: what start-up decided from the rate "LOCAL".
inline bool NoLine() { return door.local_mode == 1; }
inline bool UsesFossil() { return door.use_fossil == 1; }
inline bool ChatActive() { return door.chat_active == 1; }
inline bool HelpBarShown() { return door.help_bar_shown == 1; }

// A -1 flag's value for on or off.
inline int16_t FlagValue(bool on) { return on ? kFlagOn : 0; }

}  // namespace hingework
