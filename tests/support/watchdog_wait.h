// A wait that a test expects something to end, without a bound on how long
// it took: the clock waits with no deadline of its own while a watchdog
// stands by. One that only the watchdog ended (a minute on, a fault rather
// than a slow machine) was not ended by what the test did.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/signals.h"

namespace wait_testing {

// `during` runs on a thread of its own 30 ms into the wait, when given.
template <typename Clock>
bool EndedBeforeTheWatchdog(Clock& clock, unsigned sources, const std::function<void()>& during = nullptr) {
  using namespace std::chrono_literals;
  std::mutex m;
  std::condition_variable returned_cv;
  bool returned = false;
  bool fired = false;
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    if (!returned_cv.wait_for(lock, 60s, [&] { return returned; })) {
      fired = true;
      platform::SimulateTerminate();  // ends any wait
    }
  });
  std::thread actor;
  if (during) {
    actor = std::thread([&during] {
      std::this_thread::sleep_for(30ms);
      during();
    });
  }
  constexpr int64_t kADay = 24LL * 3600 * 1000;
  clock.Wait(clock.MonotonicMs() + kADay, sources);
  {
    std::lock_guard lock(m);
    returned = true;
  }
  returned_cv.notify_one();
  watchdog.join();
  if (actor.joinable()) actor.join();
  return !fired;
}

}  // namespace wait_testing
