// StartFreshRun.
#include "framework/fresh_run.h"

#include "framework/dropfiles/drop_file_common.h"
#include "framework/kit_call.h"
#include "framework/session/command_line.h"
#include "framework/session/door_options.h"
#include "framework/session/door_state.h"
#include "framework/session/error_trap.h"
#include "framework/session/options.h"
#include "framework/session/session_end.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace hingework {

void StartFreshRun() {
  platform::SetTerminalPainter(nullptr);
  platform::console().Reset();
  platform::ResetSignalFlags();
  ResetDoorState();
  ResetSessionEnd();
  SetOptions({});
  SetDoorOptions({});
  ForgetResolvedPaths();
  ForgetPathsAsWritten();
  ForgetCallerTold();
  ForgetKitState();
}

}  // namespace hingework
