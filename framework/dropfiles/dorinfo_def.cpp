// DORINFOx.DEF: the short text drop file whose name carries the node (the x,
// or the digits of DORINFO12.DEF). This file owns its line layout, its reader
// and its writer.
#include <iterator>
#include <string>
#include <vector>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/text_drop_file.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/ascii_case.h"
#include "platform/failure.h"

namespace hingework {

namespace {

constexpr int kLineCount = 13;

using S = DoorState;

// A BBS writes a number with a blank before it when it is not negative;
// it goes back that way.
std::string BlankedNumber(int64_t value) { return (value >= 0 ? " " : "") + NumberText(value); }

// "2400 BAUD,N,8,1": the rate is the first word.
void TakeLineSettings(LineText line) {
  door.line_settings = line;
  if (size_t blank = line.find(' '); blank != std::string::npos) door.baud_rate = line.substr(0, blank);
}

// Line 1 first.
// clang-format off
constexpr TextLine kLines[] = {
    {[](LineText s) { door.board_name = s; }, [] { return Trim(door.board_name); }},              //  1
    TextField<&S::board_sysop_first_name>(),                                                       //  2
    TextField<&S::board_sysop_last_name>(),                                                        //  3
    {[](LineText s) { door.com_port_name = s; },                                                   //  4 COM0 when local
     [] { return door.local_mode ? std::string("COM0") : door.com_port_name; }},
    {TakeLineSettings, [] { return door.line_settings; }},                                        //  5
    Unused(),                                                                                      //  6
    TextField<&S::first_name>(),                                                                   //  7
    TextField<&S::last_name>(),                                                                    //  8
    TextField<&S::city>(),                                                                         //  9
    {[](LineText s) {                                                                              // 10 0: no colour
       door.graphics_mode = s;
       door.colour_mode = s != "0";
     },
     [] { return door.graphics_mode; }},
    {[](LineText s) { door.security_level = Int32FromText(s); },                                  // 11
     [] { return BlankedNumber(door.security_level); },
     [](LineText s) { return BlankedNumber(Int32FromText(s)); }},
    {[](LineText s) { door.minutes_left_at_start = Int16FromText(s); },                           // 12
     [] { return BlankedNumber(door.minutes_left); },
     [](LineText s) { return BlankedNumber(Int16FromText(s)); }},
    {nullptr, nullptr, nullptr, true},                                                             // 13 only when there
};
// clang-format on

static_assert(std::size(kLines) == kLineCount);

constexpr TextLayout kLayout{.kind = kind::kDorinfoDef,
                             .read_site = site::kReadDorinfo,
                             .write_site = site::kWriteDorinfo,
                             .lines = kLines,
                             .minutes_line = 12};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The node the file's name carries. DORINFOx.DEF has it in the eighth of
// the last twelve characters of the path, where a letter (DORINFOA.DEF)
// gives node 1; BBSes with nodes of 10 and up write the digits whole
// (DORINFO12.DEF).
int16_t NodeFromFileName(const std::string& path) {
  const std::string digits = DorinfoNodeDigits(path);
  if (!digits.empty()) {
    const int16_t node = Int16FromText(digits);
    return node > 0 ? node : 1;
  }
  const size_t tail = path.size() > 12 ? path.size() - 12 : 0;
  const std::string x = path.size() > tail + 7 ? path.substr(tail + 7, 1) : "";
  const int16_t node = Int16FromText(x);
  return node > 0 ? node : 1;
}

}  // namespace

std::string DorinfoNodeDigits(const std::string& path) {
  const size_t slash = path.find_last_of("/\\:");
  const std::string name = platform::InCapitals(path.substr(slash == std::string::npos ? 0 : slash + 1));
  const std::string head = "DORINFO";
  const std::string tail = ".DEF";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return {};
  }
  const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  for (char c : digits) {
    if (!IsDigit(c)) return {};
  }
  return digits;
}

void ReadDorinfoDef() {
  platform::ErrorSite site(site::kReadDorinfo);
  ReadTextDropFile(kLayout);
  // The port is worked out once line 5 has given the rate, which a local
  // port overrides.
  TakePortFromName();
  if (door.com_port != 0) door.local_mode = false;
  // Trimmed once joined: with aliases WWIV gives the name on line 7 and
  // leaves line 8 empty.
  door.user_name = Trim(door.first_name + " " + door.last_name);
  door.node_number = NodeFromFileName(door.drop_file_path);
  door.local_display = true;
  door.port_rate = door.baud_rate;
  door.logon_time = CurrentHhMm();
  TakeLogonMinute();
  door.times_on = 1;
  door.last_call_date = "01-01-80";
}

void WriteDorinfoDef() { WriteTextDropFile(kLayout); }

}  // namespace hingework
