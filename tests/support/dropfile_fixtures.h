// Drop files for the tests that run a whole session.
#pragma once

#include <map>
#include <string>

namespace fixtures {

// A 52-line DOOR.SYS with CR LF line ends for JOHN DOE on COM1 at 38400,
// node 1, 60 minutes left, graphics GR; `lines` replaces lines by number.
std::string DoorSys(const std::map<int, std::string>& lines);

}  // namespace fixtures
