// USERINFO.DAT: a 19-line companion of DOOR.SYS that never stands alone.
// Start-up reads the DOOR.SYS beside it first; this reader then lays its own
// lines over what DOOR.SYS gave, and at the end only USERINFO.DAT is written
// back. This file owns its line layout, its reader and its writer. Lines the
// door does not use are kept in kept_lines for the writer.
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

// How a line is taken and written back.
enum class Form {
  kText,      // into a text field; back from it
  kNumber,    // into a 16-bit field, saturated; plain decimal back
  kYes,       // -1 exactly when "Y"; "Y" or "N" back
  kKept,      // kept as read; back as read
  kKept16,    // kept as a 16-bit number, saturated; plain decimal back
  kKept32,    // kept as a 32-bit number, saturated; plain decimal back
  kLogon,     // kept whole; its first five characters are the logon time
};

struct Line {
  Form form;
  std::string DoorState::*text = nullptr;
  int16_t DoorState::*int16 = nullptr;
  // The field the line goes back from, when the session keeps it elsewhere.
  int16_t DoorState::*int16_back = nullptr;
};

using S = DoorState;

// The layout, line 1 first.
constexpr Line kLines[] = {
    {Form::kText, &S::user_name},                                               //  1
    {Form::kText, &S::baud_rate},                                               //  2 LOCAL for a local session
    {Form::kKept},                                                              //  3
    {Form::kText, &S::ansi_ng_text},                                            //  4
    {Form::kYes, nullptr, &S::error_correcting, &S::error_correcting},          //  5
    {Form::kLogon},                                                             //  6 hh:mm and what follows
    {Form::kKept},                                                              //  7
    {Form::kNumber, nullptr, &S::minutes_left_at_start, &S::minutes_left},      //  8 back with what is left now
    {Form::kKept},                                                              //  9
    {Form::kKept16},                                                            // 10
    {Form::kKept16},                                                            // 11
    {Form::kKept},                                                              // 12
    {Form::kKept16},                                                            // 13
    {Form::kKept},                                                              // 14
    {Form::kText, &S::alias_name},                                              // 15
    {Form::kKept},                                                              // 16
    {Form::kKept32},                                                            // 17
    {Form::kKept32},                                                            // 18
    {Form::kText, &S::last_scan_date},                                          // 19
};

constexpr int kLineCount = sizeof(kLines) / sizeof(kLines[0]);
static_assert(kLineCount == 19);

constexpr int16_t kUserinfoKind = 8;

void Take(const Line& line, std::string& kept, const std::string& text) {
  switch (line.form) {
    case Form::kText: door.*line.text = text; break;
    case Form::kNumber: door.*line.int16 = Int16FromText(text); break;
    case Form::kYes: door.*line.int16 = text == "Y" ? -1 : 0; break;
    case Form::kKept: kept = text; break;
    case Form::kKept16: kept = NumberText(Int16FromText(text)); break;
    case Form::kKept32: kept = NumberText(Int32FromText(text)); break;
    case Form::kLogon:
      kept = text;
      door.logon_time = Trim(text.substr(0, 5));
      TakeLogonMinute();
      break;
  }
}

std::string Back(const Line& line, const std::string& kept) {
  switch (line.form) {
    case Form::kText: return door.*line.text;
    case Form::kNumber: return NumberText(door.*line.int16_back);
    case Form::kYes: return YesNo(door.*line.int16_back);
    case Form::kKept:
    case Form::kKept16:
    case Form::kKept32:
    case Form::kLogon: return kept;
  }
  return {};
}

}  // namespace

void ReadUserinfoDat() {
  platform::ErrorSite site(site::kReadUserinfo);
  door.drop_file_kind = kUserinfoKind;
  const std::vector<std::string> slots = ReadDropFileLines(door.drop_file_path, site::kReadUserinfo, kLineCount);
  door.kept_lines.assign(static_cast<size_t>(kLineCount) + 1, std::string());
  for (int n = 1; n <= kLineCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    Take(kLines[n - 1], door.kept_lines[i], slots[i]);
  }
}

void WriteUserinfoDat() {
  platform::ErrorSite site(site::kWriteUserinfo);
  door.kept_lines.resize(static_cast<size_t>(kLineCount) + 1);
  std::vector<std::string> lines(static_cast<size_t>(kLineCount) + 1);
  for (int n = 1; n <= kLineCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    lines[i] = Back(kLines[n - 1], door.kept_lines[i]);
  }
  WriteDropFileLines(door.drop_file_path, lines);
}

}  // namespace hingework
