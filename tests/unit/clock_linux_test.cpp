// The real clock: the local time of day, and a wait that returns on a line
// byte, a key, a signal or the deadline, and neither early nor by spinning.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/keyboard.h"
#include "platform/linux/clock_linux.h"
#include "platform/linux/line_fd.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "tests/support/watchdog_wait.h"

namespace {

using namespace std::chrono_literals;

// A keyboard on a pipe: the test presses keys by writing to it.
class PipeKeyboard : public platform::Keyboard {
 public:
  PipeKeyboard() { EXPECT_EQ(pipe2(fds_, O_NONBLOCK), 0); }
  ~PipeKeyboard() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  std::string ReadKey() override {
    char key = 0;
    return read(fds_[0], &key, 1) == 1 ? std::string(1, key) : std::string();
  }
  int PollFd() const override { return fds_[0]; }
  void Press(char key) { ASSERT_EQ(write(fds_[1], &key, 1), 1); }

 private:
  int fds_[2] = {-1, -1};
};

// A wait's deadline far enough off that only a fault reaches it: a wait
// that ends before it was ended by what the test did.
constexpr int64_t kFarDeadlineMs = 60'000;

double CpuMs() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

class SystemClockWait : public testing::Test {
 protected:
  void SetUp() override {
    static bool signals = [] {
      platform::InstallSignalHandlers(false);
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      return true;
    }();
    (void)signals;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_), 0);
    line_ = std::make_unique<platform::FdLine>(sockets_[0], sockets_[0]);
    ASSERT_EQ(line_->Open({}), platform::kDriverPresent);
    platform::InstallServices({line_.get(), &keyboard_, &clock_, nullptr});
    platform::ResetSignalFlags();
  }
  void TearDown() override {
    platform::InstallServices({});
    platform::SetTerminalPainter(nullptr);
    platform::ResetSignalFlags();
    line_.reset();
    close(sockets_[0]);
    close(sockets_[1]);
  }

  void CallerSends(const std::string& bytes) {
    ASSERT_EQ(write(sockets_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // How long one Wait for `wait_ms` takes, in ms, with `during` done on
  // another thread 30 ms in.
  int64_t TimedWait(int64_t wait_ms, unsigned sources, std::function<void()> during = nullptr) {
    std::thread actor;
    if (during)
      actor = std::thread([during] {
        std::this_thread::sleep_for(30ms);
        during();
      });
    int64_t start = clock_.MonotonicMs();
    clock_.Wait(start + wait_ms, sources);
    int64_t took = clock_.MonotonicMs() - start;
    if (actor.joinable()) actor.join();
    return took;
  }

  int sockets_[2] = {-1, -1};
  std::unique_ptr<platform::FdLine> line_;
  PipeKeyboard keyboard_;
  platform::SystemClock clock_;
};

TEST_F(SystemClockWait, ReturnsOnWhatItWaitsFor) {
  constexpr unsigned kBoth = platform::kWaitLine | platform::kWaitKeyboard;
  struct Case {
    const char* name;
    unsigned sources;
    std::function<void()> event;
    bool returns_early;
  };
  const Case cases[] = {
      {"line byte", kBoth, [this] { CallerSends("x"); }, true},
      {"key", kBoth, [this] { keyboard_.Press('k'); }, true},
      {"signal", platform::kWaitNothing, [] { platform::SimulateTerminate(); }, true},
      {"line byte, line not asked for", platform::kWaitKeyboard, [this] { CallerSends("x"); }, false},
      {"key, keyboard not asked for", platform::kWaitLine, [this] { keyboard_.Press('k'); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.returns_early) {
      const int64_t start = clock_.MonotonicMs();
      EXPECT_TRUE(wait_testing::EndedBeforeTheWatchdog(clock_, c.sources, c.event))
          << "nothing but the watchdog ended it";
      EXPECT_GE(clock_.MonotonicMs() - start, 25);
    } else {
      EXPECT_GE(TimedWait(600, c.sources, c.event), 600);
    }
    line_->FlushReceive();
    keyboard_.ReadKey();
    platform::ResetSignalFlags();
  }
}

TEST_F(SystemClockWait, ReturnsAtOnceForABufferedLineByte) {
  CallerSends("ab");
  ASSERT_TRUE(wait_testing::EndedBeforeTheWatchdog(clock_, platform::kWaitLine));
  ASSERT_EQ(line_->ReceiveByte(), 'a');  // 'b' is read already: the descriptor is quiet
  EXPECT_TRUE(wait_testing::EndedBeforeTheWatchdog(clock_, platform::kWaitLine)) << "the byte read ahead did not count";
}

TEST_F(SystemClockWait, SleepsToTheDeadlineInOneReturnWithoutSpinning) {
  // What the wait promises, whatever the load: one call returns no earlier
  // than the deadline (at once when it has passed already), paints once,
  // and sleeps rather than spins.
  for (int64_t wait_ms : {1, 15, 200}) {
    SCOPED_TRACE(wait_ms);
    int paints = 0;
    platform::SetTerminalPainter([&paints] { ++paints; });
    int64_t deadline = clock_.MonotonicMs() + wait_ms;
    double cpu_before = CpuMs();
    clock_.Wait(deadline, platform::kWaitLine | platform::kWaitKeyboard);
    EXPECT_GE(clock_.MonotonicMs(), deadline);
    EXPECT_EQ(paints, 1) << "the sysop's terminal is painted before the wait blocks";
    EXPECT_LT(CpuMs() - cpu_before, 20.0);
  }
}

TEST_F(SystemClockWait, EndsAtTheStartOfTheSecondOfTheDayAskedFor) {
  auto second_now = [this] {
    platform::TimeOfDay t = clock_.Now();
    return t.hour * 3600 + t.minute * 60 + t.second;
  };
  // Far enough from a second's end that the looks below see one second.
  if (clock_.MsToNextSecond() < 100) std::this_thread::sleep_for(150ms);
  const int32_t now = second_now();
  const int64_t fallback = clock_.MonotonicMs() + kFarDeadlineMs;

  // The second under way, or one past, is due at once.
  for (int32_t second : {now, now - 5}) {
    SCOPED_TRACE(second);
    clock_.Wait({fallback, second}, platform::kWaitLine | platform::kWaitKeyboard);
    EXPECT_LT(clock_.MonotonicMs(), fallback) << "the time of day did not end the wait";
  }

  // The next one ends the wait when it begins, never before; across
  // midnight it is 86400, the 0 after 86399.
  const int32_t next = now + 1;
  clock_.Wait({fallback, next}, platform::kWaitLine | platform::kWaitKeyboard);
  EXPECT_NE(second_now(), now) << "woken before the second began";
  EXPECT_LT(clock_.MonotonicMs(), fallback) << "the time of day did not end the wait";
}

TEST(SystemClock, ReadsTheLocalTimeOfDay) {
  const char* saved = std::getenv("TZ");
  std::string previous = saved ? saved : "";
  // Five and a half hours east of UTC: a clock reading UTC would be off.
  setenv("TZ", "HWT-5:30", 1);
  tzset();
  platform::SystemClock clock;
  platform::TimeOfDay now{};
  tm utc{};
  // Taken again if a second boundary falls between the two readings.
  // (time() may read a coarser clock than CLOCK_REALTIME, so not that.)
  auto seconds = [] {
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    return real.tv_sec;
  };
  for (int tries = 0; tries < 3; ++tries) {
    time_t before = seconds();
    now = clock.Now();
    if (seconds() != before) continue;
    gmtime_r(&before, &utc);
    break;
  }
  int utc_minutes = utc.tm_hour * 60 + utc.tm_min;
  EXPECT_EQ((now.hour * 60 + now.minute + 24 * 60 - utc_minutes) % (24 * 60), 5 * 60 + 30);
  EXPECT_EQ(now.second, utc.tm_sec);
  platform::CalendarDate today = clock.Today();
  EXPECT_GE(today.year, 2024);
  EXPECT_TRUE(today.month >= 1 && today.month <= 12);
  EXPECT_TRUE(today.day >= 1 && today.day <= 31);
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  int64_t to_next = clock.MsToNextSecond();
  EXPECT_TRUE(to_next >= 1 && to_next <= 1000) << to_next;
}

}  // namespace
