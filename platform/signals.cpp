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
std::atomic<bool> terminate{false};
std::atomic<bool> resize{false};
int wake_pipe[2] = {-1, -1};

void Wake() {
  if (wake_pipe[1] < 0) return;
  int saved = errno;
  char byte = 1;
  // A full pipe already wakes the wait; the byte is not needed then.
  [[maybe_unused]] ssize_t ignored = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

void Drain() {
  if (wake_pipe[0] < 0) return;
  char bytes[64];
  while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

void OnSignal(int signal_number) {
  switch (signal_number) {
    case SIGHUP:
      hangup = true;
      break;
    case SIGTERM:
    case SIGINT:
      terminate = true;
      break;
    case SIGWINCH:
      resize = true;
      break;
    default:
      break;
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
}  // namespace

void InstallSignalHandlers(bool local_session) {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  signal(SIGPIPE, SIG_IGN);
  // A full disk (or a file-size limit) must fail the write, not kill the door.
  signal(SIGXFSZ, SIG_IGN);
  Handle(SIGHUP);
  Handle(SIGTERM);
  Handle(SIGWINCH);
  // In a remote session ^C on the sysop's terminal is no reason to drop the
  // caller; in a local one it ends the session as the sysop expects.
  if (local_session) {
    Handle(SIGINT);
  } else {
    signal(SIGINT, SIG_IGN);
  }
}

int SignalWakeFd() { return wake_pipe[0]; }

bool TakeHangup() {
  Drain();
  return hangup.exchange(false);
}

bool TakeResize() {
  Drain();
  return resize.exchange(false);
}

bool TerminateRequested() { return terminate; }

void SimulateHangup() {
  hangup = true;
  Wake();
}

void SimulateTerminate() {
  terminate = true;
  Wake();
}

void ResetSignalFlags() {
  Drain();
  hangup = false;
  terminate = false;
  resize = false;
}

}  // namespace platform
