// The set-up check, in the order a session starts.
#include "framework/session/set_up_check.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/text_drop_file.h"
#include "framework/ending/error_trap.h"
#include "framework/input/file_viewer.h"
#include "framework/output/status_line.h"
#include "framework/session/door_data.h"
#include "framework/session/startup.h"
#include "framework/state/command_line.h"
#include "framework/state/door_clock.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "framework/state/options.h"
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

// ZENTHARO's, until a door's identity says its own (CheckScreens).
const std::vector<std::string> kViewerScreens = {"82", "MENU"};

// The screens the door cannot do without (DoorIdentity::screens); none: the
// check says nothing of screens.
std::vector<std::string> needed_screens = kViewerScreens;

// The problems found, and the status the check ends with: the status of a
// failure a session would end on at its start, else kProblemsFound when
// anything else is wrong.
class Findings {
 public:
  // A failure start-up tells (as a problem, while checking) with its status.
  void Failed(int status) {
    if (status == exit_status::kOrdinary) return;
    if (failure_ == exit_status::kOrdinary) failure_ = status;
    any_ = true;
  }
  void Fails(int status, const std::string& text) {
    Say("problem: " + text);
    Failed(status);
  }
  // What a session would meet after its start, or live with.
  void Problem(const std::string& text) {
    Say("problem: " + text);
    any_ = true;
  }
  int Status() const {
    if (failure_ != exit_status::kOrdinary) return failure_;
    return any_ ? kProblemsFound : exit_status::kOrdinary;
  }

 private:
  int failure_ = exit_status::kOrdinary;
  bool any_ = false;
};

// A step of start-up as a session runs it; a failure is told by the trap
// (as a problem, while checking) and its status returned, so that what does
// not depend on the step can still be checked.
int Step(const std::function<void()>& step) {
  try {
    step();
    return exit_status::kOrdinary;
  } catch (...) {
    return ReportCurrentException();
  }
}

// A path as the sysop finds it: relative ones from the working directory.
std::string FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  const std::string here = platform::WorkingDirectory();
  if (path.empty() || path == ".") return here;
  return (here == "/" ? here : here + "/") + (path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
}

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

std::string WhyThere(const ScreensPlace& place) {
  using Why = ScreensPlace::Why;
  switch (place.why) {
    case Why::kOption: return "--screens";
    case Why::kWorkingDirectory: return "the working directory, which holds MENU";
    case Why::kConfigurationDirectory:
      return "the configuration file's directory, which holds MENU; the working directory does not";
    case Why::kInstalled:
      return "the installed example screens: neither the working directory nor the configuration file's directory "
             "holds MENU";
    case Why::kNone: break;
  }
  return "the working directory; no MENU there, beside the configuration file or among the installed screens";
}

void TellScreens(Findings& findings) {
  const ScreensPlace place = FindScreens();
  const std::string shown = FullPath(platform::ResolvePath(place.directory.empty() ? "." : place.directory));
  Say("screens: " + shown + " (" + WhyThere(place) + ")");
  if (place.why == ScreensPlace::Why::kInstalled) {
    Say("note: these are the examples that come with the door; put your own screens in the working directory or "
        "beside the configuration file, or name their directory with --screens");
  }
  // Without its directory no screen can be told missing on its own.
  const std::string unusable = platform::WhyNotAReadableDirectory(place.directory);
  if (!unusable.empty()) {
    findings.Problem("the screens directory " + shown + " " + unusable + ": the caller sees \"File not found!\"");
    return;
  }
  std::string found;
  for (const std::string& name : needed_screens) {
    if (platform::FileExists(ScreenFilePath(name))) {
      found += name + " ";
    } else {
      findings.Problem("the screen " + name + " is missing: the caller sees \"File not found!\" there");
    }
  }
  std::vector<int> numbered;
  for (int n = 1; n <= 80; ++n) {
    if (platform::FileExists(ScreenFilePath(std::to_string(n)))) numbered.push_back(n);
  }
  Say("screens found: " + found + (numbered.empty() ? "no numbered screen" : Ranges(numbered)));
}

void TellLog(Findings& findings) {
  const bool named = !Options().log.empty();
  std::string shown = FullPath(ErrorLogPath());
  std::string why;
  try {
    // Resolved as a failure's line would be, links judged the same way.
    const platform::KeptFile log(ErrorLogPath());
    shown = FullPath(log.Path());
    why = log.WhyAppendWouldFail();
  } catch (const platform::DoorError& refused) {
    why = platform::ShownHere(refused.subject, platform::TextKind::kName) + " is refused";
  }
  Say("error log: " + shown + (named ? " (--log)" : " (in the working directory)"));
  if (!why.empty()) {
    findings.Problem("the error log " + shown + " cannot be written (" + why +
                     "): a failure would be told on standard error only");
  }
}

// Where each format's contents give the node. DORINFOx.DEF gives it in its
// name, GTUSER.BBS by the configuration, and a node so given or defaulted
// to 1 cannot contradict --node.
struct NodeField {
  int16_t kind;
  const char* where;
};
// clang-format off
constexpr NodeField kNodeFields[] = {
    {kind::kDoor32Sys,   "DOOR32.SYS line 11"},
    {kind::kDoorSys,     "DOOR.SYS line 4"},
    {kind::kUserinfoDat, "line 4 of the DOOR.SYS beside USERINFO.DAT"},
    {kind::kCallinfoBbs, "CALLINFO.BBS line 35"},
    {kind::kSfdoorsDat,  "SFDOORS.DAT line 24"},
    {kind::kTribbsSys,   "TRIBBS.SYS line 11"},
    {kind::kPcboardSys,  "PCBOARD.SYS's node byte"},
    {kind::kUsersSys,    "the node byte of the PCBOARD.SYS beside USERS.SYS"},
};
// clang-format on

