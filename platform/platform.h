// The installed set of services. The program installs the Linux ones at
// start, the unit tests the fakes; the console is always the one emulated
// screen.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/attach_protocol.h"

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
// that is not the caller's, or else listens for one to attach to the node.
// Nothing is drawn or read before.
void SetSysopTerminalChooser(std::function<void(int node)> choose);
void TakeSysopTerminal(int node);

// What kept the sysop's console from being offered where it belongs (a
// place refused on the way, or none at all): the chooser notes it, start-up
// logs it as a failure once TakeSysopTerminal() is back.
struct ConsoleTrouble {
  std::string place;
  std::string why;
};
void NoteConsoleTrouble(ConsoleTrouble trouble);
std::vector<ConsoleTrouble> TakeConsoleTroubles();

// What the session is, for an attach command that asks (`--nodes`): the
// framework says it from the door state.
void SetSessionDescriber(std::function<attach::SessionSummary()> describe);
attach::SessionSummary DescribeSession();

// Descriptors that every wait watches beside its own sources, and what to
// do when one of them is ready (the console endpoint's socket and peers):
// registered from outside the clock, which calls `ready` after its poll and
// nothing at all while none of them is.
constexpr size_t kMaxWatchedFds = 8;
void SetWatchedFds(std::function<std::span<const int>()> fds, std::function<void()> ready);
// At most kMaxWatchedFds of them.
std::span<const int> WatchedFds();
void WatchedFdsReady();

// The painter of the sysop's terminal when the session has one (none for a
// headless node or under test).
void SetTerminalPainter(std::function<void()> paint);
bool HasSysopTerminal();
// Brings the sysop's terminal up to date with the console; waits call it
// before they block.
void PaintTerminal();

}  // namespace platform
