// Signals only set flags and wake the wait through a self-pipe: SIGPIPE is
// ignored, SIGHUP stands for a lost carrier, SIGTERM (and SIGINT in a local
// session) asks for the session to end with its write-back, SIGWINCH asks for
// a repaint. The framework acts on the flags between its steps.
#pragma once

namespace platform {

void InstallSignalHandlers(bool local_session);

// Readable while a signal is waiting to be taken; -1 before installation.
int SignalWakeFd();

// Each Take... reports and clears its flag (and drains the wake-up).
bool TakeHangup();
bool TakeResize();
// Stays set once raised: the session is ending.
bool TerminateRequested();

// For tests and the fake platform: as if the signal had arrived.
void SimulateHangup();
void SimulateTerminate();
void ResetSignalFlags();

}  // namespace platform
