// StartFreshRun.
#include "framework/fresh_run.h"

#include "framework/dropfiles/drop_file_common.h"
#include "framework/ending/error_trap.h"
#include "framework/ending/session_end.h"
#include "framework/kit_call.h"
#include "framework/session/set_up_check.h"
#include "framework/state/command_line.h"
#include "framework/state/door_options.h"
#include "framework/state/door_state.h"
#include "framework/state/options.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace hingework {

// Puts back, one owner at a time, the process-wide state that would otherwise carry over into a
// second run in the same process; state added elsewhere that must not outlive a run needs its own
// reset called from here.
void StartFreshRun() {
  platform::SetTerminalPainter(nullptr);
  platform::console().Reset();
  platform::ResetSignalFlags();
  ResetDoorState();
  ResetSessionEnd();
  SetOptions({});
  SetDoorOptions({});
  CheckViewerScreens();
  ForgetResolvedPaths();
  ForgetPathsAsWritten();
  ForgetCallerTold();
  ForgetKitState();
}

}  // namespace hingework
