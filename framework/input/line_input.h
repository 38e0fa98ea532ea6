// The line editor: the door's only way of waiting for input, and so its main
// loop. It reads one line from the caller and the sysop at once, echoes it to
// both screens, wraps long input at column 80, and on every pass runs the
// time watch, the status refresh, the carrier watch and the sysop's keys.
#pragma once

#include <cstdint>
#include <string>

#include "hingework/input.h"

namespace hingework {

// The line as typed, or ESC alone when the sysop ended a chat; timed_out
// (and no text) when the time limit ran out first. last_input keeps it too,
// for NewLines, with "-1" for a time-out.
Answer LineInput(const AskOptions& options);

// Byte 1 + 256 x byte 2 of a key of one or two bytes: an extended key (NUL
// and the scan code) gives scan code x 256.
int KeyCode(const std::string& key);

// How many characters the editor's searches for a blank have looked at, over
// the program's life: the tests' measure that a key costs the same however
// long the answer already is.
uint64_t BlankSearchSteps();

}  // namespace hingework
