// The door state: the one record `door` the framework shares for the whole
// run, read and written by field name, made of one part per concern. Texts
// are strings; figures keep the widths the drop files give them ("int"
// fields 16-bit, "long" fields 32-bit); every yes or no is a bool, the -1
// and "Y" of the files being the codecs' business alone. Everything is zero
// or empty at program start; ResetDoorState() makes it so again for tests.
#pragma once

#include <cstdint>
#include <string>

namespace hingework {

// The door's identity and what the configuration and the command line set
// up.
struct SetUp {
  std::string door_name;  // set by the door first
  std::string door_version;
  std::string command_line;  // the command tail, upper-cased
  std::string drop_file_path;
  std::string bbs_name;
  std::string sysop_first_name;
  std::string sysop_last_name;
  std::string sysop_name;
  int16_t com_irq = 0;
  int16_t fossil_status = 0;
};

// How the session runs.
struct SessionModes {
  bool local_mode = false;     // no caller's line
  bool use_fossil = false;     // the caller on descriptors 0 and 1 (/FD)
  bool local_display = false;  // the sysop sees the session (F9)
  bool ansi_mode = false;      // the caller's terminal takes ANSI
  bool colour_mode = false;    // and the caller wants colour
  std::string baud_rate;
  std::string port_rate;
  int16_t com_port = 0;
  int16_t node_number = 0;
  int16_t drop_file_kind = 0;
  bool chat_active = false;
  bool help_bar_shown = false;
  bool suppress_input_newline = false;  // the next LineInput ends without a line end
};

// The caller's time.
struct SessionTime {
  int16_t start_minute = 0;
  int16_t minutes_adjust = 0;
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
};

// Where the next text goes on both screens (rows 1-23, columns 1-80), and
// the line editor's last answer, which NewLines reads.
struct TrackedCursor {
  int16_t cursor_row = 0;
  int16_t cursor_col = 0;
  std::string last_input;
};

// The sysop's toggles (F3, F4, F7) and the flag the BBS reads back (Alt-X,
// Alt-N): the sysop's keys change them, the PCBoard family's files carry
// them.
struct SysopToggles {
  bool printer_on = false;
  bool page_bell = false;
  bool caller_alarm = false;
  std::string sysop_flag;
};

// The caller's record and line as the drop files give them.
struct CallerRecord {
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
  bool error_correcting = false;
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

  // DOOR32.SYS: the kind of line (LineType, or another number the file
  // holds) and the descriptor the BBS says it handed the caller over on.
  int16_t line_type = 0;
  int32_t line_handle = 0;
  std::string bbs_software;  // line 4

  // DORINFOx.DEF.
  std::string board_sysop_first_name;
  std::string board_sysop_last_name;
  std::string line_settings;
};

// The kinds of line DOOR32.SYS names.
enum class LineType : int16_t { kLocal = 0, kSerial = 1, kSocket = 2 };

inline bool IsLineType(int16_t line_type, LineType kind) { return line_type == static_cast<int16_t>(kind); }

struct DoorState : SetUp, SessionModes, SessionTime, TrackedCursor, SysopToggles, CallerRecord {};

extern DoorState door;

// Zeroes the door state, as at program start.
void ResetDoorState();

// The fixed texts of the output procedures (crlf_text, esc_text,
// blank_text).
inline constexpr const char* kCrLfText = "\r\n";
inline constexpr const char* kEscText = "\x1b";
inline constexpr const char* kBlankText = " ";

}  // namespace hingework
