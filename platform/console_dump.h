// The local console as text: the 25 rows of the emulated screen in UTF-8, so
// that what a headless node's console showed at the end (a "Carrier lost"
// notice, an error) can be looked at afterwards.
#pragma once

#include <string>

namespace platform {

class Console;

// The rows as UTF-8 lines, trailing blanks removed, each ended with LF.
std::string ConsoleText(const Console& console);

// Writes ConsoleText to the file (replacing it); never fails the door.
void DumpConsole(const Console& console, const std::string& path);

}  // namespace platform
