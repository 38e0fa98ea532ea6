// ClockSeconds, CheckTimeouts and when it is next due.
#include "framework/ending/time_watch.h"

#include "framework/ending/open_line.h"
#include "framework/ending/session_end.h"
#include "framework/output/screen_control.h"
#include "framework/output/text_writer.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/line.h"
#include "platform/platform.h"

namespace hingework {

namespace {

constexpr int kDefaultKeyboardTimeout = 300;
constexpr int kTimeLeftFloor = 2;

// Seconds of idle time in which an idle remote line is re-initialised, both
// ends included.
struct Window {
  int32_t first;
  int32_t last;
};
constexpr Window kReinitialiseWindows[] = {{50, 55}, {110, 115}};
// A re-initialisation takes this long (its delay between close and open), so
// a pass made every second meets a window at its first second and at every
// second one after it.
constexpr int32_t kReinitialiseStep = 2;
// A window is entered half a second into its first second: each
// re-initialisation takes a little under two seconds (whole timer ticks), so
// the passes that follow at once still fall in the seconds above.
constexpr int64_t kWindowEntryMs = 500;

bool InReinitialiseWindow(int32_t idle) {
  for (const Window& w : kReinitialiseWindows) {
    if (idle >= w.first && idle <= w.last) return true;
  }
  return false;
}

int KeyboardTimeout() { return door.keyboard_timeout < 60 ? kDefaultKeyboardTimeout : door.keyboard_timeout; }

bool SessionIsLocal() { return door.local_mode && door.baud_rate == "LOCAL"; }

void ReinitialisePort() {
  platform::Line& line = platform::line();
  line.NoticeOff();
  line.Close();
  DelaySeconds(2);
  // The line as start-up opened it; if it cannot be had back, the caller is gone.
  door.fossil_status = static_cast<int16_t>(line.Open(PlanLine().settings));
  if (UsesFossil() && door.fossil_status != platform::kDriverPresent) {
    ClearScreen(0);
    WriteText("Fossil driver not initialized!",
              {.fg = 12, .row = 10, .col = 1, .centre = true, .newline = true, .blink = true});
    DelaySeconds(5);
    EndSession("Y");
  }
  if (line.CarrierLost()) CarrierLost();
  line.ArmNotice();
  line.NoticeOn();
  door.local_mode = false;
}

}  // namespace

int32_t ClockSeconds() {
  platform::ErrorSite site(site::kClockSeconds);
  platform::TimeOfDay now = platform::clock().Now();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

int32_t IntervalSeconds() { return static_cast<int32_t>(platform::clock().MonotonicMs() / 1000 + 1); }

int64_t IntervalSecondStartMs(int32_t second) { return (int64_t{second} - 1) * 1000; }

void CheckTimeouts(int32_t& reference) {
  platform::ErrorSite site(site::kCheckTimeouts);
  if (reference < 1) reference = IntervalSeconds();
  const int32_t idle = IntervalSeconds() - reference;
  door.keyboard_timeout = static_cast<int16_t>(KeyboardTimeout());

  if (idle > door.keyboard_timeout) {
    NewLines(2);
    std::string minutes = " " + std::to_string(door.keyboard_timeout / 60);
    std::string hundredths = std::to_string(((door.keyboard_timeout % 60) * 100) / 60);
    WriteText("Keyboard timeout after" + minutes + "." + hundredths + " minutes . . .",
              {.fg = 12, .centre = true, .newline = true, .bell = true});
    DelaySeconds(3);
    EndSession("Y");
  }
  if (door.minutes_left < kTimeLeftFloor) {
    NewLines(1);
    WriteText("Sorry, but your time has expired!", {.fg = 12, .centre = true, .newline = true, .bell = true});
    EndSession("Y");
  }
  platform::console().PutCursor(door.cursor_row, door.cursor_col);
  if (InReinitialiseWindow(idle) && !SessionIsLocal()) ReinitialisePort();
}

platform::WakeTime TimeoutsDue(int32_t reference) {
  const int32_t now = IntervalSeconds();
  if (reference < 1) reference = now;
  const int32_t idle = now - reference;
  platform::WakeTime due;
  due.NoLaterThan(IntervalSecondStartMs(reference + KeyboardTimeout() + 1));
  // The floor changes only with a refresh or a sysop key; a pass made every
  // second sees it at the next second.
  if (door.minutes_left < kTimeLeftFloor) due.NoLaterThanSecond(ClockSeconds() + 1);
  if (SessionIsLocal()) return due;
  for (const Window& w : kReinitialiseWindows) {
    for (int32_t second = w.first; second <= w.last; second += kReinitialiseStep) {
      if (second == idle) {
        // Every pass in the window re-initialises, which takes its time.
        due.NoLaterThan(platform::clock().MonotonicMs());
        return due;
      }
      if (second > idle) {
        due.NoLaterThan(IntervalSecondStartMs(reference + second) + kWindowEntryMs);
        return due;
      }
    }
  }
  return due;
}

}  // namespace hingework
