// Time of day, monotonic milliseconds, and the blocking wait.
#include "platform/linux/clock_linux.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace platform {

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
// How long a door waits idle before it makes what its console holds.
constexpr int64_t kSettleAfterMs = 20;

// poll takes an int; no wait is longer than a day.
constexpr int64_t kLongestWaitMs = 24LL * 3600 * 1000;

timespec Read(clockid_t which) {
  timespec now{};
  clock_gettime(which, &now);
  return now;
}


// Whole milliseconds until the monotonic clock reads `deadline_ms`, rounded
// up (a wait that ends a fraction early would only come back to wait again
// for nothing); 0 when it is due, -1 for never.
int64_t MsUntil(int64_t deadline_ms) {
  if (deadline_ms == WakeTime::kNever) return -1;
  timespec now = Read(CLOCK_MONOTONIC);
  int64_t left_ns = (deadline_ms - int64_t{now.tv_sec} * 1000) * kNsPerMs - now.tv_nsec;
  if (left_ns <= 0) return 0;
  return (left_ns + kNsPerMs - 1) / kNsPerMs;
}

int64_t Sooner(int64_t a_ms, int64_t b_ms) {
  if (a_ms < 0) return b_ms;
  if (b_ms < 0) return a_ms;
  return a_ms < b_ms ? a_ms : b_ms;
}

}  // namespace

SystemClock::SystemClock()
    : day_timer_(timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK)),
      deadline_timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}

SystemClock::~SystemClock() {
  if (day_timer_ >= 0) close(day_timer_);
  if (deadline_timer_ >= 0) close(deadline_timer_);
}

const tm& SystemClock::LocalAt(time_t seconds) {
  if (seconds != local_second_) {
    local_ = tm{};
    localtime_r(&seconds, &local_);
    local_second_ = seconds;
  }
  return local_;
}

TimeOfDay SystemClock::Now() {
  const tm& local = LocalAt(Read(CLOCK_REALTIME).tv_sec);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

CalendarDate SystemClock::Today() {
  const tm& local = LocalAt(Read(CLOCK_REALTIME).tv_sec);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int64_t SystemClock::MonotonicMs() {
  timespec now = Read(CLOCK_MONOTONIC);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / kNsPerMs;
}

bool SystemClock::ArmDeadline(int64_t monotonic_ms) {
  if (deadline_timer_ < 0) return false;
  if (deadline_at_ms_ != monotonic_ms) {
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(monotonic_ms / 1000);
    at.it_value.tv_nsec = static_cast<long>(monotonic_ms % 1000 * kNsPerMs);
    if (timerfd_settime(deadline_timer_, TFD_TIMER_ABSTIME, &at, nullptr) != 0) return false;
    deadline_at_ms_ = monotonic_ms;
  }
  return true;
}

int64_t SystemClock::MsToNextSecond() { return 1000 - Read(CLOCK_REALTIME).tv_nsec / kNsPerMs; }

void SystemClock::Wait(const WakeTime& wake, unsigned sources) {
  // The sysop sees the screen as it is before the door blocks; after a
  // large screen, once the caller has had a moment to take it (below).
  const bool much_held = console().HoldsMuch();
  if (!much_held) PaintTerminal();
  // A painter takes a resize; without a terminal nothing does.
  if (!HasSysopTerminal()) TakeResize();
  // The flags, then the poll: a signal from here on leaves a byte on the
  // wake-up that ends it (signals.h). The line editor acts on a SIGHUP at
  // its next pass, and a delay ends on one (screen_control.cpp): a caller
  // who is gone reads nothing.
  if (TerminateRequested() || HangupPending()) return;

  pollfd fds[5 + kMaxWatchedFds];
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
  const nfds_t wake_index = count;
  watch(SignalWakeFd());
  const nfds_t watched_from = count;
  for (int fd : WatchedFds()) watch(fd);
  const nfds_t watched_to = count;
  nfds_t timer_index = sizeof fds / sizeof fds[0];

  int64_t left_ms = MsUntil(wake.monotonic_ms);
  if (left_ms == 0) return;
  const int64_t deadline_left_ms = left_ms;
  if (wake.second_of_day >= 0) {
    const timespec real = Read(CLOCK_REALTIME);
    const tm& local = LocalAt(real.tv_sec);
    const int32_t now_second = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    if (!SecondBefore(now_second, wake.second_of_day)) return;
    int32_t ahead = (wake.second_of_day - now_second) % kSecondsPerDay;
    if (ahead < 0) ahead += kSecondsPerDay;
    itimerspec at{};
    at.it_value.tv_sec = real.tv_sec + ahead;
    if (day_timer_ >= 0 && at.it_value.tv_sec != day_timer_at_ &&
        timerfd_settime(day_timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &at, nullptr) == 0) {
      day_timer_at_ = at.it_value.tv_sec;
    }
    if (day_timer_at_ == at.it_value.tv_sec) {
      timer_index = count;
      watch(day_timer_);
    } else {
      left_ms = Sooner(left_ms, (int64_t{ahead} * 1000 * kNsPerMs - real.tv_nsec + kNsPerMs - 1) / kNsPerMs);
    }
  }
  // A deadline on the monotonic clock is a timer armed when it changes, not
  // a poll time-out, which arms and cancels one at every wait (every key).
  nfds_t deadline_index = sizeof fds / sizeof fds[0];
  if (deadline_left_ms > 0 && left_ms == deadline_left_ms && ArmDeadline(wake.monotonic_ms)) {
    deadline_index = count;
    watch(deadline_timer_);
    left_ms = -1;
  }
  if (left_ms > kLongestWaitMs) left_ms = kLongestWaitMs;

  line().WillWait();
  keyboard().WillWait();
  int ready = 0;
  if (much_held && (left_ms < 0 || left_ms > kSettleAfterMs)) {
    // The console's held text is made once the caller has had a moment to
    // take what was sent: on the same core, the emulator would hold them up.
    ready = poll(fds, count, static_cast<int>(kSettleAfterMs));
    if (ready == 0) {
      console().Settle();
      PaintTerminal();
    }
    if (left_ms > 0) left_ms -= kSettleAfterMs;
  } else if (much_held) {
    console().Settle();
    PaintTerminal();
  }
  if (ready == 0) ready = poll(fds, count, static_cast<int>(left_ms));
  if (ready < 0 && errno != EINTR) FailFromErrno(errno);
  // The wake-up is read only when poll saw it, or a signal broke into poll
  // (its byte is there then): an idle wait makes no other call.
  if (ready < 0 || (wake_index < count && (fds[wake_index].revents & POLLIN))) DrainWake();
  // Fired, or the clock was set: it stays readable until armed again.
  if (timer_index < count && fds[timer_index].revents != 0) day_timer_at_ = -1;
  if (deadline_index < count && fds[deadline_index].revents != 0) deadline_at_ms_ = -1;
  for (nfds_t i = watched_from; ready > 0 && i < watched_to; ++i) {
    if (fds[i].revents != 0) {
      WatchedFdsReady();
      break;
    }
  }
}

}  // namespace platform
