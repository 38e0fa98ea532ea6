// DOOR32.SYS: the eleven-line drop file of today's BBSes, which names the
// kind of line and the descriptor the caller was handed over on. This file
// owns its line layout and its reader. No BBS reads it back: the door leaves
// it exactly as it was. Which line the session then runs on is start-up's to
// decide, from what the descriptors really are.
#include <cstdint>
#include <iterator>
#include <string>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/text_drop_file.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/failure.h"

namespace hingework {

namespace {

using S = DoorState;

// Line 9 is the time left in minutes, but WWIV has written 60 times its
// minutes there since 2014: its software name on line 4 says which.
bool TimeLeftInSeconds() { return KeptLine(4).starts_with("WWIV"); }
int64_t TimeLeftUnit() { return TimeLeftInSeconds() ? 60 : 1; }

// Whole minutes: a caller is never given time the BBS did not give.
int16_t MinutesFromTimeLeft(LineText line) { return SaturateInt16(NumberFromText(line) / TimeLeftUnit()); }

constexpr TextLine kTimeLeft{
    [](LineText s) { door.minutes_left_at_start = MinutesFromTimeLeft(s); },
    [] { return NumberText(door.minutes_left * TimeLeftUnit()); },
    [](LineText s) { return NumberText(MinutesFromTimeLeft(s) * TimeLeftUnit()); },
};

// Line 10: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 Max Graphics.
void TakeEmulation(LineText line) {
  door.graphics_mode = line;
  if (Int16FromText(line) >= 1) door.ansi_mode = door.colour_mode = true;
}

// Line 1 first.
constexpr TextLine kLines[] = {
    Int16Field<&S::line_type>(),       //  1 0 local, 1 serial, 2 telnet or socket
    Int32Field<&S::line_handle>(),     //  2 the descriptor
    TextField<&S::baud_rate>(),        //  3 the rate
    TextField<&S::bbs_software>(),     //  4 the BBS software and its version
    Int16Field<&S::user_record>(),     //  5
    TextField<&S::user_name>(),        //  6 the real name
    TextField<&S::alias_name>(),       //  7
    Int32Field<&S::security_level>(),  //  8
    kTimeLeft,                         //  9 minutes, or seconds from WWIV
    {TakeEmulation, nullptr},          // 10
    Int16Field<&S::node_number>(),     // 11
};

static_assert(std::size(kLines) == 11);

constexpr TextLayout kLayout{.kind = kind::kDoor32Sys,
                             .read_site = site::kReadDoor32Sys,
                             .write_site = site::kReadDoor32Sys,
                             .lines = kLines,
                             .minutes_line = 9};

}  // namespace

void ReadDoor32Sys() {
  platform::ErrorSite site(site::kReadDoor32Sys);
  ReadTextDropFile(kLayout);
  // A stdio door's file may say 0 (local) for a caller the BBS hands over on
  // standard input and output: /FD says which it is.
  if (IsLineType(door.line_type, LineType::kLocal) && !UsesFossil()) {
    door.baud_rate = "LOCAL";
    door.local_mode = true;
  } else {
    door.com_port = 1;
  }
  door.port_rate = door.baud_rate;
  door.local_display = true;
  door.logon_time = CurrentHhMm();
  TakeLogonMinute();
  door.times_on = 1;
  door.last_call_date = "01-01-80";
}

}  // namespace hingework
