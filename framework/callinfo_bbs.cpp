// CALLINFO.BBS: the 36-line text drop file that gives the connection rate as
// a one-digit code. This file owns its line layout, its reader and its
// writer; the lines the door does not use ride along in kept_lines.
#include <algorithm>
#include <cctype>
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

constexpr int kLineCount = 36;
constexpr int16_t kKind = 4;

// Line 2 in both directions.
struct RateCode {
  const char* code;
  const char* rate;
};
constexpr RateCode kRateCodes[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

using Text = const std::string&;

void TakeRate(Text line) {
  door.baud_rate = line;
  for (const RateCode& entry : kRateCodes) {
    if (line == entry.code) door.baud_rate = entry.rate;
  }
  if (door.baud_rate == "LOCAL") door.local_mode = 1;
}

// A rate without a code goes back as it stands, so an unknown code survives.
std::string GiveRate() {
  for (const RateCode& entry : kRateCodes) {
    if (door.baud_rate == entry.rate) return entry.code;
  }
  return door.baud_rate;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

std::string Kept(int line) {
  return static_cast<size_t>(line) < door.kept_lines.size() ? door.kept_lines[static_cast<size_t>(line)] : "";
}

// One row per line, in file order. A row without `take` is not used by the
// door; a row without `give` goes back as it was read.
struct Line {
  int number;
  void (*take)(Text line);
  std::string (*give)();
};

// Lines 31 to 36 may be missing from older files and are taken only when present.
constexpr Line kLayout[] = {
    {1, [](Text s) { door.user_name = s; }, [] { return door.user_name; }},
    {2, TakeRate, GiveRate},
    {3, [](Text s) { door.city = s; }, [] { return door.city; }},
    {4, [](Text s) { door.security_level = Int32FromText(s); }, [] { return NumberText(door.security_level); }},
    {5, [](Text s) { door.minutes_left_at_start = Int16FromText(s); }, [] { return NumberText(door.minutes_left); }},
    {6,
     [](Text s) {
       door.graphics_mode = s;
       door.colour_mode = s == "COLOR" ? -1 : 0;
     },
     [] { return door.graphics_mode; }},
    {7, [](Text s) { door.user_password = s; }, [] { return door.user_password; }},
    {8, [](Text s) { door.user_record = Int16FromText(s); }, [] { return NumberText(door.user_record); }},
    {9, nullptr, [] { return NumberText(door.minutes_used); }},
    {10, nullptr, nullptr},
    {11,  // the logon time, perhaps with more after it
     [](Text s) {
       door.logon_time = Trim(std::string_view(s).substr(0, 5));
       TakeLogonMinute();
     },
     nullptr},
    {12, [](Text s) { door.conferences = s; }, [] { return door.conferences; }},
    {13, [](Text s) { door.today_download_files = Int32FromText(s); },
     [] { return NumberText(door.today_download_files); }},
    {14, [](Text s) { door.daily_kbyte_limit = Int32FromText(s); }, [] { return NumberText(door.daily_kbyte_limit); }},
    {15, [](Text s) { door.today_download_kbytes = Int32FromText(s); },
     [] { return NumberText(door.today_download_kbytes); }},
    {16, nullptr, [] { return NumberText(Int32FromText(Kept(16))); }},
    {17, [](Text s) { door.home_phone = s; }, [] { return door.home_phone; }},
    {18,  // mm/dd/yy, perhaps with a time after it
     [](Text s) {
       door.last_call_date = s.substr(0, 8);
       std::replace(door.last_call_date.begin(), door.last_call_date.end(), '/', '-');
     },
     nullptr},
    {19, [](Text s) { door.expert_mode = s; }, [] { return door.expert_mode; }},
    {20, [](Text s) { door.protocol = s; }, [] { return door.protocol; }},
    {21, [](Text s) { door.last_scan_date = s; }, [] { return door.last_scan_date; }},
    {22, [](Text s) { door.times_on = Int16FromText(s); }, [] { return NumberText(door.times_on); }},
    {23, [](Text s) { door.page_length = Int16FromText(s); }, [] { return NumberText(door.page_length); }},
    {24, nullptr, nullptr},
    {25, [](Text s) { door.uploads = Int32FromText(s); }, [] { return NumberText(door.uploads); }},
    {26, [](Text s) { door.downloads = Int32FromText(s); }, [] { return NumberText(door.downloads); }},
    {27, nullptr, nullptr},
    {28,
     [](Text s) {
       if (EqualsIgnoringCase(s, "LOCAL")) {
         door.baud_rate = "LOCAL";
         door.local_mode = 1;
       }
     },
     nullptr},
    {29,
     [](Text s) {
       door.com_port_name = s;
       TakePortFromName();
     },
     [] { return door.com_port_name; }},
    {30, [](Text s) { door.birth_date = s; }, [] { return door.birth_date; }},
    {31,
     [](Text s) {
       if (!s.empty()) door.port_rate = s;
     },
     [] { return door.port_rate; }},
    {32, nullptr, nullptr},
    {33,
     [](Text s) {
       if (s.find("MNP") != std::string::npos) door.error_correcting = -1;
     },
     nullptr},
    {34, nullptr, nullptr},
    {35,  // set to 1 before the table is read, so a file without it gives node 1
     [](Text s) {
       if (!s.empty()) door.node_number = std::max<int16_t>(Int16FromText(s), 1);
     },
     [] { return NumberText(door.node_number); }},
    {36, nullptr, nullptr},
};

static_assert(std::size(kLayout) == kLineCount);

}  // namespace

void ReadCallinfoBbs() {
  platform::ErrorSite site(site::kReadCallinfo);
  door.drop_file_kind = kKind;
  door.kept_lines = ReadDropFileLines(door.drop_file_path, site::kReadCallinfo, kLineCount);
  door.node_number = 1;
  for (const Line& line : kLayout) {
    if (line.take) line.take(door.kept_lines[static_cast<size_t>(line.number)]);
  }
  door.local_display = -1;
}

void WriteCallinfoBbs() {
  platform::ErrorSite site(site::kWriteCallinfo);
  std::vector<std::string> lines(1);
  for (const Line& line : kLayout) lines.push_back(line.give ? line.give() : Kept(line.number));
  WriteDropFileLines(door.drop_file_path, lines);
}

}  // namespace hingework
