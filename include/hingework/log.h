// Hingework for door authors: the door's own activity log, one line per
// event, for the sysop: who played, what they won. It is a text file beside
// the error log (in the working directory, or where --log puts that), named
// after the door ("guess.log" for GUESS), or where --door-log says.
//
//   hingework::Log("won in " + std::to_string(tries) + " tries");
//   // 12-21-2026 10:04:31 node 1 JOHN DOE: won in 5 tries
#pragma once

#include <string_view>

namespace hingework {

// Appends one line: the date and time, the node, the caller's name and the
// text (its controls shown as visible characters, one line however many it
// had). A log that cannot be written is told to the sysop once, as any
// failure is, and the session goes on.
void Log(std::string_view text);

}  // namespace hingework