const NodeField* NodeFieldOf(int16_t drop_file_kind) {
  for (const NodeField& field : kNodeFields) {
    if (field.kind == drop_file_kind) return &field;
  }
  return nullptr;
}

// `read` is the node the reader left, before --node.
void TellNode(int read, Findings& findings) {
  const NodeField* field = NodeFieldOf(door.drop_file_kind);
  // CALLINFO.BBS's reader makes a missing line 35 node 1.
  if (door.drop_file_kind == kind::kCallinfoBbs && KeptLine(35).empty()) field = nullptr;
  const int asked = Options().node;
  const std::string from = field != nullptr && read > 0 ? field->where : "";
  if (asked <= 0) {
    Say("node: " + std::to_string(door.node_number) + (from.empty() ? "" : " (" + from + ")"));
    return;
  }
  Say("node: " + std::to_string(asked) + " (--node)");
  if (!from.empty() && read != asked) {
    findings.Problem("--node gives node " + std::to_string(asked) + ", but " + from + " says " + std::to_string(read) +
                     ": is the BBS's node number on the command line the right one?");
  }
}

void TellLine(Findings& findings) {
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
    return;
  }
  const LinePlan plan = PlanLine();
  Say("line: " + plan.what + (plan.settings.telnet ? ", telnet" : "") +
      (plan.settings.charset == platform::LineCharset::kUtf8 ? ", charset utf8" : ""));
  if (!plan.settings.connect_path.empty() || plan.settings.connect_port > 0) {
    Say("note: the BBS listens there only while it starts the door; the node runs headless (--attach)");
  }
  if (plan.known_only_under_the_bbs) {
    Say("note: " + plan.problem + " here; the BBS hands the caller over, so this is known when it starts the door");
  } else if (!plan.problem.empty()) {
    findings.Fails(exit_status::kLine, "line: " + plan.problem);
  }
  if (plan.settings.fossil && platform::process().StartingDescriptor(0) == platform::DescriptorKind::kTerminal) {
    Say("note: standard input and output are this terminal now; under the BBS they are the caller's line");
  }
}

// A path as the sysop wrote it, where the door found it under another case,
// or that nothing is there by that name (a file that is there but cannot be
// read is a problem of its own, told with its reason).
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the name as written, then as looked up
std::string AsFound(const std::string& named, const std::string& looked_up) {
  const std::string resolved = platform::ResolvePath(looked_up);
  if (!platform::NameExists(resolved)) return named + " (not there)";
  return platform::NamedAsFound(named, resolved);
}

// The configuration, the drop file, the caller and the line, each as far as
// the steps before it allow.
void CheckSession(Findings& findings) {
  const std::string configuration = ConfigurationPath(door.command_line);
  if (!configuration.empty()) {
    Say("configuration file: " + AsFound(PathAsWritten(configuration), configuration));
  }
  const int configured = Step(ReadConfigurationFile);
  const std::vector<std::string>& lines = ConfigurationLines();
  for (size_t i = 0; i < lines.size() && i < 6; ++i) {
    Say("configuration line " + std::to_string(i + 1) + ": " + Trim(lines[i]));
  }
  findings.Failed(configured);
  if (configured != exit_status::kOrdinary) return;

  Say(DataDirectoryReport());
  if (!Options().drop_file.empty()) Say("drop file from --drop-file, in place of line 1");
  Say("drop file: " + AsFound(platform::LocalPathFromDos(PathAsWritten(door.drop_file_path)),
                              platform::LocalPathFromDos(door.drop_file_path)));
  // The file's own node first, to hold --node against it.
  CommandLine options = Options();
  const int asked = options.node;
  options.node = 0;
  SetOptions(options);
  const char* format = nullptr;
  const int read = Step([&format] { format = ReadDropFile(); });
  options.node = asked;
  SetOptions(options);
  findings.Failed(read);
  if (read != exit_status::kOrdinary) return;
  const int file_node = door.node_number;
  if (asked > 0) door.node_number = static_cast<int16_t>(asked);

  Say(std::string("format: ") + format);
  if (door.first_name.empty()) {
    const size_t blank = door.user_name.find(' ');
    if (blank != std::string::npos) door.first_name = door.user_name.substr(0, blank);
  }
  DecideWhetherLocal();
  ShowStatusLine();  // the time figures, as the session's first refresh makes them
  Say("caller: " + platform::ShownHere(door.user_name, platform::TextKind::kCp437));
  TellNode(file_node, findings);
  Say("time left: " + std::to_string(door.minutes_left) + " minutes");
  if (door.minutes_left < 2) findings.Problem("less than 2 minutes left: the session would end at once");
  Say("security level: " + std::to_string(door.security_level));
  Say("ANSI: " + YesOrNo(AnsiOn()) + " (the terminal is probed at the start)");
  TellLine(findings);
}

}  // namespace

void CheckSetUp() {
  platform::ErrorSite site(site::kDoorStartup);
  MarkDoorStart();
  TakeCommandLine();  // a usage failure ends the check: nothing else is certain
  CommandLine options = Options();
  options.check = true;
  SetOptions(options);
  Findings findings;
  if (AsksForLocalSession(door.command_line)) {
    Say("session: a local test session (LOCAL): no configuration file, drop file or line");
  } else {
    CheckSession(findings);
  }
  if (!needed_screens.empty()) TellScreens(findings);
  TellLog(findings);
  throw platform::ProgramEnd{findings.Status()};
}

void CheckScreens(std::vector<std::string> names) { needed_screens = std::move(names); }

void CheckViewerScreens() { needed_screens = kViewerScreens; }

}  // namespace hingework
