// The installed set of services. The program installs the Linux ones at
// start, the unit tests the fakes; the console is always the one emulated
// screen.
#pragma once

#include <functional>

namespace platform {

class Console;
class Line;
class Keyboard;
class Clock;
class Process;

struct Services {
  Line* line = nullptr;
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  Process* process = nullptr;
};

void InstallServices(const Services& services);

Console& console();
Line& line();
Keyboard& keyboard();
Clock& clock();
Process& process();

// The sysop's terminal is chosen after the caller's line, and is never the
// line's device: start-up calls TakeSysopTerminal() once the line is set
// up, and the program's chooser takes the terminal then, if there is one
// that is not the caller's. Nothing is drawn or read before.
void SetSysopTerminalChooser(std::function<void()> choose);
void TakeSysopTerminal();

// The painter of the sysop's terminal when the session has one (none for a
// headless node or under test).
void SetTerminalPainter(std::function<void()> paint);
bool HasSysopTerminal();
// Brings the sysop's terminal up to date with the console; waits call it
// before they block.
void PaintTerminal();

}  // namespace platform
