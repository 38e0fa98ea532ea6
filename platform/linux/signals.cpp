// Signal flags and the self-pipe that wakes the wait.
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace platform {

namespace {
std::atomic<bool> hangup{false};
std::atomic<bool> hung_up{false};
std::atomic<bool> terminate{false};
std::atomic<bool> resize{false};
int wake_pipe[2] = {-1, -1};

// The flag is set before the byte is written: a wait that looked and found
// no flag is woken by this byte.
void Wake() {
  if (wake_pipe[1] < 0) return;
  int saved = errno;
  char byte = 1;
  // A full pipe already wakes the wait; the byte is not needed then.
  [[maybe_unused]] ssize_t ignored = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

void OnSignal(int signal_number) {
  switch (signal_number) {
    case SIGHUP:
      hung_up = true;
      hangup = true;
      break;
    case SIGTERM:
    case SIGINT:
    case SIGQUIT: terminate = true; break;
    case SIGWINCH: resize = true; break;
    default: break;  // SIGCHLD: the wake-up alone
  }
  Wake();
}

void Handle(int signal_number) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// What each signal does, in a remote and in a local session.
enum class Action { kIgnore, kFlag, kKeep };
struct SignalRow {
  int number;
  Action remote;
  Action local;
};
constexpr SignalRow kSignals[] = {
    {SIGPIPE, Action::kIgnore, Action::kIgnore},
    // A full disk (or a file-size limit) must fail the write, not kill the door.
    {SIGXFSZ, Action::kIgnore, Action::kIgnore},
    {SIGHUP, Action::kFlag, Action::kFlag},
    {SIGTERM, Action::kFlag, Action::kFlag},
    {SIGWINCH, Action::kFlag, Action::kFlag},
    // The sysop's shell ending or stopping wakes the wait for it.
    {SIGCHLD, Action::kFlag, Action::kFlag},
    // ^\ typed while a handed-over pty is cooked (before raw mode, or during
    // the idle re-initialisation) must not dump core without the write-back.
    {SIGQUIT, Action::kFlag, Action::kFlag},
    // In a remote session ^C on the sysop's terminal is no reason to drop
    // the caller; in a local one it ends the session as the sysop expects.
    {SIGINT, Action::kIgnore, Action::kFlag},
    // A node run in a background process group of its pty must not be
    // stopped by its own tcsetattr or by a caller's ^Z; a local session
    // keeps job control for the sysop.
    {SIGTSTP, Action::kIgnore, Action::kKeep},
    {SIGTTIN, Action::kIgnore, Action::kKeep},
    {SIGTTOU, Action::kIgnore, Action::kKeep},
};

}  // namespace

void InstallSignalHandlers(bool local_session) {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  for (const SignalRow& row : kSignals) {
    const Action action = local_session ? row.local : row.remote;
    switch (action) {
      case Action::kIgnore: signal(row.number, SIG_IGN); break;
      case Action::kKeep: break;
      case Action::kFlag: Handle(row.number); break;
    }
  }
}

int SignalWakeFd() { return wake_pipe[0]; }

void DrainWake() {
  if (wake_pipe[0] < 0) return;
  char bytes[64];
  while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

bool TakeHangup() { return hangup.exchange(false); }

bool TakeResize() { return resize.exchange(false); }

bool HangupPending() { return hangup; }

bool HangupRequested() { return hung_up; }

bool TerminateRequested() { return terminate; }

void SimulateHangup() {
  hung_up = true;
  hangup = true;
  Wake();
}

void SimulateTerminate() {
  terminate = true;
  Wake();
}

void ResetSignalFlags() {
  DrainWake();
  hangup = false;
  hung_up = false;
  terminate = false;
  resize = false;
}

}  // namespace platform
