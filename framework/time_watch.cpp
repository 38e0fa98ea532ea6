// ClockSeconds and CheckTimeouts.
#include "framework/time_watch.h"

#include "framework/door_state.h"
#include "framework/error_sites.h"
#include "framework/screen_control.h"
#include "framework/session_end.h"
#include "framework/startup.h"
#include "framework/text_writer.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/line.h"
#include "platform/platform.h"

namespace hingework {

namespace {

constexpr int kDefaultKeyboardTimeout = 300;
// At 2 minutes the session goes on; at 1 it ends.
constexpr int kTimeLeftFloor = 2;

// Both ends are included: 50 and 55 seconds idle are inside, 49 and 56 are not.
bool InReinitialiseWindow(int32_t idle) { return (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115); }

bool SessionIsLocal() { return door.local_mode != 0 && door.baud_rate == "LOCAL"; }

void ReinitialisePort() {
  platform::Line& line = platform::line();
  // The notice is off while the port is closed and reopened, and is armed again only after the
  // carrier has been checked.
  line.NoticeOff();
  line.Close();
  DelaySeconds(2);
  // The line as start-up opened it; if it cannot be had back, the caller is gone.
  door.fossil_status = static_cast<int16_t>(line.Open(PlanLine().settings));
  if (door.use_fossil == 1 && door.fossil_status != platform::kDriverPresent) {
    ClearScreen(0);
    WriteText("Fossil driver not initialized!", 12, 0, 1, 0, 10, 1, 1, 1, 0, 0);
    DelaySeconds(5);
    EndSession("Y");
  }
  if (line.CarrierLost()) CarrierLost();
  line.ArmNotice();
  line.NoticeOn();
  door.local_mode = 0;
}

}  // namespace

int32_t ClockSeconds() {
  platform::ErrorSite site(site::kClockSeconds);
  platform::TimeOfDay now = platform::clock().Now();
  // Seconds since midnight: 13:05:09 gives 46800 + 300 + 9 = 47109. The value falls back to 0 at
  // midnight, so idle time is measured with IntervalSeconds instead.
  return now.hour * 3600 + now.minute * 60 + now.second;
}

// The added 1 keeps the result above zero even at 0 ms, leaving values below 1 free to mean "not
// started" in CheckTimeouts. It cancels out in differences.
int32_t IntervalSeconds() { return static_cast<int32_t>(platform::clock().MonotonicMs() / 1000 + 1); }

void CheckTimeouts(int32_t& reference) {
  platform::ErrorSite site(site::kCheckTimeouts);
  // A caller restarts the idle count by passing 0; the start time is stored back through the
  // reference for later calls.
  if (reference < 1) reference = IntervalSeconds();
  const int32_t idle = IntervalSeconds() - reference;
  if (door.keyboard_timeout < 60) door.keyboard_timeout = kDefaultKeyboardTimeout;

  // With the default of 300, idling for 300 seconds is still allowed and 301 ends the session.
  if (idle > door.keyboard_timeout) {
    NewLines(2);
    std::string minutes = " " + std::to_string(door.keyboard_timeout / 60);
    std::string hundredths = std::to_string(((door.keyboard_timeout % 60) * 100) / 60);
    WriteText("Keyboard timeout after" + minutes + "." + hundredths + " minutes . . .", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
    DelaySeconds(3);
    EndSession("Y");
  }
  if (door.minutes_left < kTimeLeftFloor) {
    NewLines(1);
    WriteText("Sorry, but your time has expired!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
    EndSession("Y");
  }
  platform::console().PutCursor(door.cursor_row, door.cursor_col);
  if (InReinitialiseWindow(idle) && !SessionIsLocal()) ReinitialisePort();
}

}  // namespace hingework
