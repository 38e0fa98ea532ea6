// TRIBBS.SYS: the 18-line text drop file whose lines are taken exactly as
// read, blanks and all; only the lines compared with a word are trimmed for
// the comparison. This file owns its line layout, its reader and its writer.
#include <iterator>
#include <string>
#include <vector>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/text_drop_file.h"
#include "framework/session/door_state.h"
#include "framework/session/error_sites.h"
#include "platform/failure.h"

namespace hingework {

namespace {

constexpr int kLineCount = 18;

using S = DoorState;

// Line 1 first, each exactly as read.
// clang-format off
constexpr TextLine kLines[] = {
    Int16Field<&S::user_record>(),                                                          //  1
    TextField<&S::user_name>(),                                                             //  2
    TextField<&S::user_password>(),                                                         //  3
    Int32Field<&S::security_level>(),                                                       //  4
    {[](LineText s) { door.expert_mode = Trim(s); }, [](LineText) { return door.expert_mode; }},  //  5
    {[](LineText s) { door.ansi_mode = Trim(s) == "Y" ? -1 : 0; },                         //  6
     [](LineText) { return YesNo(door.ansi_mode); }},
    Int16Field<&S::minutes_left_at_start, &S::minutes_left>(),                              //  7
    TextField<&S::home_phone>(),                                                            //  8
    TextField<&S::city>(),                                                                  //  9
    TextField<&S::birth_date>(),                                                            // 10
    Int16Taken<&S::node_number>(),                                                          // 11 back as read
    Int16Field<&S::com_port>(),                                                             // 12
    {[](LineText s) { door.baud_rate = s == "0" ? std::string("LOCAL") : s; },             // 13 exactly "0" is
     [](LineText) { return door.baud_rate == "LOCAL" ? std::string("0") : door.baud_rate; }},  //    local; "0 " not
    {[](LineText s) { door.port_rate = s == "0" ? door.baud_rate : s; },                   // 14 locked rate; "0"
     [](LineText) { return door.port_rate == "LOCAL" ? std::string("0") : door.port_rate; }},  //    when not locked
    Unused(),                                                                               // 15
    {[](LineText s) { door.error_correcting = Trim(s) == "Y" ? -1 : 0; },                  // 16
     [](LineText) { return YesNo(door.error_correcting); }},
    TextField<&S::board_name>(),                                                            // 17
    {[](LineText s) { door.sysop_name = Trim(s); }, [](LineText) { return door.sysop_name; }},  // 18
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
  door.local_display = -1;
  door.logon_time = CurrentHhMm();
  TakeLogonMinute();
  door.times_on = 1;
  door.last_call_date = "01-01-80";
}

void WriteTribbsSys() { WriteTextDropFile(kLayout); }

}  // namespace hingework
