// DoorStartup, its drop-file dispatch, and DetectAnsi.
#include "framework/session/startup.h"

#include <cstdint>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/text_drop_file.h"
#include "framework/output/screen_control.h"
#include "framework/output/screen_save.h"
#include "framework/output/status_line.h"
#include "framework/output/text_writer.h"
#include "framework/session/command_line.h"
#include "framework/session/door_clock.h"
#include "framework/session/door_flags.h"
#include "framework/session/door_state.h"
#include "framework/session/error_sites.h"
#include "framework/session/error_trap.h"
#include "framework/session/options.h"
#include "framework/session/session_end.h"
#include "framework/session/time_watch.h"
#include "framework/sysop/console_session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace hingework {

namespace {

std::vector<std::string> configuration_lines;

// A whole second as DelaySeconds counts it: 18 ticks of the PC timer.
constexpr int64_t kTicksPerSecond = 18;
// How long the rest of a cursor-position report may take after its "[".
constexpr int64_t kRestOfTheReportMs = 50;

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Last12(const std::string& path) { return path.size() > 12 ? path.substr(path.size() - 12) : path; }

void ReadUserinfoWithDoorSys() {
  const std::string userinfo_path = door.drop_file_path;
  door.drop_file_path = userinfo_path.substr(0, userinfo_path.size() - 12) + "DOOR.SYS";
  ReadDoorSys();
  door.drop_file_path = userinfo_path;
  ReadUserinfoDat();
}

void ReadGtuserWithPortAndNode() {
  if (configuration_lines.size() >= 5) door.com_port = Int16FromText(configuration_lines[4]);
  if (configuration_lines.size() >= 6) door.node_number = Int16FromText(configuration_lines[5]);
  if (door.com_port < 1) door.com_port = 1;
  if (door.node_number < 1) door.node_number = 1;
  ReadGtuserBbs();
}

// The first row whose test holds on drop_file_path picks the reader.
struct DispatchRow {
  const char* format;
  int16_t site;
  bool (*matches)(const std::string& path);
  void (*read)();
};

// DORINFOx.DEF by the Part's rule (the last twelve characters hold DORINFO),
// and DORINFO<digits>.DEF as BBSes with nodes of 10 and up name it.
bool IsDorinfo(const std::string& path) {
  return Last12(path).find("DORINFO") != std::string::npos || !DorinfoNodeDigits(path).empty();
}

// Tested on the path in capitals, so a drop file named in any case is known.
// clang-format off
const DispatchRow kDispatch[] = {
    {"DOOR32.SYS", site::kDispatchDoor32Sys, [](const std::string& p) { return EndsWith(p, "DOOR32.SYS"); }, ReadDoor32Sys},
    {"PCBOARD.SYS", site::kDispatchPcboardSys, [](const std::string& p) { return EndsWith(p, "PCBOARD.SYS"); }, ReadPcboardSys},
    {"USERS.SYS", site::kDispatchUsersSys, [](const std::string& p) { return EndsWith(p, "USERS.SYS"); }, ReadUsersSys},
    {"DOOR.SYS", site::kDispatchDoorSys, [](const std::string& p) { return EndsWith(p, "DOOR.SYS"); }, ReadDoorSys},
    {"CALLINFO.BBS", site::kDispatchCallinfo, [](const std::string& p) { return EndsWith(p, "CALLINFO.BBS"); }, ReadCallinfoBbs},
    {"DORINFOx.DEF", site::kDispatchDorinfo, IsDorinfo, ReadDorinfoDef},
    {"SFDOORS.DAT", site::kDispatchSfdoors, [](const std::string& p) { return EndsWith(p, "SFDOORS.DAT"); }, ReadSfdoorsDat},
    {"USERINFO.DAT (with the DOOR.SYS beside it)", site::kDispatchUserinfo, [](const std::string& p) { return EndsWith(p, "USERINFO.DAT"); }, ReadUserinfoWithDoorSys},
    {"GTUSER.BBS", site::kDispatchGtuserTribbs, [](const std::string& p) { return EndsWith(p, "GTUSER.BBS"); },
     ReadGtuserWithPortAndNode},
    {"TRIBBS.SYS", site::kDispatchGtuserTribbs, [](const std::string& p) { return EndsWith(p, "TRIBBS.SYS"); },
     ReadTribbsSys},
};
// clang-format on

// Messages before the line is open go to the local console only.
void LocalMessage(const std::string& text) {
  platform::Console& console = platform::console();
  console.WriteAt(console.CursorRow(), console.CursorCol(), text, 7, 0);
  console.LineEnd();
}

[[noreturn]] void NoConfigurationFile() {
  if (CheckingSetUp()) {
    EndForFailure(exit_status::kConfiguration, platform::code::kFileNotFound, site::kConfigurationFile, "",
                  "configuration: No Configuration file has been specified!");
  }
  platform::Console& console = platform::console();
  console.SetColours(7, 0);
  console.ClearAll();
  console.Beep();
  DrawBanner("ERROR!", "#", 8, 20, MakeAttribute(31, 4));
  console.WriteAt(20, 20, "No Configuration file has been specified!", 7, 0);
  DelaySeconds(3);
  EndForFailure(exit_status::kConfiguration, platform::code::kFileNotFound, site::kConfigurationFile, "",
                "configuration: No Configuration file has been specified!");
}

[[noreturn]] void ConfigurationError() {
  const std::string drop_file = PathAsWritten(door.drop_file_path);
  if (CheckingSetUp()) {
    EndForFailure(exit_status::kConfiguration, platform::code::kBadFileName, site::kStartupTail, drop_file,
                  "configuration: the drop file's name matches no format (DOOR32.SYS, DOOR.SYS, PCBOARD.SYS, "
                  "USERS.SYS, CALLINFO.BBS, DORINFOx.DEF, SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS, TRIBBS.SYS)");
  }
  platform::console().Beep();
  platform::console().LineEnd();
  LocalMessage("Configuration error!  You must specify the path to one of the following:");
  LocalMessage("DOOR32.SYS, USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
  LocalMessage("DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS");
  DelaySeconds(3);
  EndForFailure(exit_status::kConfiguration, platform::code::kBadFileName, site::kStartupTail, drop_file,
                "configuration: the drop file's name matches no format");
}

[[noreturn]] void SerialDeviceUnusable(const std::string& device) {
  EndForFailure(exit_status::kLine, platform::code::kDeviceUnavailable, site::kStartupTail, device,
                "line: the serial device of COM" + std::to_string(door.com_port) + " cannot be opened as a terminal");
}

void SetUpLocalSession() {
  door.user_name = "SysOp";
  door.first_name = "SysOp";
  door.minutes_left_at_start = 999;
  door.times_on = 1;
  door.bbs_name = "Local";
  door.com_port = 1;
  door.local_mode = 1;
  door.node_number = 1;
  door.local_display = -1;
  door.logon_time = CurrentHhMm();
  TakeLogonMinute();
  std::string today = TodayMmDdYy();  // mm-dd-yy
  door.last_call_date = today.substr(0, 2) + today.substr(3, 2) + today.substr(6, 2);
  door.baud_rate = "LOCAL";
  door.port_rate = "LOCAL";
  door.ansi_mode = -1;
  door.colour_mode = -1;
}

// Each token once, its first occurrence, in the order of the table; the
// value is put in as it is. The tokens are found in any case.
std::string ReplaceTokens(std::string path) {
  platform::Process& process = platform::process();
  for (const char* token : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"}) {
    const std::string marker = std::string("%") + token + "%";
    size_t at = NormaliseCommandLine(path).find(marker);
    if (at != std::string::npos) path.replace(at, marker.size(), process.GetEnv(token));
  }
  return path;
}

constexpr size_t kConfigurationLines = 4;

// Lines 1 to 4 of the configuration file into the door state; --drop-file
// takes the place of line 1, its case kept. The path is matched as the
// command line has it, upper-cased, and named as the sysop wrote it.
void ReadConfiguration(const std::string& path) {
  platform::ErrorSite site(site::kConfigurationFile);
  const std::string named = PathAsWritten(path);
  // Switches go after the configuration file: a BBS's command line that
  // puts /FD first has no configuration file at all.
  if (path == "/FD" && !platform::FileExists(path)) {
    platform::Fail(platform::code::kFileNotFound, named,
                   "the first word, " + named + ", is where the configuration file goes; /FD goes after it");
  }
  configuration_lines = platform::ReadTextLines(path, -1, named);
  if (configuration_lines.size() < kConfigurationLines) {
    platform::Fail(
        platform::code::kInputPastEnd, platform::NamedAsFound(named, platform::ResolvePath(path)),
        "needs " + std::to_string(kConfigurationLines) + " lines, has " + std::to_string(configuration_lines.size()));
  }
  for (std::string& line : configuration_lines) line = Trim(line);

  const std::string& given = Options().drop_file;
  if (given.empty()) {
    door.drop_file_path = ReplaceTokens(NormaliseCommandLine(configuration_lines[0]));
    NotePathAsWritten(door.drop_file_path, ReplaceTokens(CommandLineAsWritten(configuration_lines[0])));
  } else {
    door.drop_file_path = ReplaceTokens(given);
  }
  door.bbs_name = configuration_lines[1];
  door.sysop_first_name = configuration_lines[2];
  door.sysop_last_name = configuration_lines[3];
  door.sysop_name = door.sysop_first_name + " " + door.sysop_last_name;
}

// Runs the reader of the first row that matches; returns the format's name.
const char* DispatchDropFile() {
  const std::string in_capitals = NormaliseCommandLine(door.drop_file_path);
  for (const DispatchRow& row : kDispatch) {
    platform::ErrorSite site(row.site);
    if (row.matches(in_capitals)) {
      row.read();
      return row.format;
    }
  }
  platform::ErrorSite site(site::kStartupTail);
  ConfigurationError();
}

std::string SerialDeviceVariable() { return "HINGEWORK_COM" + std::to_string(door.com_port); }

// What a descriptor is, and for one that cannot carry the caller why not.
const char* WhatTheDescriptorIs(platform::DescriptorKind kind) {
  switch (kind) {
    case platform::DescriptorKind::kClosed: return "is not open";
    case platform::DescriptorKind::kRegularFile: return "is a regular file";
    case platform::DescriptorKind::kOtherDevice: return "is /dev/null or another device that is not a terminal";
    case platform::DescriptorKind::kTerminal: return "is a terminal";
    case platform::DescriptorKind::kSocket: return "is a socket";
    case platform::DescriptorKind::kListeningSocket: return "is a listening socket, not a connection";
    case platform::DescriptorKind::kUnconnectedSocket: return "is a socket that is not connected";
    case platform::DescriptorKind::kDatagramSocket: return "is a datagram or packet socket, not a byte stream";
    case platform::DescriptorKind::kPipe: return "is a pipe, which carries bytes one way only";
    case platform::DescriptorKind::kOther: break;
  }
  return "is not a socket, a terminal or a pipe";
}

std::string HandleName(int handle) { return "handle " + std::to_string(handle); }

// DOOR32.SYS line type 0 is local; but WWIV on Linux writes it for every
// mode, with its caller's socket on line 2 in its socket mode. /FD keeps
// descriptors 0 and 1 the line: in WWIV's STDIO mode the door inherits the
// socket too, while WWIV itself reads it.
bool LocalTypeNamesASocket() {
  return door.drop_file_kind == kind::kDoor32Sys && door.line_type == 0 && !UsesFossil() && door.line_handle > 2 &&
         platform::process().StartingDescriptor(door.line_handle) == platform::DescriptorKind::kSocket;
}

bool Connects() { return !ConnectTarget(Options()).empty(); }

// A descriptor of 0 and 1 that is not a terminal, or -1.
int NotATerminal() {
  for (int fd : {0, 1}) {
    if (platform::process().StartingDescriptor(fd) != platform::DescriptorKind::kTerminal) return fd;
  }
  return -1;
}

void NotALine(LinePlan& plan, int handle, const std::string& what) {
  plan.problem = "DOOR32.SYS names handle " + std::to_string(handle) + ", which " + what;
  plan.subject = HandleName(handle);
  plan.known_only_under_the_bbs = true;
}

// The line a DOOR32.SYS names, checked against what the descriptors really
// are: BBSes disagree on what the pair means, and what is open wins.
void PlanDoor32Line(LinePlan& plan) {
  platform::Process& process = platform::process();
  platform::LineSettings& settings = plan.settings;
  const int handle = door.line_handle;
  const platform::DescriptorKind kind =
      handle >= 0 ? process.StartingDescriptor(handle) : platform::DescriptorKind::kClosed;
  const bool inherited_pair =
      platform::IsLineKind(process.StartingDescriptor(0)) && platform::IsLineKind(process.StartingDescriptor(1));
  // Read as a number, "abc" would be handle 0: the sysop's terminal, maybe.
  if ((door.line_type == 1 || door.line_type == 2) && !HoldsNumber(KeptLine(2))) {
    const std::string& line = KeptLine(2);
    plan.problem = "DOOR32.SYS line 2, the handle of the caller's line, " +
                   (line.empty() ? std::string("is empty") : "is \"" + line + "\", not a number");
    plan.subject = KeptDropFile(door.drop_file_path).Named();
    return;
  }
  switch (door.line_type) {
    case 0:  // local, but the socket it names is the caller's (DecideWhetherLocal)
      plan.what = "descriptor " + std::to_string(handle) + ", " + WhatTheDescriptorIs(kind) + " (DOOR32.SYS 0/" +
                  std::to_string(handle) + ", as WWIV writes it for its socket)";
      // In WWIV's STDIO mode descriptors 0 and 1 are a pty it relays to the
      // caller: never the sysop's.
      settings.headless = true;
      break;
    case 2:  // telnet or a socket: the handle, or fd 0 and 1 when it is -1
      if (handle < 0) {
        plan.what = "standard input and output (DOOR32.SYS " + std::to_string(door.line_type) + "/" +
                    std::to_string(handle) + ")";
        if (!inherited_pair)
          NotALine(plan, handle, "leaves the caller on standard input and output, which are no line");
        settings.fossil = true;
        return;
      }
      plan.what = "descriptor " + std::to_string(handle) + ", " + WhatTheDescriptorIs(kind) + " (DOOR32.SYS 2/" +
                  std::to_string(handle) + ")";
      break;
    case 1:  // a serial line: a terminal, whose carrier is DCD
      plan.what = "serial descriptor " + std::to_string(handle) + " (DOOR32.SYS 1/" + std::to_string(handle) + ")";
      if (handle < 0 || kind != platform::DescriptorKind::kTerminal) {
        NotALine(plan, handle,
                 handle < 0 ? std::string("is no descriptor")
                            : std::string(WhatTheDescriptorIs(kind)) + ", not the serial terminal line type 1 needs");
      }
      settings.serial_descriptor = true;
      break;
    default:
      plan.problem =
          "DOOR32.SYS names line type " + std::to_string(door.line_type) + " (0 local, 1 serial, 2 telnet or socket)";
      plan.subject = "line type " + std::to_string(door.line_type);
      return;
  }
  settings.descriptor = handle;
  // fd 0 of a pty may be open for reading only: what goes out goes to fd 1
  // of the same pty.
  if (handle == 0 && process.SameStartingDescriptor(0, 1)) settings.descriptor_out = 1;
}

// Whatever made it so, the one handle that becomes the line must carry the
// caller both ways: on a pipe or a socket with no peer the first read or
// write fails, and would pass for the caller hanging up.
void RequireACaller(LinePlan& plan) {
  const int handle = plan.settings.descriptor;
  if (handle < 0 || !plan.problem.empty()) return;
  const platform::DescriptorKind kind = platform::process().StartingDescriptor(handle);
  if (!platform::CarriesACaller(kind)) NotALine(plan, handle, WhatTheDescriptorIs(kind));
}

[[noreturn]] void LineFails(const LinePlan& plan) {
  EndForFailure(
      exit_status::kLine,
      plan.subject.rfind("HINGEWORK_COM", 0) == 0 ? platform::code::kDeviceUnavailable : platform::code::kBadFileNumber,
      site::kStartupTail, plan.subject, "line: " + plan.problem);
}

void OpenLine() {
  platform::Line& line = platform::line();
  const platform::LineSettings settings = SessionLineSettings();
  const bool device = !settings.fossil && settings.descriptor < 0;
  door.fossil_status = static_cast<int16_t>(line.Open(settings));
  if (Connects() && door.fossil_status != platform::kDriverPresent) {
    const std::string target = ConnectTarget(Options());
    EndForFailure(exit_status::kLine, platform::code::kDeviceUnavailable, site::kStartupTail, target,
                  "line: cannot connect to " + target + " (--connect): " + line.WhyNotOpen());
  }
  if (device && door.fossil_status != platform::kDriverPresent) SerialDeviceUnusable(settings.device);
  if (!settings.fossil && settings.descriptor >= 0 && door.fossil_status != platform::kDriverPresent) {
    EndForFailure(exit_status::kLine, platform::code::kBadFileNumber, site::kStartupTail,
                  HandleName(settings.descriptor),
                  "line: " + HandleName(settings.descriptor) + " cannot be used as the caller's line");
  }
  if (settings.fossil && door.fossil_status != platform::kDriverPresent) {
    ClearScreen(0);
    WriteText("Fossil driver not initialized!", 12, 0, 1, 0, 10, 1, 1, 1, 0, 0);
    DelaySeconds(5);
    TellFailure(platform::code::kDeviceUnavailable, site::kStartupTail, "standard input and output",
                "line: /FD, but standard input and output are not a pty, a connected socket or a pipe");
    EndSession("Y", exit_status::kLine);
  }
  line.ArmNotice();
}

[[noreturn]] void NoTerminalForALocalSession(const std::string& problem) {
  EndForFailure(exit_status::kLine, platform::code::kDeviceUnavailable, site::kStartupTail, "standard input and output",
                "line: " + problem);
}

}  // namespace

const std::vector<std::string>& ConfigurationLines() { return configuration_lines; }

void DecideWhetherLocal() {
  door.local_mode = door.baud_rate == "LOCAL" ? 1 : 0;
  if (door.local_mode == 0 || LocalTestSession() || !(Connects() || LocalTypeNamesASocket())) return;
  // A caller on a line after all. DOOR32.SYS is never written back, so its
  // rate can be taken as read again where its reader put "LOCAL".
  if (door.drop_file_kind == kind::kDoor32Sys) {
    door.baud_rate = KeptLine(3);
    door.port_rate = door.baud_rate;
    door.com_port = 1;
  }
  door.local_mode = 0;
}

std::string LocalSessionProblem() {
  const int fd = NotATerminal();
  if (fd < 0) return {};
  std::string why = "the drop file says the session is local";
  if (door.drop_file_kind == kind::kDoor32Sys && door.line_type == 0) {
    why = "DOOR32.SYS says line type 0 (local)";
    const int handle = door.line_handle;
    if (handle > 2) {
      why += " and names handle " + std::to_string(handle) + ", which " +
             WhatTheDescriptorIs(platform::process().StartingDescriptor(handle));
    }
  }
  return why + "; a local session needs descriptors 0 and 1 to be a terminal, and descriptor " + std::to_string(fd) +
         " " + WhatTheDescriptorIs(platform::process().StartingDescriptor(fd)) +
         (UsesFossil() ? "" : " (start the door with /FD when the BBS hands the caller over on them)");
}

LinePlan PlanLine() {
  LinePlan plan;
  platform::LineSettings& settings = plan.settings;
  settings.port = door.com_port;
  settings.irq = door.com_irq;
  settings.fossil = UsesFossil();
  settings.flow = 3;
  settings.telnet = Options().telnet;
  settings.charset = Options().charset;
  if (Connects()) {
    // Over /FD and the drop file's handle: the BBS waits for this one.
    settings.fossil = false;
    settings.connect_port = Options().connect_port;
    settings.connect_path = Options().connect_path;
    // The BBS keeps descriptors 0 and 1 (ENiGMA½ a pty it reads no more).
    settings.headless = true;
    plan.what = "a connection to " + ConnectTarget(Options()) + " (--connect), made when the door starts";
  } else if (settings.fossil) {
    plan.what = "standard input and output (/FD)";
  } else if (door.drop_file_kind == kind::kDoor32Sys) {
    PlanDoor32Line(plan);
  } else {
    const std::string variable = SerialDeviceVariable();
    settings.device = platform::process().GetEnv(variable);
    plan.what =
        "COM" + std::to_string(door.com_port) + " on " + (settings.device.empty() ? "no device" : settings.device);
    // The door does not guess a device: a BBS that hands the caller over on
    // standard input and output but forgot /FD would otherwise give the
    // caller's terminal the sysop's console.
    if (settings.device.empty()) {
      plan.problem = "no device for COM" + std::to_string(door.com_port) +
                     ": start the door with /FD when the BBS hands the caller over on standard input and output, "
                     "or set " +
                     variable + " to the serial device";
      plan.subject = variable;
    }
  }
  RequireACaller(plan);
  return plan;
}

platform::LineSettings SessionLineSettings() {
  const LinePlan plan = PlanLine();
  if (!plan.problem.empty()) LineFails(plan);
  return plan.settings;
}

void ReadConfigurationFile() {
  const std::string configuration = ConfigurationPath(door.command_line);
  if (configuration.empty()) NoConfigurationFile();
  ReadConfiguration(configuration);
}

const char* ReadDropFile() {
  const char* format = DispatchDropFile();
  if (Options().node > 0) door.node_number = static_cast<int16_t>(Options().node);
  return format;
}

const char* ReadSetUp() {
  ReadConfigurationFile();
  return ReadDropFile();
}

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
  door.use_fossil = AsksForInheritedLine(door.command_line) ? 1 : 0;
}

