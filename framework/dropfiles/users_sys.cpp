// USERS.SYS (drop-file kind 2): one record holding a copy of the caller's
// user record, headed by a version word that sets its length. It always
// comes with a PCBOARD.SYS beside it, which gives the line and session
// fields, and with PCBOARD.DAT and the user file of pcboard_sys.cpp. The
// writer updates all three records in place and marks USERS.SYS as updated.
#include <algorithm>
#include <cstdint>
#include <string>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/pcboard_sys.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace hingework {

namespace {

// The record is 258 bytes below version 1500, 285 (with the alias) from it.
// int is a signed little-endian 16-bit integer, long a 32-bit one; in text
// fields NUL bytes may stand for blanks.
constexpr int kShortRecordLength = 258;
constexpr int kLongRecordLength = 285;
constexpr int16_t kFirstLongVersion = 1500;
//
// clang-format off
//                                 offset width    content               door field             written back
constexpr RecordField kVersion       {  0,  2};  // int                   users_sys_version      kept
constexpr RecordField kUpdated       { 39,  1};  // marker                -                      the byte 1
constexpr RecordField kFullName      { 40, 26};  // text                  user_name              kept
constexpr RecordField kCity          { 66, 25};  // text                  city                   kept
//                                    91   13       password              -                      kept
constexpr RecordField kDataPhone     {104, 14};  // text                  data_phone             kept
constexpr RecordField kHomePhone     {118, 14};  // text                  home_phone             kept
constexpr RecordField kLastCallTime  {134,  6};  // text                  -                      now, "hh:mm "
constexpr RecordField kExpertMode    {140,  1};  // the byte 1 is on      expert_mode (Y/N)      kept
constexpr RecordField kProtocol      {141,  1};  // character             protocol               protocol
constexpr RecordField kSecurityLevel {145,  2};  // int                   security_level         its low 16 bits
constexpr RecordField kTimesOn       {147,  2};  // int                   times_on               kept
constexpr RecordField kPageLength    {149,  1};  // the byte's value      page_length            one byte
constexpr RecordField kUploads       {150,  2};  // int                   uploads                its low 16 bits
constexpr RecordField kDownloads     {152,  2};  // int                   downloads              its low 16 bits
constexpr RecordField kComment       {158, 31};  // text                  user_comment           kept
constexpr RecordField kElapsedToday  {220,  2};  // int, minutes          elapsed_today          plus minutes_adjust
constexpr RecordField kExpiryDay     {222,  2};  // day number            -                      of expiration_date
constexpr RecordField kMessagesRead  {250,  4};  // long                  messages_read (16 bit) widened
constexpr RecordField kMessagesLeft  {254,  4};  // long                  messages_left (16 bit) widened
constexpr RecordField kAliasFlag     {258,  1};  // "0": no alias         -                      kept (long record)
constexpr RecordField kAlias         {259, 26};  // text                  alias_name             alias_name (long record)
// clang-format on

// Days before each month in the format's day numbers, which never count a
// leap day within a year.
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::string Mid(const std::string& text, size_t pos, size_t n) {
  return pos < text.size() ? text.substr(pos, n) : std::string();
}

// A text field with its NUL padding as blanks, trimmed.
std::string NameText(const std::string& record, RecordField field) {
  std::string text = FieldText(record, field);
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return Trim(text);
}

// Days since the start of 1900 for a yymmdd date: a year counts 365.25 days
// (rounded down), and "000000" is day 0.
int64_t DayNumber(const std::string& yymmdd) {
  int64_t year = 1900 + NumberFromText(Mid(yymmdd, 0, 2));
  int64_t month = NumberFromText(Mid(yymmdd, 2, 2));
  int64_t day = NumberFromText(Mid(yymmdd, 4, 2));
  int64_t days = (year * 36525 - 69397500) / 100 + day;
  if (month >= 1 && month <= 12) days += kDaysBeforeMonth[month - 1];
  return days;
}

// The record as read, changed field by field and written back whole.
std::string users_sys_record;

bool LongRecord() { return door.users_sys_version >= kFirstLongVersion; }

platform::KeptFile& PcboardSysBeside() {
  const std::string& path = door.drop_file_path;
  return KeptDropFile(path.substr(0, path.size() - std::min<size_t>(9, path.size())) + "PCBOARD.SYS");
}

// Missing or unreadable (the read's own failure), or too short for its record.
[[noreturn]] void PcboardSysUnreadable(const platform::DoorError& why) {
  throw DropFileFailure{{why.code, platform::CurrentErrorSite(), why.subject, why.reason},
                        "Error reading PCBOARD.SYS",
                        "drop file: Error reading PCBOARD.SYS"};
}

void TakeUsersSysRecord() {
  const std::string& record = users_sys_record;
  door.user_name = NameText(record, kFullName);
  door.city = NameText(record, kCity);
  door.user_comment = NameText(record, kComment);
  door.data_phone = TrimField(FieldText(record, kDataPhone));
  door.home_phone = TrimField(FieldText(record, kHomePhone));
  door.expert_mode = std::string(1, FieldByte(record, kExpertMode) == 1 ? 'Y' : 'N');
  door.protocol = FieldText(record, kProtocol);
  door.security_level = FieldInt16(record, kSecurityLevel);
  door.times_on = FieldInt16(record, kTimesOn);
  door.page_length = FieldByte(record, kPageLength);
  door.uploads = FieldInt16(record, kUploads);
  door.downloads = FieldInt16(record, kDownloads);
  door.elapsed_today = FieldInt16(record, kElapsedToday);
  door.messages_read = static_cast<int16_t>(FieldInt32(record, kMessagesRead));
  door.messages_left = static_cast<int16_t>(FieldInt32(record, kMessagesLeft));
  door.alias_name.clear();
  if (LongRecord() && FieldText(record, kAliasFlag) != "0") door.alias_name = NameText(record, kAlias);
}

void StoreUsersSysFields() {
  std::string& record = users_sys_record;
  PutFieldByte(record, kUpdated, 1);
  PutFieldText(record, kLastCallTime, CurrentHhMm());
  PutFieldText(record, kProtocol, door.protocol);
  PutFieldInt16(record, kSecurityLevel, door.security_level);
  PutFieldByte(record, kPageLength, NearestByte(door.page_length));
  PutFieldInt16(record, kUploads, door.uploads);
  PutFieldInt16(record, kDownloads, door.downloads);
  PutFieldInt16(record, kElapsedToday, int64_t{door.elapsed_today} + door.minutes_adjust);
  PutFieldInt16(record, kExpiryDay, DayNumber(door.expiration_date));
  PutFieldInt32(record, kMessagesRead, door.messages_read);
  PutFieldInt32(record, kMessagesLeft, door.messages_left);
  if (LongRecord()) PutFieldText(record, kAlias, door.alias_name);
}

}  // namespace

