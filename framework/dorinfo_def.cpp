// DORINFOx.DEF: the short text drop file whose name carries the node (the x).
// This file owns its line layout, its reader and its writer; the lines the
// door does not use ride along in kept_lines.
#include <iterator>
#include <string>
#include <vector>

#include "framework/door_state.h"
#include "framework/drop_file_common.h"
#include "framework/drop_files.h"
#include "framework/error_sites.h"
#include "platform/failure.h"

namespace hingework {

namespace {

constexpr int kLineCount = 13;
constexpr int16_t kKind = 6;

using Text = const std::string&;

// The BBS writes the leading blank BASIC puts before a non-negative number.
std::string BlankedNumber(int64_t value) { return (value >= 0 ? " " : "") + NumberText(value); }

std::string Kept(int line) {
  return static_cast<size_t>(line) < door.kept_lines.size() ? door.kept_lines[static_cast<size_t>(line)] : "";
}

// One row per line, in file order. A row without `take` is not used by the
// door; a row without `give` goes back as it was read; an optional line is
// written only when it is not empty.
struct Line {
  int number;
  void (*take)(Text line);
  std::string (*give)();
  bool optional = false;
};

constexpr Line kLayout[] = {
    {1, [](Text s) { door.board_name = s; }, [] { return Trim(door.board_name); }},
    {2, [](Text s) { door.board_sysop_first_name = s; }, [] { return door.board_sysop_first_name; }},
    {3, [](Text s) { door.board_sysop_last_name = s; }, [] { return door.board_sysop_last_name; }},
    {4, [](Text s) { door.com_port_name = s; },
     [] { return door.local_mode != 0 ? std::string("COM0") : door.com_port_name; }},
    {5,  // "2400 BAUD,N,8,1": the rate is the first word
     [](Text s) {
       door.line_settings = s;
       if (size_t blank = s.find(' '); blank != std::string::npos) door.baud_rate = s.substr(0, blank);
     },
     [] { return door.line_settings; }},
    {6, nullptr, nullptr},
    {7, [](Text s) { door.first_name = s; }, [] { return door.first_name; }},
    {8, [](Text s) { door.last_name = s; }, [] { return door.last_name; }},
    {9, [](Text s) { door.city = s; }, [] { return door.city; }},
    {10,
     [](Text s) {
       door.graphics_mode = s;
       door.colour_mode = s == "0" ? 0 : -1;
     },
     [] { return door.graphics_mode; }},
    {11, [](Text s) { door.security_level = Int32FromText(s); }, [] { return BlankedNumber(door.security_level); }},
    {12, [](Text s) { door.minutes_left_at_start = Int16FromText(s); },
     [] { return BlankedNumber(door.minutes_left); }},
    {13, nullptr, nullptr, true},
};

static_assert(std::size(kLayout) == kLineCount);

// The x of DORINFOx.DEF: the eighth of the last twelve characters of the
// path. A letter there (DORINFOA.DEF) gives node 1.
int16_t NodeFromFileName(const std::string& path) {
  const size_t tail = path.size() > 12 ? path.size() - 12 : 0;
  const std::string x = path.size() > tail + 7 ? path.substr(tail + 7, 1) : "";
  const int16_t node = Int16FromText(x);
  return node > 0 ? node : 1;
}

}  // namespace

void ReadDorinfoDef() {
  platform::ErrorSite site(site::kReadDorinfo);
  door.drop_file_kind = kKind;
  door.kept_lines = ReadDropFileLines(door.drop_file_path, site::kReadDorinfo, kLineCount);
  for (const Line& line : kLayout) {
    if (line.take) line.take(door.kept_lines[static_cast<size_t>(line.number)]);
  }
  // The port is worked out once line 5 has given the rate, which a local
  // port overrides.
  TakePortFromName();
  if (door.com_port != 0) door.local_mode = 0;
  door.user_name = door.first_name + " " + door.last_name;
  door.node_number = NodeFromFileName(door.drop_file_path);
  door.local_display = -1;
  door.port_rate = door.baud_rate;
  door.logon_time = CurrentHhMm();
  TakeLogonMinute();
  door.times_on = 1;
  door.last_call_date = "01-01-80";
}

void WriteDorinfoDef() {
  platform::ErrorSite site(site::kWriteDorinfo);
  std::vector<std::string> lines(1);
  for (const Line& line : kLayout) {
    std::string text = line.give ? line.give() : Kept(line.number);
    if (!line.optional || !text.empty()) lines.push_back(std::move(text));
  }
  WriteDropFileLines(door.drop_file_path, lines);
}

}  // namespace hingework
