// DetectAnsi.
#include "framework/session/ansi_probe.h"

#include <cstdint>

#include "framework/ending/session_end.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/line.h"
#include "platform/platform.h"

namespace hingework {

namespace {

// A whole second as DelaySeconds counts it: 18 ticks of the PC timer.
constexpr int64_t kTicksPerSecond = 18;
// How long the rest of a cursor-position report may take after its "[".
constexpr int64_t kRestOfTheReportMs = 50;

}  // namespace

void DetectAnsi() {
  platform::ErrorSite site(site::kDetectAnsi);
  if (NoLine()) {
    door.ansi_mode = true;
    return;
  }
  platform::Line& line = platform::line();
  platform::Clock& clock = platform::clock();
  for (int attempt = 0; attempt < 2; ++attempt) {
    line.FlushReceive();
    line.Send(std::string(kEscText) + "[6n");
    // The two seconds of a silent terminal, as DelaySeconds (2) counts them;
    // a terminal that answers is done once its report has come whole (its
    // final letter) or a little after the "[".
    const int64_t give_up =
        platform::MsFromTicks(platform::TicksFromMs(clock.MonotonicMs()) + static_cast<int64_t>(2) * kTicksPerSecond);
    int64_t report_by = -1;
    for (;;) {
      ActOnNotices();
      while (line.ByteWaiting()) {
        const uint8_t byte = line.ReceiveByte();
        if (report_by < 0) {
          if (byte == '[') {
            door.ansi_mode = true;
            report_by = clock.MonotonicMs() + kRestOfTheReportMs;
          }
        } else if (byte >= 0x40 && byte <= 0x7E) {
          line.FlushReceive();
          return;
        }
      }
      const int64_t now = clock.MonotonicMs();
      if (report_by >= 0 && now >= report_by) {
        line.FlushReceive();
        return;
      }
      if (report_by < 0 && now >= give_up) break;
      clock.Wait(report_by >= 0 ? report_by : give_up, platform::kWaitLine);
    }
  }
}

}  // namespace hingework
