// PCBOARD.SYS (drop-file kind 1): the 128-byte record, PCBOARD.DAT that names
// the user file, and the caller's 400-byte record in that file. The reader
// keeps both records whole for the writer, which stores the changed figures
// into them and writes them back in place; bytes not named below are kept.
// USERS.SYS (users_sys.cpp) uses the same record, PCBOARD.DAT and user file.
#include "framework/dropfiles/pcboard_sys.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/ascii_case.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace hingework {

namespace {

// PCBOARD.SYS, record 1. Text is blank-padded (NUL-padded from some BBSes,
// WWIV among them: a trimmed field loses both); int is a signed
// little-endian 16-bit integer; flags are "-1" (on) or " 0" (off).
//
// clang-format off
//                                   offset width    content                  door field
constexpr RecordField kLocalDisplay    {  0,  2};  // flag                     local_display
constexpr RecordField kPrinter         {  2,  2};  // flag                     printer_on
constexpr RecordField kPageBell        {  4,  2};  // flag                     page_bell
constexpr RecordField kCallerAlarm     {  6,  2};  // flag                     caller_alarm
constexpr RecordField kSysopFlag       {  8,  1};  // character, blank: unset  sysop_flag
constexpr RecordField kErrorCorrecting {  9,  2};  // flag                     error_correcting (read only)
constexpr RecordField kGraphics        { 11,  1};  // "Y" or other             graphics_mode, colour_mode
constexpr RecordField kNodeChat        { 12,  1};  // character                node_chat_status
//                                      13    5       serial port rate         -
constexpr RecordField kConnectionRate  { 18,  5};  // text; LOCAL, any case    baud_rate (read only)
constexpr RecordField kUserRecord      { 23,  2};  // int                      user_record (read only)
//                                      25   15       first name               -
//                                      40   12       password                 -
constexpr RecordField kLogonMinute     { 52,  2};  // int, after midnight      logon_minute (read only)
constexpr RecordField kMinutesUsed     { 54,  2};  // int                      minutes_used (written only)
constexpr RecordField kLogonTime       { 56,  5};  // hh:mm                    logon_time (read only)
//                                      61    2       minutes allowed          -
constexpr RecordField kDailyKbytes     { 63,  2};  // int, kilobytes           daily_byte_limit / 1024
//                                      65    1       conference left from     -
constexpr RecordField kLanguage        { 80,  4};  // text                     language (drop file only)
constexpr RecordField kFullName        { 84, 25};  // text                     user_name (drop file, read only)
constexpr RecordField kMinutesLeft     {109,  2};  // int                      minutes_left_at_start; minutes_left
constexpr RecordField kNodeNumber      {111,  1};  // the byte's value         node_number (read only)
constexpr RecordField kComPort         {125,  1};  // one digit character      com_port (read only)
// clang-format on

// The caller's record in the user file: 400 bytes, record number user_record.
// Dates are yymmdd.
constexpr int kUserRecordLength = 400;
// clang-format off
//                                   offset width    content                  door field
constexpr RecordField kCity            { 25, 24};  // text                     city
constexpr RecordField kDataPhone       { 61, 13};  // text                     data_phone
constexpr RecordField kHomePhone       { 74, 13};  // text                     home_phone
constexpr RecordField kLastCallDate    { 87,  6};  // yymmdd                   last_call_date (mm-dd-yy)
constexpr RecordField kExpertMode      { 98,  1};  // character                expert_mode
constexpr RecordField kProtocol        { 99,  1};  // character                protocol
constexpr RecordField kLastScanDate    {101,  6};  // text                     last_scan_date
constexpr RecordField kSecurityLevel   {107,  1};  // the byte's value         security_level
constexpr RecordField kTimesOn         {108,  2};  // int                      times_on
constexpr RecordField kPageLength      {110,  1};  // the byte's value         page_length
constexpr RecordField kUploads         {111,  2};  // int                      uploads
constexpr RecordField kDownloads       {113,  2};  // int                      downloads
constexpr RecordField kComment         {123, 30};  // text, blanks kept        user_comment
constexpr RecordField kElapsedToday    {183,  2};  // int                      elapsed_today (read only)
constexpr RecordField kExpiration      {185,  6};  // yymmdd, kept so          expiration_date
// clang-format on

// PCBOARD.DAT: the line naming the user file (a DOS path), the line whose -1
// asks for the sysop flag "X", and how far the file is read.
constexpr int kDatUserFileLine = 29;
constexpr int kDatSysopFlagLine = 78;
constexpr int kDatLines = 119;

// Up to n characters from pos; nothing past the end.
std::string Mid(const std::string& text, size_t pos, size_t n) {
  return pos < text.size() ? text.substr(pos, n) : std::string();
}

// The record's flags are "-1" for yes and " 0" for no.
bool FlagFromField(const std::string& record, RecordField field) { return FieldText(record, field) == "-1"; }

const char* FlagText(bool flag) { return flag ? "-1" : " 0"; }

platform::KeptFile& UserFile() { return KeptDropFile(Trim(door.user_file_path)); }

}  // namespace

