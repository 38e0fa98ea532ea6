// The configuration file, and the drop-file dispatch by the name it gives.
#include "framework/session/configuration_file.h"

#include <cstdint>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/text_drop_file.h"
#include "framework/ending/error_trap.h"
#include "framework/output/screen_control.h"
#include "framework/output/screen_save.h"
#include "framework/state/command_line.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "framework/state/options.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace hingework {

namespace {

std::vector<std::string> configuration_lines;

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

// DORINFOx.DEF by the old rule (the last twelve characters hold DORINFO),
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
      ReadShowingFailures(row.read);
      return row.format;
    }
  }
  platform::ErrorSite site(site::kStartupTail);
  ConfigurationError();
}

// What a failed read shows and reports, as it is the moment the reader
// found it.
[[noreturn]] void EndForDropFile(const DropFileFailure& failure) {
  if (!failure.screen.empty() && !CheckingSetUp()) {
    platform::Console& console = platform::console();
    console.SetColours(7, 0);
    console.ClearAll();
    console.WriteAt(19, 20, failure.screen, 12, 0);
    DelaySecondsOrKey(4);
  }
  if (failure.what.empty()) ReportError(failure.code, failure.site, failure.subject, failure.reason);
  EndForFailure(exit_status::kDropFile, failure.code, failure.site, failure.subject, failure.what, failure.reason);
}

}  // namespace

void ReadShowingFailures(const std::function<void()>& read) {
  try {
    read();
  } catch (const DropFileFailure& failure) {
    EndForDropFile(failure);
  }
}

const std::vector<std::string>& ConfigurationLines() { return configuration_lines; }

void ForgetConfigurationLines() { configuration_lines.clear(); }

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

}  // namespace hingework
