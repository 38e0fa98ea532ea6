// A run of the door from nothing: everything the framework keeps from one
// session to the next put back as at program start. The harness and the
// framework's own tests start each run here; a real door starts once.
#pragma once

namespace hingework {

// The door state zeroed, the session's end and the caller's notice
// forgotten, no options, no paths resolved or noted, a fresh console and no
// signal pending.
void StartFreshRun();

}  // namespace hingework
