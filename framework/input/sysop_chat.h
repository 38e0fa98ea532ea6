// F10: the sysop and the caller type to each other on a cleared screen until
// the sysop presses Esc; the minutes of the chat are given back to the
// caller, and the screen and the input line are put back as they were.
#pragma once

#include "platform/clock.h"

namespace hingework {

// Runs inside the dispatcher of an outer line editor, one line editor call
// per chat line; not to be started from inside a chat.
void SysopChat();

// Minutes from one time of day to a later one, seconds not counted; a chat
// that runs past midnight still counts its real minutes.
int ChatMinutes(const platform::TimeOfDay& start, const platform::TimeOfDay& end);

}  // namespace hingework
