// TRIBBS.SYS: the 18-line text drop file whose lines are taken exactly as
// read, blanks and all; only the lines compared with a word are trimmed for
// the comparison. This file owns its line layout, its reader and its writer.
#include <iterator>
#include <string>
#include <vector>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/text_drop_file.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/failure.h"

namespace hingework {

namespace {

constexpr int kLineCount = 18;

using S = DoorState;

// Lines 13 and 14: a rate of exactly "0" is a local session.
std::string RateOfLine(LineText line) { return line == "0" ? std::string("LOCAL") : line; }
std::string RateText(const std::string& rate) { return rate == "LOCAL" ? std::string("0") : rate; }

// Lines compared trimmed, as the writer gives them back.
std::string Trimmed(LineText line) { return Trim(line); }
std::string YesWord(LineText line) { return YesNo(Trim(line) == "Y"); }

// Line 1 first, each exactly as read.
// clang-format off
constexpr TextLine kLines[] = {
    Int16Field<&S::user_record>(),                                                          //  1
    TextField<&S::user_name>(),                                                             //  2
    TextField<&S::user_password>(),                                                         //  3
    Int32Field<&S::security_level>(),                                                       //  4
    {[](LineText s) { door.expert_mode = Trim(s); }, [] { return door.expert_mode; }, Trimmed},  //  5
    {[](LineText s) { door.ansi_mode = Trim(s) == "Y"; },                         //  6
     [] { return YesNo(door.ansi_mode); }, YesWord},
    Int16Field<&S::minutes_left_at_start, &S::minutes_left>(),                              //  7
    TextField<&S::home_phone>(),                                                            //  8
    TextField<&S::city>(),                                                                  //  9
    TextField<&S::birth_date>(),                                                            // 10
    Int16Taken<&S::node_number>(),                                                          // 11 back as read
    Int16Field<&S::com_port>(),                                                             // 12
    {[](LineText s) { door.baud_rate = RateOfLine(s); },                                   // 13 exactly "0" is
     [] { return RateText(door.baud_rate); },                                               //    local; "0 " not
     [](LineText s) { return RateText(RateOfLine(s)); }},
    {[](LineText s) { door.port_rate = s == "0" ? door.baud_rate : s; },                   // 14 locked rate; "0"
     [] { return RateText(door.port_rate); },                                               //    when not locked
     [](LineText s) { return RateText(s == "0" ? RateOfLine(KeptLine(13)) : s); }},
    Unused(),                                                                               // 15
    {[](LineText s) { door.error_correcting = Trim(s) == "Y"; },                  // 16
     [] { return YesNo(door.error_correcting); }, YesWord},
    TextField<&S::board_name>(),                                                            // 17
    {[](LineText s) { door.sysop_name = Trim(s); }, [] { return door.sysop_name; }, Trimmed},  // 18
};
// clang-format on

static_assert(std::size(kLines) == kLineCount);

constexpr TextLayout kLayout{.kind = kind::kTribbsSys,
                             .read_site = site::kReadTribbs,
                             .write_site = site::kWriteTribbs,
                             .lines = kLines,
                             .minutes_line = 7,
                             .trim = false};

}  // namespace

void ReadTribbsSys() {
  platform::ErrorSite site(site::kReadTribbs);
  ReadTextDropFile(kLayout);
  door.local_display = true;
  door.logon_time = CurrentHhMm();
  TakeLogonMinute();
  door.times_on = 1;
  door.last_call_date = "01-01-80";
}

void WriteTribbsSys() { WriteTextDropFile(kLayout); }

}  // namespace hingework
