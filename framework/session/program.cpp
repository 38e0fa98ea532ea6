// RunProgram.
#include "framework/session/program.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/ending/error_trap.h"
#include "framework/session/set_up_check.h"
#include "framework/session/version.h"
#include "framework/state/command_line.h"
#include "framework/state/door_state.h"
#include "framework/state/options.h"
#include "framework/sysop/attach_command.h"
#include "platform/console.h"
#include "platform/console_dump.h"
#include "platform/failure.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/process_linux.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace hingework {

namespace {

// RunProgram is running the door's flow.
bool running_flow = false;

// What the local console showed at the end, for a headless node's sysop
// (and for the end-to-end tests).
void DumpConsoleWhereAsked() {
  const std::string dump = platform::process().GetEnv("HINGEWORK_CONSOLE_DUMP");
  if (!dump.empty()) platform::DumpConsole(platform::console(), dump);
}

}  // namespace

void EndProgramNow(int exit_status) {
  if (!running_flow) throw platform::ProgramEnd{exit_status};
  DumpConsoleWhereAsked();
  // The platform's exit hook puts the terminal and the line back.
  std::exit(exit_status);
}

int RunProgram(int argc, char** argv, const ProgramIdentity& identity, const std::function<void()>& door_main) {
  // First of all, what the BBS handed over: before the door opens a file of
  // its own, which could take the number of a descriptor it named.
  platform::NoteStartingDescriptors();
  platform::ReopenStandardDescriptors();
  const CommandLine options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (options.error.empty() && options.help) {
    std::fputs(UsageText(identity.program).c_str(), stdout);
    return exit_status::kOrdinary;
  }
  if (options.error.empty() && options.version) {
    // Two versions a sysop meets: the door's, which its package carries, and the framework's.
    std::printf("%s%s (the door and its package)\n%s %s (the door framework it is built on)\n",
                identity.door_name.c_str(), identity.door_version.c_str(), kFrameworkName, kFrameworkVersion);
    return exit_status::kOrdinary;
  }
  // The attach command starts no session: no platform, no log.
  if (IsConsoleCommand(options)) return RunAttachCommand(options, identity.program);
  const std::string command_line = NormaliseCommandLine(options.tail);
  const bool local = options.error.empty() && AsksForLocalSession(command_line);
  // A BBS that hands the caller over on standard input and output runs the
  // node headless: that terminal is the caller's, not the sysop's. Without
  // /FD, fd 0 and 1 are the sysop's only if the line turns out to be
  // elsewhere.
  platform::TerminalPlan plan = platform::TerminalPlan::kBesideLine;
  if (local) plan = platform::TerminalPlan::kNow;
  if (!local && AsksForInheritedLine(command_line)) plan = platform::TerminalPlan::kNone;
  if (!options.error.empty() || options.check) plan = platform::TerminalPlan::kNone;
  platform::LinuxPlatform linux_platform(argc, argv, plan, local);
  if (options.check) {
    return RunUnderErrorTrap([&identity] {
      door.door_name = identity.door_name;
      CheckSetUp();
    });
  }
  running_flow = true;
  const int exit_code = RunUnderErrorTrap(door_main);
  running_flow = false;
  DumpConsoleWhereAsked();
  return exit_code;
}

}  // namespace hingework
