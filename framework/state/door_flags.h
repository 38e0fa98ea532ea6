// The session's modes, read by name.
#pragma once

#include <cstdint>

#include "framework/state/door_state.h"

namespace hingework {

inline bool AnsiOn() { return door.ansi_mode; }
inline bool ColourOn() { return door.colour_mode; }
inline bool LocalDisplayOn() { return door.local_display; }

inline bool RemotePresent() { return !door.local_mode; }
// No line at all: what start-up decided from the rate "LOCAL".
inline bool NoLine() { return door.local_mode; }
inline bool UsesFossil() { return door.use_fossil; }
inline bool ChatActive() { return door.chat_active; }
inline bool HelpBarShown() { return door.help_bar_shown; }

}  // namespace hingework
