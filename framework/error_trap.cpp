// The trap in main, ReportError and its log line.
#include "framework/error_trap.h"

#include "framework/door_state.h"
#include "framework/failure_messages.h"
#include "framework/screen_control.h"
#include "framework/screen_save.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace hingework {

namespace {

// A number as the log writes it: a blank (or the minus sign) before the
// digits and a blank after them.
std::string LogNumber(int n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " "; }

}  // namespace

std::string ErrorLogLine(int16_t code, int16_t site, const std::string& date, const std::string& time) {
  return "Hingework: ERROR # " + LogNumber(code) + " in Line" + LogNumber(site) + " ON " + date + " AT " + time;
}

void ReportError(int16_t code, int16_t site) {
  platform::Console& console = platform::console();
  console.SetColours(7, 0);
  console.ClearAll();
  console.Beep();
  DrawBanner("ERROR!", "#", 8, 20, MakeAttribute(31, 4));
  std::string message = FailureMessage(code);
  console.WriteAt(20, 20, message, 28, 0);
  console.WriteAt(20, 20 + static_cast<int>(message.size()), "  Aborting.......", 15, 0);
  console.LineEnd();
  DelaySecondsOrKey(2);
  platform::Clock& clock = platform::clock();
  platform::AppendLine(kErrorLogName,
                       ErrorLogLine(code, site, platform::DateText(clock.Today()), platform::TimeText(clock.Now())));
  throw platform::ProgramEnd{0};
}

int RunUnderErrorTrap(const std::function<void()>& door_main) {
  try {
    door_main();
    return 0;
  } catch (const platform::ProgramEnd& end) {
    return end.exit_code;
  } catch (const platform::DoorError& failure) {
    try {
      ReportError(failure.code, failure.site);
    } catch (const platform::ProgramEnd& end) {
      return end.exit_code;
    } catch (const platform::DoorError&) {
      // A failure while reporting is not reported again.
      return 0;
    }
  }
  return 0;
}

}  // namespace hingework
