// Drop files as BBSes write them, for the harness and the framework's tests.
#pragma once

#include <map>
#include <string>

namespace fake {

// A 52-line DOOR.SYS with CR LF line ends for JOHN DOE on COM1 at 38400,
// node 1, 60 minutes left, graphics GR; `lines` replaces lines by number.
std::string DoorSysText(const std::map<int, std::string>& lines);

}  // namespace fake