void ReadUsersSys() {
  platform::ErrorSite site(site::kReadUsersSys);
  door.drop_file_kind = kind::kUsersSys;
  platform::KeptFile& pcboard_sys = PcboardSysBeside();
  if (!pcboard_sys.Exists()) PcboardSysUnreadable(pcboard_sys.ReadFailure());
  if (pcboard_sys.Length() < kPcboardSysLength) {
    PcboardSysUnreadable({platform::code::kInputPastEnd, platform::CurrentErrorSite(), pcboard_sys.Named(),
                          "shorter than its " + std::to_string(kPcboardSysLength) + "-byte record"});
  }
  PcboardSysRecord() = pcboard_sys.ReadRecord(kPcboardSysLength, 1);
  TakePcboardSysRecord(PcboardSysUse::kBesideUsersSys);
  ReadPcboardDat();
  ReadUserRecord();
  TakeUserRecordDates();

  platform::KeptFile& file = KeptDropFile(door.drop_file_path);
  users_sys_record = file.ReadRecord(kShortRecordLength, 1);
  door.users_sys_version = FieldInt16(users_sys_record, kVersion);
  if (LongRecord()) {
    platform::ErrorSite long_site(site::kReadUsersSysLong);
    users_sys_record = file.ReadRecord(kLongRecordLength, 1);
  }
  TakeUsersSysRecord();
}

void WriteUsersSys() {
  platform::ErrorSite site(site::kWriteUsersSys);
  // Every buffer is filled, and every file found to be the one read, before
  // anything is written, so a figure that does not fit or a file replaced
  // leaves all three files as they were.
  StoreUserRecordFields();
  StorePcboardSysFields(PcboardSysUse::kBesideUsersSys);
  StoreUsersSysFields();
  platform::KeptFile& file = KeptDropFile(door.drop_file_path);
  CheckUserFileStillTheFileRead();
  PcboardSysBeside().CheckStillTheFileRead();
  file.CheckStillTheFileRead();
  WriteUserRecord();
  WritePcboardSysRecord(PcboardSysBeside());
  platform::ErrorSite record_site(LongRecord() ? site::kWriteUsersSysLong : site::kWriteUsersSys);
  file.WriteRecord(LongRecord() ? kLongRecordLength : kShortRecordLength, 1, users_sys_record);
}

}  // namespace hingework
