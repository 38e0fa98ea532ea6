// CALLINFO.BBS: the 36-line text drop file that gives the connection rate as
// a one-digit code. This file owns its line layout, its reader and its
// writer.
#include <algorithm>
#include <cctype>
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

constexpr int kLineCount = 36;

// Line 2 in both directions.
struct RateCode {
  const char* code;
  const char* rate;
};
constexpr RateCode kRateCodes[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

std::string RateOfLine(LineText line) {
  for (const RateCode& entry : kRateCodes) {
    if (line == entry.code) return entry.rate;
  }
  return line;
}

// A rate without a code goes back as it stands, so an unknown code survives.
std::string CodeOfRate(const std::string& rate) {
  for (const RateCode& entry : kRateCodes) {
    if (rate == entry.rate) return entry.code;
  }
  return rate;
}

void TakeRate(LineText line) {
  door.baud_rate = RateOfLine(line);
  if (door.baud_rate == "LOCAL") door.local_mode = true;
}

using S = DoorState;

// Line 11: the logon time, perhaps with more after it. Anything else there
// (WWIV writes 0) is no time of day: the door's start stands in, as for a
// file without one, so the minutes used are not counted from midnight.
void TakeLogon(LineText line) {
  door.logon_time = Trim(std::string_view(line).substr(0, 5));
  if (!ReadsHhMm(door.logon_time)) door.logon_time = CurrentHhMm();
  TakeLogonMinute();
}

// Line 18: mm/dd/yy, perhaps with a time after it.
void TakeLastCall(LineText line) {
  door.last_call_date = line.substr(0, 8);
  std::replace(door.last_call_date.begin(), door.last_call_date.end(), '/', '-');
}

void TakeLocalWord(LineText line) {
  if (platform::SameIgnoringCase(line, "LOCAL")) {
    door.baud_rate = "LOCAL";
    door.local_mode = true;
  }
}

void TakePort(LineText line) {
  door.com_port_name = line;
  TakePortFromName();
}

// The node is set to 1 before the table is read, so a file without the line
// gives node 1.
void TakeNode(LineText line) {
  if (!line.empty()) door.node_number = std::max<int16_t>(Int16FromText(line), 1);
}

// Line 1 first. Lines 31 to 36 may be missing from older files and are taken
// only when present.
// clang-format off
constexpr TextLine kLines[] = {
    TextField<&S::user_name>(),                                             //  1
    {TakeRate, [] { return CodeOfRate(door.baud_rate); },                   //  2 a one-digit code
     [](LineText s) { return CodeOfRate(RateOfLine(s)); }},
    TextField<&S::city>(),                                                  //  3
    Int32Field<&S::security_level>(),                                       //  4
    Int16Field<&S::minutes_left_at_start, &S::minutes_left>(),              //  5
    {[](LineText s) {                                                       //  6 COLOR or MONO
       door.graphics_mode = s;
       door.colour_mode = s == "COLOR";
     },
     [] { return door.graphics_mode; }},
    TextField<&S::user_password>(),                                         //  7
    Int16Field<&S::user_record>(),                                          //  8
    {nullptr, [] { return NumberText(door.minutes_used); },                 //  9 minutes used
     [](LineText s) { return NumberText(Int16FromText(s)); }},
    Unused(),                                                               // 10
    {TakeLogon, nullptr},                                                   // 11
    TextField<&S::conferences>(),                                           // 12
    Int32Field<&S::today_download_files>(),                                 // 13
    Int32Field<&S::daily_kbyte_limit>(),                                    // 14
    Int32Field<&S::today_download_kbytes>(),                                // 15
    Unused(),                                                               // 16
    TextField<&S::home_phone>(),                                            // 17
    {TakeLastCall, nullptr},                                                // 18
    TextField<&S::expert_mode>(),                                           // 19
    TextField<&S::protocol>(),                                              // 20
    TextField<&S::last_scan_date>(),                                        // 21
    Int16Field<&S::times_on>(),                                             // 22
    Int16Field<&S::page_length>(),                                          // 23
    Unused(),                                                               // 24
    Int32Field<&S::uploads>(),                                              // 25
    Int32Field<&S::downloads>(),                                            // 26
    Unused(),                                                               // 27
    {TakeLocalWord, nullptr},                                               // 28 LOCAL for a local session
    {TakePort, [] { return door.com_port_name; }},                          // 29 COM1, or the port alone
    TextField<&S::birth_date>(),                                            // 30
    {[](LineText s) {                                                       // 31 the locked rate
       if (!s.empty()) door.port_rate = s;
     },
     [] { return door.port_rate; }},
    Unused(),                                                               // 32
    {[](LineText s) {                                                       // 33 MNP: error-correcting
       if (s.find("MNP") != std::string::npos) door.error_correcting = true;
     },
     nullptr},
    Unused(),                                                               // 34
    {TakeNode, nullptr},                                                    // 35 back as read
    Unused(),                                                               // 36
};
// clang-format on

static_assert(std::size(kLines) == kLineCount);

constexpr TextLayout kLayout{.kind = kind::kCallinfoBbs,
                             .read_site = site::kReadCallinfo,
                             .write_site = site::kWriteCallinfo,
                             .lines = kLines,
                             .minutes_line = 5};

}  // namespace

void ReadCallinfoBbs() {
  platform::ErrorSite site(site::kReadCallinfo);
  door.node_number = 1;
  ReadTextDropFile(kLayout);
  door.local_display = true;
}

void WriteCallinfoBbs() { WriteTextDropFile(kLayout); }

}  // namespace hingework
