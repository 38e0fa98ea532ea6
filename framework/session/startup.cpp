// DoorStartup, the command line it starts from, and the local test session.
#include "framework/session/startup.h"

#include "framework/dropfiles/drop_file_common.h"
#include "framework/ending/error_trap.h"
#include "framework/ending/session_end.h"
#include "framework/ending/time_watch.h"
#include "framework/output/status_line.h"
#include "framework/state/command_line.h"
#include "framework/state/door_clock.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "framework/state/options.h"
#include "framework/sysop/console_session.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace hingework {

namespace {

void SetUpLocalSession() {
  door.user_name = "SysOp";
  door.first_name = "SysOp";
  door.minutes_left_at_start = 999;
  door.times_on = 1;
  door.bbs_name = "Local";
  door.com_port = 1;
  door.local_mode = true;
  door.node_number = 1;
  door.local_display = true;
  door.logon_time = CurrentHhMm();
  TakeLogonMinute();
  std::string today = TodayMmDdYy();  // mm-dd-yy
  door.last_call_date = today.substr(0, 2) + today.substr(3, 2) + today.substr(6, 2);
  door.baud_rate = "LOCAL";
  door.port_rate = "LOCAL";
  door.ansi_mode = true;
  door.colour_mode = true;
}

// The clock of the door's minutes and the tracked cursor, from the start.
void StartTheSession() {
  ForgetConfigurationLines();
  door.minutes_adjust = 0;
  MarkDoorStart();
  door.last_activity_seconds = IntervalSeconds();
  door.cursor_row = 1;
  door.cursor_col = 1;
}

// Who the caller is: the sysop of a local test, or the drop file's caller.
void ReadTheCaller() {
  if (AsksForLocalSession(door.command_line)) {
    SetUpLocalSession();
  } else {
    ReadSetUp();
    // What a writer killed half-way left beside the drop file last time.
    KeptDropFile(door.drop_file_path).RemoveStaleRewrites();
  }
  NoteDropFileRead();
  if (door.first_name.empty()) {
    size_t blank = door.user_name.find(' ');
    if (blank != std::string::npos) door.first_name = door.user_name.substr(0, blank);
  }
}

// Started by a BBS, a local session on descriptors that are no terminal
// would run unseen, its caller left with nothing.
void RequireASeenLocalSession() {
  if (!NoLine() || LocalTestSession()) return;
  const std::string problem = LocalSessionProblem();
  if (!problem.empty()) {
    EndForFailure(exit_status::kLine, platform::code::kDeviceUnavailable, site::kStartupTail,
                  "standard input and output", "line: " + problem);
  }
}

// The text goes on where the console's cursor is, above the status lines.
void TakeTheConsoleCursor() {
  platform::Console& console = platform::console();
  door.cursor_row = static_cast<int16_t>(console.CursorRow() > 23 ? 23 : console.CursorRow());
  door.cursor_col = static_cast<int16_t>(console.CursorCol());
}

// Only once the line is open is it known whether fd 0 and 1 are the
// caller's, and which node a console attached to this session is for. The
// session goes on whether or not the sysop can attach, but the sysop hears
// of it as of any failure.
void OfferTheConsole() {
  platform::SetSessionDescriber(DescribeSession);
  platform::TakeSysopTerminal(door.node_number);
  for (const platform::ConsoleTrouble& trouble : platform::TakeConsoleTroubles()) {
    TellFailure(platform::code::kPathFileAccessError, site::kDoorStartup, trouble.place, "console: " + trouble.why);
  }
}

}  // namespace

void TakeCommandLine() {
  const CommandLine options = ParseCommandLine(platform::process().Arguments());
  SetOptions(options);
  if (!options.error.empty()) {
    EndForFailure(exit_status::kUsage, platform::code::kSyntaxError, site::kDoorStartup, options.error_option,
                  "command line: " + options.error);
  }
  door.command_line = NormaliseCommandLine(options.tail);
  ForgetPathsAsWritten();
  NotePathAsWritten(ConfigurationPath(door.command_line), ConfigurationPath(CommandLineAsWritten(options.tail)));
  door.com_irq = static_cast<int16_t>(InterruptLine(door.command_line, platform::process().GetEnv("IRQ")));
  door.use_fossil = AsksForInheritedLine(door.command_line);
}

void DoorStartup() {
  platform::ErrorSite site(site::kDoorStartup);
  StartTheSession();
  TakeCommandLine();
  ReadTheCaller();
  platform::ErrorSite tail(site::kStartupTail);
  DecideWhetherLocal();
  RequireASeenLocalSession();
  ShowStatusLine();
  TakeTheConsoleCursor();
  if (!NoLine()) OpenLine();
  OfferTheConsole();
}

}  // namespace hingework
