// DOOR.SYS: 52 lines, one value a line, covering the line, the caller's
// record and the sysop's toggles. This file owns its line layout, the reader
// that fills the door state from it and the writer that gives it back at the
// end of the session, rewriting only the lines the session changed.
#include <cstdint>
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

using S = DoorState;

// Characters 1-2, 4-5 and the last two: 01/15/94 and 01-15-1994 both give
// 01-15-94. Short texts give what is there, as the DOS string functions do.
std::string DateMmDdYy(const std::string& text) {
  std::string month = text.substr(0, 2);
  std::string day = text.size() > 3 ? text.substr(3, 2) : "";
  std::string year = text.size() > 2 ? text.substr(text.size() - 2) : text;
  return month + "-" + day + "-" + year;
}

template <auto Field>
requires std::same_as<FieldType<Field>, std::string>
constexpr TextLine DateField() {
  return {[](LineText s) { door.*Field = DateMmDdYy(s); }, [] { return door.*Field; }, DateMmDdYy};
}
template <auto Field>
requires std::same_as<FieldType<Field>, std::string>
constexpr TextLine CapitalsField() {
  return {[](LineText s) { door.*Field = platform::InCapitals(s); }, [] { return door.*Field; },
          [](LineText s) { return platform::InCapitals(s); }};
}

// The layout, line 1 first.
// clang-format off
constexpr TextLine kLines[] = {
    TextField<&S::com_port_name>(),                         //  1 COM1: (the port is taken from it below)
    TextField<&S::baud_text>(),                             //  2 the caller's rate
    Int16Field<&S::data_bits>(),                            //  3
    Int16Taken<&S::node_number>(),                          //  4 0 is kept; back as read
    TextField<&S::port_rate>(),                             //  5 the locked rate
    YesField<&S::local_display>(),                          //  6
    YesField<&S::printer_on>(),                             //  7
    YesField<&S::page_bell>(),                              //  8
    YesField<&S::caller_alarm>(),                           //  9
    TextField<&S::user_name>(),                             // 10
    TextField<&S::city>(),                                  // 11
    TextField<&S::home_phone>(),                            // 12
    TextField<&S::data_phone>(),                            // 13
    TextField<&S::user_password>(),                         // 14
    Int32Field<&S::security_level>(),                       // 15
    Int16Field<&S::times_on>(),                             // 16
    DateField<&S::last_call_date>(),                        // 17
    TextField<&S::seconds_left_text>(),                     // 18 not updated
    Int16Field<&S::minutes_left_at_start, &S::minutes_left>(),  // 19 back with what is left now
    CapitalsField<&S::graphics_mode>(),                     // 20 GR or RIP means colour
    Int16Field<&S::page_length>(),                          // 21
    TextField<&S::expert_mode>(),                           // 22
    TextField<&S::conferences>(),                           // 23
    TextField<&S::exit_conference>(),                       // 24
    TextField<&S::expiration_date>(),                       // 25
    Int16Field<&S::user_record>(),                          // 26
    TextField<&S::protocol>(),                              // 27
    Int32Field<&S::uploads>(),                              // 28
    Int32Field<&S::downloads>(),                            // 29
    Int32Field<&S::today_download_kbytes>(),                // 30
    Int32Field<&S::daily_kbyte_limit>(),                    // 31
    TextField<&S::birth_date>(),                            // 32
    TextField<&S::main_dir>(),                              // 33
    TextField<&S::gen_dir>(),                               // 34
    TextField<&S::board_sysop_name>(),                      // 35
    TextField<&S::alias_name>(),                            // 36
    TextField<&S::event_time>(),                            // 37
    YesField<&S::error_correcting>(),                       // 38
    TextField<&S::ansi_ng_text>(),                          // 39
    TextField<&S::record_locking>(),                        // 40
    Int16Field<&S::default_colour>(),                       // 41
    Int16Field<&S::time_credits>(),                         // 42
    TextField<&S::last_scan_date>(),                        // 43
    TextField<&S::logon_time>(),                            // 44 hh:mm, the current time when empty
    TextField<&S::last_call_time>(),                        // 45
    Int16Field<&S::daily_file_limit>(),                     // 46
    Int32Field<&S::today_download_files>(),                 // 47
    Int32Field<&S::upload_kbytes>(),                        // 48
    Int32Field<&S::download_kbytes>(),                      // 49
    TextField<&S::user_comment>(),                          // 50
    Int16Field<&S::doors_opened>(),                         // 51
    Int16Field<&S::messages_left>(),                        // 52
};
// clang-format on

static_assert(sizeof(kLines) / sizeof(kLines[0]) == 52);

constexpr TextLayout kLayout{.kind = kind::kDoorSys,
                             .read_site = site::kReadDoorSys,
                             .write_site = site::kWriteDoorSys,
                             .lines = kLines,
                             .minutes_line = 19};

}  // namespace

void ReadDoorSys() {
  platform::ErrorSite site(site::kReadDoorSys);
  ReadTextDropFile(kLayout);
  // Line 2 keeps its text for the writer even when line 1 makes the session
  // local; only baud_rate says LOCAL.
  door.baud_rate = door.baud_text;
  TakePortFromName();
  door.colour_mode = door.graphics_mode == "GR" || door.graphics_mode == "RIP";
  if (door.logon_time.empty()) door.logon_time = CurrentHhMm();
  TakeLogonMinute();
}

void WriteDoorSys() { WriteTextDropFile(kLayout); }

}  // namespace hingework
