// --check: what a session on this command line would use, told before a
// caller meets it. The configuration and the drop file are read exactly as a
// session reads them; the line is not opened, nothing is shown, waited for,
// logged, created or removed.
#pragma once

#include <string>
#include <vector>

namespace hingework {

// --check's status when it found problems that no session would end on at
// its start (a screen missing, a node mismatch, a log it cannot write, too
// little time): a script or a package's post-install can trust a 0.
constexpr int kProblemsFound = 1;

// Prints the set-up and every problem on standard output, one a line, and
// ends with a status that is 0 only when no problem was printed: the status
// of the failure a session would end on at its start (2 to 5) when there is
// one, else kProblemsFound when anything else is wrong. What only the BBS
// can hand over (a DOOR32.SYS handle, the caller on standard input and
// output) is told as such, not as a problem.
[[noreturn]] void CheckSetUp();

// The screen files the door cannot do without (DoorIdentity::screens):
// --check tells where it finds them and which are missing. None: it says
// nothing of screens. Until a door says, ZENTHARO's (82 and MENU, the
// numbered ones told as found); CheckViewerScreens goes back to them, for a
// fresh run.
void CheckScreens(std::vector<std::string> names);
void CheckViewerScreens();

}  // namespace hingework