std::string FieldText(const std::string& record, RecordField field) {
  std::string text = Mid(record, static_cast<size_t>(field.offset), static_cast<size_t>(field.width));
  text.resize(static_cast<size_t>(field.width), ' ');
  return text;
}

uint8_t FieldByte(const std::string& record, RecordField field) {
  size_t at = static_cast<size_t>(field.offset);
  return at < record.size() ? static_cast<uint8_t>(record[at]) : 0;
}

int16_t FieldInt16(const std::string& record, RecordField field) {
  uint16_t low = FieldByte(record, {field.offset, 1});
  uint16_t high = FieldByte(record, {field.offset + 1, 1});
  return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

int32_t FieldInt32(const std::string& record, RecordField field) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | FieldByte(record, {field.offset + i, 1});
  return static_cast<int32_t>(value);
}

void PutFieldText(std::string& record, RecordField field, std::string_view text) {
  size_t end = static_cast<size_t>(field.offset + field.width);
  if (record.size() < end) record.resize(end, ' ');
  for (int i = 0; i < field.width; ++i) {
    size_t from = static_cast<size_t>(i);
    record[static_cast<size_t>(field.offset + i)] = from < text.size() ? text[from] : ' ';
  }
}

void PutFieldByte(std::string& record, RecordField field, uint8_t value) {
  PutFieldText(record, {field.offset, 1}, std::string(1, static_cast<char>(value)));
}

void PutFieldInt16(std::string& record, RecordField field, int64_t value) {
  auto bits = static_cast<uint64_t>(value);
  PutFieldText(record, {field.offset, 2},
               std::string{static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF)});
}

void PutFieldInt32(std::string& record, RecordField field, int64_t value) {
  auto bits = static_cast<uint64_t>(value);
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
  PutFieldText(record, {field.offset, 4}, bytes);
}

void TakePcboardSysRecord(PcboardSysUse use) {
  const std::string& record = PcboardSysRecord();
  door.baud_rate = platform::InCapitals(TrimField(FieldText(record, kConnectionRate)));
  // The BBS leaves the rate blank when there is no caller to serve.
  if (door.baud_rate.empty()) {
    throw DropFileFailure{{platform::code::kInputPastEnd, platform::CurrentErrorSite(),
                           KeptDropFile(door.drop_file_path).Named(), "the connection rate is blank: no caller"},
                          "",
                          "drop file: PCBOARD.SYS names no caller"};
  }

  door.local_display = FlagFromField(record, kLocalDisplay);
  door.printer_on = FlagFromField(record, kPrinter);
  door.page_bell = FlagFromField(record, kPageBell);
  door.caller_alarm = FlagFromField(record, kCallerAlarm);
  door.sysop_flag = TrimField(FieldText(record, kSysopFlag));
  door.error_correcting = FlagFromField(record, kErrorCorrecting);
  const bool graphics = FieldText(record, kGraphics) == "Y";
  door.graphics_mode = std::string(1, graphics ? 'Y' : 'N');
  door.colour_mode = graphics;
  door.node_chat_status = FieldText(record, kNodeChat);
  door.user_record = FieldInt16(record, kUserRecord);
  door.logon_minute = FieldInt16(record, kLogonMinute);
  door.logon_time = FieldText(record, kLogonTime);
  door.daily_byte_limit = int32_t{FieldInt16(record, kDailyKbytes)} * 1024;
  door.minutes_left_at_start = FieldInt16(record, kMinutesLeft);
  door.node_number = FieldByte(record, kNodeNumber);
  door.com_port = Int16FromText(FieldText(record, kComPort));
  if (use == PcboardSysUse::kDropFile) {
    door.user_name = TrimField(FieldText(record, kFullName));
    door.language = FieldText(record, kLanguage);
  }
}

void StorePcboardSysFields(PcboardSysUse use) {
  std::string& record = PcboardSysRecord();
  PutFieldText(record, kLocalDisplay, FlagText(door.local_display));
  PutFieldText(record, kPrinter, FlagText(door.printer_on));
  PutFieldText(record, kPageBell, FlagText(door.page_bell));
  PutFieldText(record, kCallerAlarm, FlagText(door.caller_alarm));
  PutFieldText(record, kSysopFlag, door.sysop_flag);
  PutFieldText(record, kGraphics, door.graphics_mode);
  PutFieldText(record, kNodeChat, door.node_chat_status);
  PutFieldInt16(record, kDailyKbytes, door.daily_byte_limit / 1024);
  PutFieldInt16(record, kMinutesUsed, door.minutes_used);
  PutFieldInt16(record, kMinutesLeft, door.minutes_left);
  if (use == PcboardSysUse::kDropFile) PutFieldText(record, kLanguage, Trim(door.language));
}

void WritePcboardSysRecord(platform::KeptFile& file) { file.WriteRecord(kPcboardSysLength, 1, PcboardSysRecord()); }

