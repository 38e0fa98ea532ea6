// ZENTHARO: shows the sysop's screen files to a caller. The program's entry:
// the Linux platform set up for the kind of session the command line asks
// for, then the viewer under the framework's error trap.
#include <cstdio>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "framework/attach_command.h"
#include "framework/command_line.h"
#include "framework/error_trap.h"
#include "framework/options.h"
#include "framework/version.h"
#include "platform/console_dump.h"
#include "platform/linux_platform.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/process_linux.h"

int main(int argc, char** argv) {
  // First of all, what the BBS handed over: before the door opens a file of
  // its own, which could take the number of a descriptor it named.
  platform::NoteStartingDescriptors();
  platform::ReopenStandardDescriptors();
  const hingework::CommandLine options = hingework::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (options.error.empty() && options.help) {
    std::fputs(hingework::UsageText("zentharo").c_str(), stdout);
    return 0;
  }
  if (options.error.empty() && options.version) {
    std::printf("%s%s\n%s %s\n", zentharo::kDoorName, zentharo::kDoorVersion, hingework::kFrameworkName,
                hingework::kFrameworkVersion);
    return 0;
  }
  // The attach command starts no session: no platform, no log.
  if (hingework::IsConsoleCommand(options)) return hingework::RunAttachCommand(options, "zentharo");
  const std::string command_line = hingework::NormaliseCommandLine(options.tail);
  const bool local = options.error.empty() && hingework::AsksForLocalSession(command_line);
  // A BBS that hands the caller over on standard input and output runs the
  // node headless: that terminal is the caller's, not the sysop's. Without
  // /FD, fd 0 and 1 are the sysop's only if the line turns out to be
  // elsewhere.
  platform::TerminalPlan plan = platform::TerminalPlan::kBesideLine;
  if (local) plan = platform::TerminalPlan::kNow;
  if (!local && hingework::AsksForInheritedLine(command_line)) plan = platform::TerminalPlan::kNone;
  if (!options.error.empty()) plan = platform::TerminalPlan::kNone;
  platform::LinuxPlatform linux_platform(argc, argv, plan, local);
  const int exit_code = hingework::RunUnderErrorTrap([] { zentharo::RunViewer(); });
  // What the local console showed at the end, for a headless node's sysop
  // (and for the end-to-end tests).
  const std::string dump = platform::process().GetEnv("HINGEWORK_CONSOLE_DUMP");
  if (!dump.empty()) platform::DumpConsole(platform::console(), dump);
  return exit_code;
}
