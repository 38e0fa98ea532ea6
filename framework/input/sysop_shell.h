// F5: the sysop leaves the door for the command interpreter on the local
// terminal while the caller waits, and comes back to the screen as it was.
#pragma once

namespace hingework {

// Does nothing at all when the session has no sysop terminal (a headless
// node): there is nowhere to run the interpreter, so the caller is not told.
void SysopShell();

}  // namespace hingework