void ReadPcboardDat() {
  platform::ErrorSite site(site::kReadPcboardDat);
  door.pcboard_dat_path = platform::process().GetEnv("PCBDAT");
  if (door.pcboard_dat_path.empty()) {
    if (door.drop_file_kind == kind::kPcboardSys) {
      std::string path = Trim(door.drop_file_path);
      door.pcboard_dat_path = path.substr(0, path.size() - std::min<size_t>(3, path.size())) + "DAT";
    } else {
      const std::string& path = door.drop_file_path;
      door.pcboard_dat_path = path.substr(0, path.size() - std::min<size_t>(9, path.size())) + "PCBOARD.DAT";
    }
  }
  std::vector<std::string> lines = KeptDropFile(Trim(door.pcboard_dat_path)).ReadLines(kDatLines);
  door.user_file_path = lines.size() >= kDatUserFileLine ? lines[kDatUserFileLine - 1] : "";
  // The flag is held trimmed, so "unset" is the empty text.
  if (lines.size() >= kDatSysopFlagLine && NumberFromText(lines[kDatSysopFlagLine - 1]) == -1 &&
      door.sysop_flag.empty()) {
    door.sysop_flag = "X";
  }
}

void ReadUserRecord() { UserFileRecord() = UserFile().ReadRecord(kUserRecordLength, door.user_record); }

void TakeUserRecordDates() {
  const std::string& record = UserFileRecord();
  door.last_scan_date = FieldText(record, kLastScanDate);
  door.expiration_date = FieldText(record, kExpiration);
  const std::string yymmdd = TrimField(FieldText(record, kLastCallDate));
  door.last_call_date = Mid(yymmdd, 2, 2) + "-" + Mid(yymmdd, 4, 2) + "-" + Mid(yymmdd, 0, 2);
}

std::string& PcboardSysRecord() {
  static std::string record;
  return record;
}

std::string& UserFileRecord() {
  static std::string record;
  return record;
}

uint8_t NearestByte(int64_t value) { return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255)); }

void StoreUserRecordFields() {
  std::string& record = UserFileRecord();
  const std::string& mmddyy = door.last_call_date;
  PutFieldText(record, kCity, door.city);
  PutFieldText(record, kDataPhone, door.data_phone);
  PutFieldText(record, kHomePhone, door.home_phone);
  PutFieldText(record, kLastCallDate, Mid(mmddyy, 6, 2) + Mid(mmddyy, 0, 2) + Mid(mmddyy, 3, 2));
  PutFieldText(record, kExpertMode, door.expert_mode);
  PutFieldText(record, kProtocol, door.protocol);
  PutFieldText(record, kLastScanDate, door.last_scan_date);
  // A level the sysop took past a byte's range goes back as the nearest
  // value the record can hold, not as a lost write-back.
  PutFieldByte(record, kSecurityLevel, NearestByte(door.security_level));
  PutFieldInt16(record, kTimesOn, door.times_on);
  PutFieldByte(record, kPageLength, NearestByte(door.page_length));
  PutFieldInt16(record, kUploads, door.uploads);
  PutFieldInt16(record, kDownloads, door.downloads);
  PutFieldText(record, kComment, door.user_comment);
  PutFieldText(record, kExpiration, door.expiration_date);
}

void CheckUserFileStillTheFileRead() { UserFile().CheckStillTheFileRead(); }

void WriteUserRecord() { UserFile().WriteRecord(kUserRecordLength, door.user_record, UserFileRecord()); }

void ReadPcboardSys() {
  platform::ErrorSite site(site::kReadPcboardSys);
  door.drop_file_kind = kind::kPcboardSys;
  platform::KeptFile& file = KeptDropFile(door.drop_file_path);
  if (!file.Exists()) DropFileMissing(site::kReadPcboardSys, file.ReadFailure());
  PcboardSysRecord() = file.ReadRecord(kPcboardSysLength, 1);
  TakePcboardSysRecord(PcboardSysUse::kDropFile);

  ReadPcboardDat();
  ReadUserRecord();
  const std::string& record = UserFileRecord();
  door.city = TrimField(FieldText(record, kCity));
  door.data_phone = TrimField(FieldText(record, kDataPhone));
  door.home_phone = TrimField(FieldText(record, kHomePhone));
  door.expert_mode = FieldText(record, kExpertMode);
  door.protocol = FieldText(record, kProtocol);
  door.security_level = FieldByte(record, kSecurityLevel);
  door.times_on = FieldInt16(record, kTimesOn);
  door.page_length = FieldByte(record, kPageLength);
  door.uploads = FieldInt16(record, kUploads);
  door.downloads = FieldInt16(record, kDownloads);
  door.user_comment = FieldText(record, kComment);
  door.elapsed_today = FieldInt16(record, kElapsedToday);
  TakeUserRecordDates();
}

void WritePcboardSys() {
  platform::ErrorSite site(site::kWritePcboardSys);
  // Both buffers are filled, and both files found to be the ones read,
  // before anything is written, so a figure that does not fit or a file
  // replaced leaves both files as they were.
  StoreUserRecordFields();
  StorePcboardSysFields(PcboardSysUse::kDropFile);
  platform::KeptFile& file = KeptDropFile(door.drop_file_path);
  CheckUserFileStillTheFileRead();
  file.CheckStillTheFileRead();
  WriteUserRecord();
  WritePcboardSysRecord(file);
}

}  // namespace hingework
