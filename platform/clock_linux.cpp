// Time of day, monotonic milliseconds, and the blocking wait.
#include "platform/clock_linux.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace platform {

namespace {

constexpr int64_t kNsPerMs = 1'000'000;

timespec Read(clockid_t which) {
  timespec now{};
  clock_gettime(which, &now);
  return now;
}

tm LocalNow() {
  time_t seconds = Read(CLOCK_REALTIME).tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace

TimeOfDay SystemClock::Now() {
  tm local = LocalNow();
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

CalendarDate SystemClock::Today() {
  tm local = LocalNow();
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int64_t SystemClock::MonotonicMs() {
  timespec now = Read(CLOCK_MONOTONIC);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / kNsPerMs;
}

int64_t SystemClock::MsToNextSecond() { return 1000 - Read(CLOCK_REALTIME).tv_nsec / kNsPerMs; }

void SystemClock::Wait(int64_t deadline_ms, unsigned sources) {
  // The sysop sees the screen as it is before the door blocks.
  PaintTerminal();
  // A painter takes a resize; without a terminal nothing does.
  if (!HasSysopTerminal()) TakeResize();
  // Drained, then the flags (signals.h): a signal from here on ends the poll.
  DrainWake();
  if (TerminateRequested()) return;
  // The line editor acts on a SIGHUP at its next pass, and a delay ends on
  // one (screen_control.cpp): a caller who is gone reads nothing.
  if (HangupPending()) return;

  pollfd fds[3 + kMaxWatchedFds];
  nfds_t count = 0;
  auto watch = [&](int fd) {
    if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
  };
  if ((sources & kWaitLine) && line().IsOpen()) {
    // Bytes already read into the line's buffer do not show on its fd.
    if (line().ByteWaiting()) return;
    watch(line().PollFd());
  }
  if (sources & kWaitKeyboard) watch(keyboard().PollFd());
  watch(SignalWakeFd());
  const nfds_t watched_from = count;
  for (int fd : WatchedFds()) watch(fd);
  const nfds_t watched_to = count;

  timespec now = Read(CLOCK_MONOTONIC);
  int64_t left_ns = (deadline_ms - int64_t{now.tv_sec} * 1000) * kNsPerMs - now.tv_nsec;
  if (left_ns <= 0) return;
  // Rounded up: a wait that ends a fraction early would only come back to
  // wait again for nothing.
  int64_t left_ms = (left_ns + kNsPerMs - 1) / kNsPerMs;
  constexpr int64_t kLongest = 24LL * 3600 * 1000;
  if (left_ms > kLongest) left_ms = kLongest;

  const int ready = poll(fds, count, static_cast<int>(left_ms));
  if (ready < 0 && errno != EINTR) FailFromErrno(errno);
  for (nfds_t i = watched_from; ready > 0 && i < watched_to; ++i) {
    if (fds[i].revents != 0) {
      WatchedFdsReady();
      break;
    }
  }
}

}  // namespace platform
