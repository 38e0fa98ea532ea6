// The set-up check, in the order a session starts.
#include "framework/session/set_up_check.h"

#include <string>
#include <vector>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/output/file_viewer.h"
#include "framework/output/status_line.h"
#include "framework/session/command_line.h"
#include "framework/session/door_clock.h"
#include "framework/session/door_flags.h"
#include "framework/session/door_state.h"
#include "framework/session/error_sites.h"
#include "framework/session/error_trap.h"
#include "framework/session/options.h"
#include "framework/session/startup.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/shown_text.h"

namespace hingework {

namespace {

// Every line holds text from files (paths, the configuration's lines, the
// drop file's fields): no control byte of theirs reaches the terminal.
void Say(const std::string& line) { platform::process().Say(platform::ShownHere(line, platform::TextKind::kName)); }

std::string YesOrNo(bool yes) { return yes ? "yes" : "no"; }

// 1, 2, 3, 5 as "1-3, 5".
std::string Ranges(const std::vector<int>& numbers) {
  std::string text;
  for (size_t i = 0; i < numbers.size();) {
    size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(numbers[i]);
    if (j > i) text += "-" + std::to_string(numbers[j]);
    i = j + 1;
  }
  return text;
}

void TellScreens() {
  const std::string& screens = Options().screens;
  Say("screens: " + (screens.empty() ? std::string("the working directory") : platform::ResolvePath(screens)));
  for (const char* name : {"82", "MENU"}) {
    if (!platform::FileExists(ScreenFilePath(name))) {
      Say(std::string("problem: the screen ") + name + " is missing: the caller sees \"File not found!\" there");
    }
  }
  std::vector<int> found, missing;
  for (int n = 1; n <= 80; ++n)
    (platform::FileExists(ScreenFilePath(std::to_string(n))) ? found : missing).push_back(n);
  Say("screens found: " + std::string(platform::FileExists(ScreenFilePath("82")) ? "82 " : "") +
      (platform::FileExists(ScreenFilePath("MENU")) ? "MENU " : "") +
      (found.empty() ? "no numbered screen" : Ranges(found)));
  if (!missing.empty()) Say("problem: numbered screens missing: " + Ranges(missing));
}

// A path as the sysop wrote it, where the door found it under another case,
// or that nothing is there by that name (a file that is there but cannot be
// read is a problem of its own, told with its reason).
std::string AsFound(const std::string& named, const std::string& looked_up) {
  const std::string resolved = platform::ResolvePath(looked_up);
  if (!platform::NameExists(resolved)) return named + " (not there)";
  return platform::NamedAsFound(named, resolved);
}

}  // namespace

void CheckSetUp() {
  platform::ErrorSite site(site::kDoorStartup);
  MarkDoorStart();
  TakeCommandLine();
  CommandLine options = Options();
  options.check = true;
  SetOptions(options);
  if (AsksForLocalSession(door.command_line)) {
    Say("session: a local test session (LOCAL): no configuration file, drop file or line");
    TellScreens();
    throw platform::ProgramEnd{exit_status::kOrdinary};
  }

  const std::string configuration = ConfigurationPath(door.command_line);
  Say("configuration file: " + AsFound(PathAsWritten(configuration), configuration));
  ReadConfigurationFile();
  const std::vector<std::string>& lines = ConfigurationLines();
  for (size_t i = 0; i < lines.size() && i < 6; ++i) {
    Say("configuration line " + std::to_string(i + 1) + ": " + lines[i]);
  }
  if (!Options().drop_file.empty()) Say("drop file from --drop-file, in place of line 1");
  Say("drop file: " + AsFound(platform::LocalPathFromDos(PathAsWritten(door.drop_file_path)),
                              platform::LocalPathFromDos(door.drop_file_path)));

  const std::string format = ReadDropFile();
  Say("format: " + format);
  if (door.first_name.empty()) {
    const size_t blank = door.user_name.find(' ');
    if (blank != std::string::npos) door.first_name = door.user_name.substr(0, blank);
  }
  DecideWhetherLocal();
  ShowStatusLine();  // the time figures, as the session's first refresh makes them
  Say("caller: " + platform::ShownHere(door.user_name, platform::TextKind::kCp437));
  Say("node: " + std::to_string(door.node_number));
  Say("time left: " + std::to_string(door.minutes_left) + " minutes");
  if (door.minutes_left < 2) Say("problem: less than 2 minutes left: the session would end at once");
  Say("security level: " + std::to_string(door.security_level));
  Say("ANSI: " + YesOrNo(AnsiOn()) + " (the terminal is probed at the start)");

  int status = exit_status::kOrdinary;
  if (NoLine()) {
    Say("line: none: the drop file says the session is local");
    if (door.drop_file_kind == kind::kDoor32Sys && door.line_type == 0 && door.line_handle > 2 && !UsesFossil()) {
      Say("note: DOOR32.SYS names handle " + std::to_string(door.line_handle) +
          ": when the BBS starts the door with a connected socket there (as WWIV does), that socket is the caller's "
          "line");
    }
    const std::string problem = LocalSessionProblem();
    if (!problem.empty()) {
      Say("note: " + problem + " here; the BBS hands the caller over, so this is known when it starts the door");
    }
  } else {
    const LinePlan plan = PlanLine();
    Say("line: " + plan.what + (plan.settings.telnet ? ", telnet" : "") +
        (plan.settings.charset == platform::LineCharset::kUtf8 ? ", charset utf8" : ""));
    if (!plan.settings.connect_path.empty() || plan.settings.connect_port > 0) {
      Say("note: the BBS listens there only while it starts the door; the node runs headless (--attach)");
    }
    if (plan.known_only_under_the_bbs) {
      Say("note: " + plan.problem + " here; the BBS hands the caller over, so this is known when it starts the door");
    } else if (!plan.problem.empty()) {
      Say("problem: line: " + plan.problem);
      status = exit_status::kLine;
    }
    platform::Process& process = platform::process();
    if (plan.settings.fossil && process.StartingDescriptor(0) == platform::DescriptorKind::kTerminal) {
      Say("note: standard input and output are this terminal now; under the BBS they are the caller's line");
    }
  }
  TellScreens();
  throw platform::ProgramEnd{status};
}

}  // namespace hingework
