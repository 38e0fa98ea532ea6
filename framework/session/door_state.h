// The door state: the one record the framework and the application share for
// the whole run, read and written directly by field name. Texts are strings,
// "int" and flag fields 16-bit, "long" fields 32-bit. Everything is zero or
// empty at program start; ResetDoorState() makes it so again for tests.
//
// Flags store true as -1 (local_display, ansi_mode, colour_mode, printer_on,
// page_bell, caller_alarm, error_correcting) or as 1 (local_mode, use_fossil,
// chat_active, help_bar_shown, suppress_input_newline).
#pragma once

#include <cstdint>
#include <string>

namespace hingework {

struct DoorState {
  // Door identity, set by the application first.
  std::string door_name;
  std::string door_version;

  // Configuration and line set-up.
  std::string command_line;  // the command tail, upper-cased
  std::string drop_file_path;
  std::string bbs_name;
  std::string sysop_first_name;
  std::string sysop_last_name;
  std::string sysop_name;
  int16_t use_fossil = 0;
  int16_t com_irq = 0;
  int16_t fossil_status = 0;
  int16_t start_minute = 0;
  int16_t minutes_adjust = 0;

  // Session mode.
  int16_t local_mode = 0;
  int16_t local_display = 0;
  int16_t ansi_mode = 0;
  int16_t colour_mode = 0;
  std::string baud_rate;
  std::string port_rate;
  int16_t com_port = 0;
  int16_t node_number = 0;
  int16_t drop_file_kind = 0;

  // Time.
  int16_t minutes_left_at_start = 0;
  int16_t minutes_left = 0;
  int16_t minutes_used = 0;
  std::string logon_time;
  int16_t logon_minute = 0;
  int16_t now_minute = 0;
  int16_t minutes_in_door = 0;
  int32_t last_activity_seconds = 0;
  int16_t keyboard_timeout = 0;
  // When the door started, on the time of day and on the monotonic clock:
  // the door's minutes are counted from these, so that a clock change
  // neither ends nor stretches a session.
  int32_t start_ms_of_day = 0;
  int64_t start_monotonic_ms = 0;

  // Screen and input.
  int16_t cursor_row = 0;
  int16_t cursor_col = 0;
  std::string last_input;
  int16_t suppress_input_newline = 0;
  int16_t help_bar_shown = 0;
  int16_t chat_active = 0;

  // Sysop toggles.
  int16_t printer_on = 0;
  int16_t page_bell = 0;
  int16_t caller_alarm = 0;
  std::string sysop_flag;

  // The caller's record and line, as the drop files give them.
  std::string user_name;
  std::string first_name;
  std::string last_name;
  std::string alias_name;
  std::string city;
  std::string home_phone;
  std::string data_phone;
  std::string user_password;
  std::string birth_date;
  std::string user_comment;
  int32_t security_level = 0;
  int16_t user_record = 0;
  int16_t times_on = 0;
  std::string last_call_date;
  std::string last_scan_date;
  std::string expiration_date;
  std::string expert_mode;
  std::string protocol;
  std::string conferences;
  std::string exit_conference;
  int16_t page_length = 0;
  int32_t uploads = 0;
  int32_t downloads = 0;
  int32_t upload_kbytes = 0;
  int32_t download_kbytes = 0;
  int32_t today_download_kbytes = 0;
  int32_t daily_kbyte_limit = 0;
  int32_t today_download_files = 0;
  int16_t messages_left = 0;
  std::string graphics_mode;
  int16_t error_correcting = 0;
  std::string com_port_name;
  std::string board_name;
  int16_t time_allowed = 0;
  int16_t elapsed_today = 0;

  // Lines only DOOR.SYS carries.
  std::string baud_text;
  int16_t data_bits = 0;
  std::string seconds_left_text;
  std::string main_dir;
  std::string gen_dir;
  std::string board_sysop_name;
  std::string event_time;
  std::string ansi_ng_text;
  std::string record_locking;
  int16_t default_colour = 0;
  int16_t time_credits = 0;
  std::string last_call_time;
  int16_t daily_file_limit = 0;
  int16_t doors_opened = 0;

  // PCBOARD.SYS, PCBOARD.DAT, the user file and USERS.SYS.
  std::string node_chat_status;
  std::string language;
  int32_t daily_byte_limit = 0;
  std::string user_file_path;
  std::string pcboard_dat_path;
  int16_t users_sys_version = 0;
  int16_t messages_read = 0;

  // DOOR32.SYS: the kind of line (0 local, 1 serial, 2 telnet or socket) and
  // the descriptor the BBS says it handed the caller over on.
  int16_t line_type = 0;
  int32_t line_handle = 0;
  std::string bbs_software;  // line 4

  // DORINFOx.DEF.
  std::string board_sysop_first_name;
  std::string board_sysop_last_name;
  std::string line_settings;

  // Fixed texts of the output procedures.
  std::string crlf_text = "\r\n";
  std::string esc_text = "\x1b";
  std::string blank_text = " ";
  std::string backspace_text = "\b";
};

extern DoorState door;

// Zeroes the door state, as at program start.
void ResetDoorState();

}  // namespace hingework
