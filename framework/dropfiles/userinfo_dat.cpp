// USERINFO.DAT: a 19-line companion of DOOR.SYS that never stands alone.
// Start-up reads the DOOR.SYS beside it first; this reader then lays its own
// lines over what DOOR.SYS gave, and at the end only USERINFO.DAT is written
// back. This file owns its line layout, its reader and its writer.
#include <cstdint>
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

using S = DoorState;

// Line 6: hh:mm and what follows; it goes back as read.
void TakeLogon(LineText line) {
  door.logon_time = Trim(line.substr(0, 5));
  TakeLogonMinute();
}

// The layout, line 1 first.
constexpr TextLine kLines[] = {
    TextField<&S::user_name>(),                                 //  1
    TextField<&S::baud_rate>(),                                 //  2 LOCAL for a local session
    Unused(),                                                   //  3
    TextField<&S::ansi_ng_text>(),                              //  4
    YesField<&S::error_correcting>(),                           //  5
    {TakeLogon, nullptr},                                       //  6
    Unused(),                                                   //  7
    Int16Field<&S::minutes_left_at_start, &S::minutes_left>(),  //  8 back with what is left now
    Unused(),                                                   //  9
    Unused(),                                                   // 10
    Unused(),                                                   // 11
    Unused(),                                                   // 12
    Unused(),                                                   // 13
    Unused(),                                                   // 14
    TextField<&S::alias_name>(),                                // 15
    Unused(),                                                   // 16
    Unused(),                                                   // 17
    Unused(),                                                   // 18
    TextField<&S::last_scan_date>(),                            // 19
};

static_assert(std::size(kLines) == 19);

constexpr TextLayout kLayout{.kind = kind::kUserinfoDat,
                             .read_site = site::kReadUserinfo,
                             .write_site = site::kWriteUserinfo,
                             .lines = kLines,
                             .minutes_line = 8};

}  // namespace

void ReadUserinfoDat() { ReadTextDropFile(kLayout); }

void WriteUserinfoDat() { WriteTextDropFile(kLayout); }

}  // namespace hingework
