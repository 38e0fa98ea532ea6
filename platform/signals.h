// Signals only set flags and wake the wait through a self-pipe: SIGPIPE is
// ignored, SIGHUP stands for a lost carrier, SIGTERM (and SIGINT in a local
// session, SIGQUIT in any) asks for the session to end with its write-back,
// SIGWINCH asks for a repaint, SIGCHLD only wakes the wait (for the sysop's
// shell). The framework acts on the flags between its steps.
//
// The flags are the truth; the pipe is only a wake-up. A wait looks at the
// flags it acts on, blocks only when none is set, and polls SignalWakeFd()
// with what it waits for: a signal before the look shows in a flag, one
// after it leaves a byte that ends the poll. So no signal is lost and no wait
// sleeps past one. The pipe is read (DrainWake) only when poll says it is
// readable, so looking at the flags costs no system call; a byte left by a
// signal taken meanwhile ends one later poll early, once.
#pragma once

namespace platform {

void InstallSignalHandlers(bool local_session);

// Readable while a signal is waiting to be taken; -1 before installation.
int SignalWakeFd();

// Empties the wake-up; see above.
void DrainWake();

// Each Take... reports and clears its flag.
bool TakeHangup();
bool TakeResize();
// A SIGHUP not yet taken; leaves it for TakeHangup.
bool HangupPending();
// A SIGHUP has come in this run. It stays set, as the caller stays gone: a
// send the caller stalls is dropped from then on, also after it was taken.
bool HangupRequested();
// Stays set once raised: the session is ending.
bool TerminateRequested();

// For tests and the fake platform: as if the signal had arrived.
void SimulateHangup();
void SimulateTerminate();
void ResetSignalFlags();

}  // namespace platform