void DoorStartup() {
  platform::ErrorSite site(site::kDoorStartup);
  configuration_lines.clear();
  door.minutes_adjust = 0;
  MarkDoorStart();
  door.last_activity_seconds = IntervalSeconds();
  door.cursor_row = 1;
  door.cursor_col = 1;

  TakeCommandLine();
  if (AsksForLocalSession(door.command_line)) {
    SetUpLocalSession();
  } else {
    ReadSetUp();
    // What a writer killed half-way left beside the drop file last time.
    KeptDropFile(door.drop_file_path).RemoveStaleRewrites();
  }
  NoteDropFileRead();

  platform::ErrorSite tail(site::kStartupTail);
  if (door.first_name.empty()) {
    size_t blank = door.user_name.find(' ');
    if (blank != std::string::npos) door.first_name = door.user_name.substr(0, blank);
  }
  DecideWhetherLocal();
  // Started by a BBS, a local session on descriptors that are no terminal
  // would run unseen, its caller left with nothing.
  if (NoLine() && !LocalTestSession()) {
    const std::string problem = LocalSessionProblem();
    if (!problem.empty()) NoTerminalForALocalSession(problem);
  }
  ShowStatusLine();
  platform::Console& console = platform::console();
  door.cursor_row = static_cast<int16_t>(console.CursorRow() > 23 ? 23 : console.CursorRow());
  door.cursor_col = static_cast<int16_t>(console.CursorCol());
  if (!NoLine()) OpenLine();
  // Only now is it known whether fd 0 and 1 are the caller's, and which
  // node a console attached to this session is for.
  platform::SetSessionDescriber(DescribeSession);
  platform::TakeSysopTerminal(door.node_number);
  // The session goes on: the caller is served whether or not the sysop can
  // attach, but the sysop hears of it as of any failure.
  for (const platform::ConsoleTrouble& trouble : platform::TakeConsoleTroubles()) {
    TellFailure(platform::code::kPathFileAccessError, site::kDoorStartup, trouble.place, "console: " + trouble.why);
  }
}

void DetectAnsi() {
  platform::ErrorSite site(site::kDetectAnsi);
  if (NoLine()) {
    door.ansi_mode = -1;
    return;
  }
  platform::Line& line = platform::line();
  platform::Clock& clock = platform::clock();
  for (int attempt = 0; attempt < 2; ++attempt) {
    line.FlushReceive();
    line.Send(door.esc_text + "[6n");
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
            door.ansi_mode = -1;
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
