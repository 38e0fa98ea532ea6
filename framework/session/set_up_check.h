// --check: what a session on this command line would use, told before a
// caller meets it. The configuration and the drop file are read exactly as a
// session reads them; the line is not opened, nothing is shown, waited for,
// logged or removed.
#pragma once

namespace hingework {

// Prints the set-up and every problem on standard output, one a line, and
// ends with the status a session would have at its start: 0 when it would
// start. What only the BBS can hand over (a DOOR32.SYS handle, the caller on
// standard input and output) is told as such, not as a failure.
[[noreturn]] void CheckSetUp();

}  // namespace hingework
