// SysopShell. The time spent in the shell is not given back to the caller;
// the line stays open and what the caller sends meanwhile waits in it. What
// ends a session (SIGTERM, a hang-up) ends it during the shell too.
#include "framework/input/sysop_shell.h"

#include "framework/ending/session_end.h"
#include "framework/ending/time_watch.h"
#include "framework/input/pause.h"
#include "framework/input/sysop_keys.h"
#include "framework/output/repaint.h"
#include "framework/output/screen_control.h"
#include "framework/output/text_writer.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace hingework {

namespace {
// For the sysop's terminal only: the help bar has no room left to say it.
const std::string kShellNotice = "Sysop shell: type exit to go back to the caller.";
}  // namespace

void SysopShell() {
  if (!platform::process().HasTerminal()) return;
  const TakenScreen taken = TakeScreen();

  NewLines(1);
  WriteText("Sysop has exited to DOS ...", {.fg = 12, .newline = true});
  NewLines(1);

  // The console keeps the caller's screen meanwhile: the shell has the
  // terminal to itself, and the door's screen replaces it afterwards.
  SendWhatWasSaid();
  platform::process().RunShell(kShellNotice);
  // The wait comes back early for SIGTERM or a hang-up: the session ends
  // here, written back, the shell left running.
  ActOnNotices();
  if (RemotePresent() && platform::line().CarrierLost()) CarrierLost();
  door.last_activity_seconds = IntervalSeconds();

  ClearScreen(0);
  NewLines(2);
  WriteText("I'm back. Thanks for waiting!", {.fg = 11, .centre = true, .newline = true});
  PauseForEnter();
  GiveScreenBack(taken);
}

}  // namespace hingework
