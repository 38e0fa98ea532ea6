// SFDOORS.DAT: the 33-line text drop file that gives the logon time in
// seconds after midnight and says "TRUE"/"FALSE". This file owns its line
// layout, its reader and its writer; the lines the door does not use go back
// as they were read.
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

constexpr int kLineCount = 33;

using S = DoorState;

bool IsTrue(std::string_view text) { return platform::SameIgnoringCase(text, "TRUE"); }

std::string TrueFalse(bool flag) { return flag ? "TRUE" : "FALSE"; }

// Line 5: a rate of 0 is a local session.
std::string RateOfLine(LineText line) { return NumberFromText(line) == 0 ? std::string("LOCAL") : line; }
std::string RateText(const std::string& rate) { return rate == "LOCAL" ? std::string("0") : rate; }

// 36300 seconds is "10:5": whole hours and minutes, no leading zeros.
std::string HoursMinutes(int32_t seconds) { return NumberText(seconds / 3600) + ":" + NumberText(seconds % 3600 / 60); }

// Line 1 first.
// clang-format off
constexpr TextLine kLines[] = {
    Int16Field<&S::user_record>(),                                                   //  1
    TextField<&S::user_name>(),                                                      //  2
    TextField<&S::user_password>(),                                                  //  3
    TextField<&S::first_name>(),                                                     //  4
    {[](LineText s) { door.baud_rate = RateOfLine(s); }, [] { return RateText(door.baud_rate); },  //  5 0: local
     [](LineText s) { return RateText(RateOfLine(s)); }},
    Int16Field<&S::com_port>(),                                                      //  6
    Int16Field<&S::minutes_left_at_start, &S::minutes_left>(),                       //  7
    Unused(),                                                                        //  8
    Unused(),                                                                        //  9
    {[](LineText s) {                                                                // 10 graphics
       if (IsTrue(s)) door.ansi_mode = door.colour_mode = true;
     },
     nullptr},
    Int32Field<&S::security_level>(),                                                // 11
    Int32Field<&S::uploads>(),                                                       // 12
    Int32Field<&S::downloads>(),                                                     // 13
    Int16Field<&S::time_allowed>(),                                                  // 14
    {[](LineText s) { door.logon_time = HoursMinutes(Int32FromText(s)); }},          // 15 logon, seconds after
                                                                                     //    midnight
    Unused(),                                                                        // 16
    Unused(),                                                                        // 17
    Unused(),                                                                        // 18
    Unused(),                                                                        // 19
    Unused(),                                                                        // 20
    {[](LineText s) { door.error_correcting = IsTrue(s); },                 // 21
     [] { return TrueFalse(door.error_correcting); }, [](LineText s) { return TrueFalse(IsTrue(s)); }},
    Unused(),                                                                        // 22
    Unused(),                                                                        // 23
    Int16Taken<&S::node_number>(),                                                   // 24 back as read
    Unused(),                                                                        // 25
    Int32Field<&S::today_download_files>(),                                          // 26
    Int32Field<&S::daily_kbyte_limit>(),                                             // 27
    Int32Field<&S::today_download_kbytes>(),                                         // 28
    Int32Field<&S::upload_kbytes>(),                                                 // 29
    Int32Field<&S::download_kbytes>(),                                               // 30
    TextField<&S::home_phone>(),                                                     // 31
    TextField<&S::city>(),                                                           // 32
    {nullptr, nullptr, nullptr, true},                                               // 33 only when there
};
// clang-format on

static_assert(std::size(kLines) == kLineCount);

constexpr TextLayout kLayout{.kind = kind::kSfdoorsDat,
                             .read_site = site::kReadSfdoors,
                             .write_site = site::kWriteSfdoors,
                             .lines = kLines,
                             .minutes_line = 7};

}  // namespace

void ReadSfdoorsDat() {
  platform::ErrorSite site(site::kReadSfdoors);
  // The file has no date of the last call and the clock stands in for the
  // logon minute; line 15 only names the logon time.
  door.local_display = true;
  door.last_call_date = TodayMmDdYy();
  door.logon_time = CurrentHhMm();
  TakeLogonMinute();
  door.times_on = 1;
  ReadTextDropFile(kLayout);
}

void WriteSfdoorsDat() { WriteTextDropFile(kLayout); }

}  // namespace hingework
