// TRIBBS.SYS: the 18-line text drop file whose lines are taken exactly as
// read, blanks and all; only the lines compared with a word are trimmed for
// the comparison. This file owns its line layout, its reader and its writer.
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

constexpr int kLineCount = 18;
constexpr int16_t kKind = 10;

using Text = const std::string&;

std::string Kept(int line) {
  return static_cast<size_t>(line) < door.kept_lines.size() ? door.kept_lines[static_cast<size_t>(line)] : "";
}

// One row per line, in file order. A row without `give` goes back as it was
// read.
struct Line {
  int number;
  void (*take)(Text line);
  std::string (*give)();
};

constexpr Line kLayout[] = {
    {1, [](Text s) { door.user_record = Int16FromText(s); }, [] { return NumberText(door.user_record); }},
    {2, [](Text s) { door.user_name = s; }, [] { return door.user_name; }},
    {3, [](Text s) { door.user_password = s; }, [] { return door.user_password; }},
    {4, [](Text s) { door.security_level = Int32FromText(s); }, [] { return NumberText(door.security_level); }},
    {5, [](Text s) { door.expert_mode = Trim(s); }, [] { return door.expert_mode; }},
    {6, [](Text s) { door.ansi_mode = Trim(s) == "Y" ? -1 : 0; }, [] { return YesNo(door.ansi_mode); }},
    {7, [](Text s) { door.minutes_left_at_start = Int16FromText(s); }, [] { return NumberText(door.minutes_left); }},
    {8, [](Text s) { door.home_phone = s; }, [] { return door.home_phone; }},
    {9, [](Text s) { door.city = s; }, [] { return door.city; }},
    {10, [](Text s) { door.birth_date = s; }, [] { return door.birth_date; }},
    {11, [](Text s) { door.node_number = Int16FromText(s); }, [] { return NumberText(door.node_number); }},
    {12, [](Text s) { door.com_port = Int16FromText(s); }, [] { return NumberText(door.com_port); }},
    {13,  // exactly "0" is a local session; "0 " is not
     [](Text s) { door.baud_rate = s == "0" ? std::string("LOCAL") : s; },
     [] { return door.baud_rate == "LOCAL" ? std::string("0") : door.baud_rate; }},
    {14,  // the locked port rate; "0" when not locked
     [](Text s) { door.port_rate = s == "0" ? door.baud_rate : s; },
     [] { return door.port_rate == "LOCAL" ? std::string("0") : door.port_rate; }},
    {15, nullptr, nullptr},
    {16, [](Text s) { door.error_correcting = Trim(s) == "Y" ? -1 : 0; }, [] { return YesNo(door.error_correcting); }},
    {17, [](Text s) { door.board_name = s; }, [] { return door.board_name; }},
    {18, [](Text s) { door.sysop_name = Trim(s); }, [] { return door.sysop_name; }},
};

static_assert(std::size(kLayout) == kLineCount);

}  // namespace

void ReadTribbsSys() {
  platform::ErrorSite site(site::kReadTribbs);
  door.drop_file_kind = kKind;
  door.kept_lines = ReadDropFileLines(door.drop_file_path, site::kReadTribbs, kLineCount, false);
  for (const Line& line : kLayout) {
    if (line.take) line.take(door.kept_lines[static_cast<size_t>(line.number)]);
  }
  door.local_display = -1;
  door.logon_time = CurrentHhMm();
  TakeLogonMinute();
  door.times_on = 1;
  door.last_call_date = "01-01-80";
}

void WriteTribbsSys() {
  platform::ErrorSite site(site::kWriteTribbs);
  std::vector<std::string> lines(1);
  for (const Line& line : kLayout) lines.push_back(line.give ? line.give() : Kept(line.number));
  WriteDropFileLines(door.drop_file_path, lines);
}

}  // namespace hingework
