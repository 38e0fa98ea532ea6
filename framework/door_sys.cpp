// DOOR.SYS: 52 lines, one value a line, covering the line, the caller's
// record and the sysop's toggles. This file owns its line layout, the reader
// that fills the door state from it and the writer that rebuilds it at the
// end of the session.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/door_state.h"
#include "framework/drop_file_common.h"
#include "framework/drop_files.h"
#include "framework/error_sites.h"
#include "platform/failure.h"

namespace hingework {

namespace {

// How a line is taken into its field and written back from it.
enum class Form {
  kText,      // as read (trimmed)
  kNumber,    // number from text, saturated to the field; plain decimal back
  kYes,       // -1 exactly when "Y"; "Y" or "N" back
  kDate,      // mm-dd-yy from mm/dd/yy, mm-dd-yyyy and the like
  kCapitals,  // the text in capitals
};

struct Line {
  Form form;
  std::string DoorState::*text = nullptr;
  int16_t DoorState::*int16 = nullptr;
  int32_t DoorState::*int32 = nullptr;
  // The field the line goes back from, when the session keeps it elsewhere.
  int16_t DoorState::*int16_back = nullptr;
};

constexpr Line Text(std::string DoorState::*f) { return {Form::kText, f}; }
constexpr Line Date(std::string DoorState::*f) { return {Form::kDate, f}; }
constexpr Line Capitals(std::string DoorState::*f) { return {Form::kCapitals, f}; }
constexpr Line Number(int16_t DoorState::*f) { return {Form::kNumber, nullptr, f, nullptr, f}; }
constexpr Line Number(int16_t DoorState::*f, int16_t DoorState::*back) {
  return {Form::kNumber, nullptr, f, nullptr, back};
}
constexpr Line Number(int32_t DoorState::*f) { return {Form::kNumber, nullptr, nullptr, f}; }
constexpr Line Yes(int16_t DoorState::*f) { return {Form::kYes, nullptr, f, nullptr, f}; }

using S = DoorState;

// The layout, line 1 first.
constexpr Line kLines[] = {
    Text(&S::com_port_name),                         //  1 COM1: (the port is taken from it below)
    Text(&S::baud_text),                             //  2 the caller's rate
    Number(&S::data_bits),                           //  3
    Number(&S::node_number),                         //  4 0 is kept
    Text(&S::port_rate),                             //  5 the locked rate
    Yes(&S::local_display),                          //  6
    Yes(&S::printer_on),                             //  7
    Yes(&S::page_bell),                              //  8
    Yes(&S::caller_alarm),                           //  9
    Text(&S::user_name),                             // 10
    Text(&S::city),                                  // 11
    Text(&S::home_phone),                            // 12
    Text(&S::data_phone),                            // 13
    Text(&S::user_password),                         // 14
    Number(&S::security_level),                      // 15
    Number(&S::times_on),                            // 16
    Date(&S::last_call_date),                        // 17
    Text(&S::seconds_left_text),                     // 18 not updated
    Number(&S::minutes_left_at_start, &S::minutes_left),  // 19 back with what is left now
    Capitals(&S::graphics_mode),                     // 20 GR or RIP means colour
    Number(&S::page_length),                         // 21
    Text(&S::expert_mode),                           // 22
    Text(&S::conferences),                           // 23
    Text(&S::exit_conference),                       // 24
    Text(&S::expiration_date),                       // 25
    Number(&S::user_record),                         // 26
    Text(&S::protocol),                              // 27
    Number(&S::uploads),                             // 28
    Number(&S::downloads),                           // 29
    Number(&S::today_download_kbytes),               // 30
    Number(&S::daily_kbyte_limit),                   // 31
    Text(&S::birth_date),                            // 32 the last line always written
    Text(&S::main_dir),                              // 33 written when not empty
    Text(&S::gen_dir),                               // 34 and on: written when 33 and 34 are not empty
    Text(&S::board_sysop_name),                      // 35
    Text(&S::alias_name),                            // 36
    Text(&S::event_time),                            // 37
    Yes(&S::error_correcting),                       // 38
    Text(&S::ansi_ng_text),                          // 39
    Text(&S::record_locking),                        // 40
    Number(&S::default_colour),                      // 41
    Number(&S::time_credits),                        // 42
    Text(&S::last_scan_date),                        // 43
    Text(&S::logon_time),                            // 44 hh:mm, the current time when empty
    Text(&S::last_call_time),                        // 45
    Number(&S::daily_file_limit),                    // 46
    Number(&S::today_download_files),                // 47
    Number(&S::upload_kbytes),                       // 48
    Number(&S::download_kbytes),                     // 49
    Text(&S::user_comment),                          // 50
    Number(&S::doors_opened),                        // 51
    Number(&S::messages_left),                       // 52
};

constexpr int kLineCount = sizeof(kLines) / sizeof(kLines[0]);
static_assert(kLineCount == 52);
constexpr int kAlwaysWritten = 32;
constexpr int kMainDirLine = 33;

constexpr int16_t kDoorSysKind = 3;

std::string InCapitals(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Characters 1-2, 4-5 and the last two: 01/15/94 and 01-15-1994 both give
// 01-15-94. Short texts give what is there, as the DOS string functions do.
std::string DateMmDdYy(const std::string& text) {
  std::string month = text.substr(0, 2);
  std::string day = text.size() > 3 ? text.substr(3, 2) : "";
  std::string year = text.size() > 2 ? text.substr(text.size() - 2) : text;
  return month + "-" + day + "-" + year;
}

void Take(const Line& line, const std::string& text) {
  switch (line.form) {
    case Form::kText: door.*line.text = text; break;
    case Form::kDate: door.*line.text = DateMmDdYy(text); break;
    case Form::kCapitals: door.*line.text = InCapitals(text); break;
    case Form::kYes: door.*line.int16 = text == "Y" ? -1 : 0; break;
    case Form::kNumber:
      if (line.int16 != nullptr) door.*line.int16 = Int16FromText(text);
      if (line.int32 != nullptr) door.*line.int32 = Int32FromText(text);
      break;
  }
}

std::string Back(const Line& line) {
  switch (line.form) {
    case Form::kText:
    case Form::kDate:
    case Form::kCapitals: return door.*line.text;
    case Form::kYes: return YesNo(door.*line.int16);
    case Form::kNumber: return NumberText(line.int32 != nullptr ? door.*line.int32 : door.*line.int16_back);
  }
  return {};
}

// Lines 1 to 32 always; 33 with a main directory; the rest only with both
// directories, as BBSes that write the short file expect it back.
int LinesToWrite() {
  if (door.main_dir.empty()) return kAlwaysWritten;
  if (door.gen_dir.empty()) return kMainDirLine;
  return kLineCount;
}

}  // namespace

void ReadDoorSys() {
  platform::ErrorSite site(site::kReadDoorSys);
  door.drop_file_kind = kDoorSysKind;
  const std::vector<std::string> slots = ReadDropFileLines(door.drop_file_path, site::kReadDoorSys, kLineCount);
  for (int n = 1; n <= kLineCount; ++n) Take(kLines[n - 1], slots[static_cast<size_t>(n)]);

  // Line 2 keeps its text for the writer even when line 1 makes the session
  // local; only baud_rate says LOCAL.
  door.baud_rate = door.baud_text;
  TakePortFromName();
  door.colour_mode = (door.graphics_mode == "GR" || door.graphics_mode == "RIP") ? -1 : 0;
  if (door.logon_time.empty()) door.logon_time = CurrentHhMm();
  TakeLogonMinute();
}

void WriteDoorSys() {
  platform::ErrorSite site(site::kWriteDoorSys);
  const int count = LinesToWrite();
  std::vector<std::string> lines(static_cast<size_t>(count) + 1);
  for (int n = 1; n <= count; ++n) lines[static_cast<size_t>(n)] = Back(kLines[n - 1]);
  WriteDropFileLines(door.drop_file_path, lines);
}

}  // namespace hingework
