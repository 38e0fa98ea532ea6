// SFDOORS.DAT: the 33-line text drop file that gives the logon time in
// seconds after midnight and says "TRUE"/"FALSE". This file owns its line
// layout, its reader and its writer; the lines the door does not use ride
// along in kept_lines.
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

constexpr int kLineCount = 33;
constexpr int16_t kKind = 7;

using Text = const std::string&;

bool IsTrue(std::string_view text) {
  constexpr std::string_view kTrue = "TRUE";
  return std::equal(text.begin(), text.end(), kTrue.begin(), kTrue.end(),
                    [](char x, char y) { return std::toupper(static_cast<unsigned char>(x)) == y; });
}

std::string Kept(int line) {
  return static_cast<size_t>(line) < door.kept_lines.size() ? door.kept_lines[static_cast<size_t>(line)] : "";
}

std::string KeptNumber(int line) { return NumberText(Int32FromText(Kept(line))); }

// 36300 seconds is "10:5": whole hours and minutes, no leading zeros.
std::string HoursMinutes(int32_t seconds) {
  return NumberText(seconds / 3600) + ":" + NumberText(seconds % 3600 / 60);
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
    {1, [](Text s) { door.user_record = Int16FromText(s); }, [] { return NumberText(door.user_record); }},
    {2, [](Text s) { door.user_name = s; }, [] { return door.user_name; }},
    {3, [](Text s) { door.user_password = s; }, [] { return door.user_password; }},
    {4, [](Text s) { door.first_name = s; }, [] { return door.first_name; }},
    {5,  // a rate of 0 is a local session
     [](Text s) { door.baud_rate = NumberFromText(s) == 0 ? std::string("LOCAL") : s; },
     [] { return door.baud_rate == "LOCAL" ? std::string("0") : door.baud_rate; }},
    {6, [](Text s) { door.com_port = Int16FromText(s); }, [] { return NumberText(door.com_port); }},
    {7, [](Text s) { door.minutes_left_at_start = Int16FromText(s); }, [] { return NumberText(door.minutes_left); }},
    {8, nullptr, [] { return KeptNumber(8); }},
    {9, nullptr, nullptr},
    {10,  // graphics
     [](Text s) {
       if (IsTrue(s)) door.ansi_mode = door.colour_mode = -1;
     },
     nullptr},
    {11, [](Text s) { door.security_level = Int32FromText(s); }, [] { return NumberText(door.security_level); }},
    {12, [](Text s) { door.uploads = Int32FromText(s); }, [] { return NumberText(door.uploads); }},
    {13, [](Text s) { door.downloads = Int32FromText(s); }, [] { return NumberText(door.downloads); }},
    {14, [](Text s) { door.time_allowed = Int16FromText(s); }, [] { return NumberText(door.time_allowed); }},
    {15,  // logon, in seconds after midnight; logon_minute stays on the door's clock
     [](Text s) { door.logon_time = HoursMinutes(Int32FromText(s)); }, [] { return KeptNumber(15); }},
    {16, nullptr, [] { return KeptNumber(16); }},
    {17, nullptr, nullptr},
    {18, nullptr, nullptr},
    {19, nullptr, nullptr},
    {20, nullptr, nullptr},
    {21, [](Text s) { door.error_correcting = IsTrue(s) ? -1 : 0; },
     [] { return std::string(door.error_correcting != 0 ? "TRUE" : "FALSE"); }},
    {22, nullptr, nullptr},
    {23, nullptr, nullptr},
    {24, [](Text s) { door.node_number = Int16FromText(s); }, [] { return NumberText(door.node_number); }},
    {25, nullptr, [] { return KeptNumber(25); }},
    {26, [](Text s) { door.today_download_files = Int32FromText(s); },
     [] { return NumberText(door.today_download_files); }},
    {27, [](Text s) { door.daily_kbyte_limit = Int32FromText(s); }, [] { return NumberText(door.daily_kbyte_limit); }},
    {28, [](Text s) { door.today_download_kbytes = Int32FromText(s); },
     [] { return NumberText(door.today_download_kbytes); }},
    {29, [](Text s) { door.upload_kbytes = Int32FromText(s); }, [] { return NumberText(door.upload_kbytes); }},
    {30, [](Text s) { door.download_kbytes = Int32FromText(s); }, [] { return NumberText(door.download_kbytes); }},
    {31, [](Text s) { door.home_phone = s; }, [] { return door.home_phone; }},
    {32, [](Text s) { door.city = s; }, [] { return door.city; }},
    {33, nullptr, nullptr, true},
};

static_assert(std::size(kLayout) == kLineCount);

}  // namespace

void ReadSfdoorsDat() {
  platform::ErrorSite site(site::kReadSfdoors);
  door.drop_file_kind = kKind;
  // The file has no date of the last call and the clock stands in for the
  // logon minute; line 15 only names the logon time.
  door.local_display = -1;
  door.last_call_date = TodayMmDdYy();
  door.logon_time = CurrentHhMm();
  TakeLogonMinute();
  door.times_on = 1;
  door.kept_lines = ReadDropFileLines(door.drop_file_path, site::kReadSfdoors, kLineCount);
  for (const Line& line : kLayout) {
    if (line.take) line.take(door.kept_lines[static_cast<size_t>(line.number)]);
  }
}

void WriteSfdoorsDat() {
  platform::ErrorSite site(site::kWriteSfdoors);
  std::vector<std::string> lines(1);
  for (const Line& line : kLayout) {
    std::string text = line.give ? line.give() : Kept(line.number);
    if (!line.optional || !text.empty()) lines.push_back(std::move(text));
  }
  WriteDropFileLines(door.drop_file_path, lines);
}

}  // namespace hingework
