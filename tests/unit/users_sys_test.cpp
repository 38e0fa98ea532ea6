// USERS.SYS with the PCBOARD.SYS beside it, PCBOARD.DAT and the user file:
// what the reader takes from each, and that the writer changes exactly the
// bytes a session changes in all three. Records are built here field by
// field over a patterned background, so a byte that should be kept shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/session/configuration_file.h"
#include "framework/state/door_state.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "tests/support/fake_platform.h"
#include "tests/unit/dropfile_test_helpers.h"

using namespace hingework;
using namespace dropfile_testing;

namespace {

using Bytes = PatternedRecord<5>;

std::string Fixture(const std::string& name) { return DropFileFixture("pcboard/" + name); }

uint16_t Uint16At(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

Bytes PcboardSysBytes() {
  Bytes b(128);
  b.Text(0, "-1").Text(2, " 0").Text(4, "-1").Text(6, " 0");  // display, printer, bell, alarm
  b.Text(8, " ").Text(9, " 0").Text(11, "N").Text(12, "U");   // sysop flag, error corr., graphics, chat
  b.Text(18, "local").Int16(23, 1);                           // rate, user record
  b.Int16(52, 555).Int16(54, 2).Text(56, "09:15");            // logon minute, used, logon time
  b.Int16(63, 5).Text(80, "DEU ").Text(84, Pad("SOMEONE ELSE", 25));
  b.Int16(109, 90).Byte(111, 3).Text(125, "0");  // minutes left, node, port
  return b;
}

// The caller's record is the first of two in the user file.
Bytes UserRecordBytes() {
  Bytes b(400);
  b.Text(25, Pad("OLDTOWN", 24)).Text(61, Pad("555-0100", 13)).Text(74, Pad("555-0199", 13));
  b.Text(87, "940115").Text(98, "N").Text(99, "Z").Text(101, "940110");
  b.Byte(107, 10).Int16(108, 1).Byte(110, 20).Int16(111, 0).Int16(113, 0);
  b.Text(123, Pad("old comment", 30)).Int16(183, 0).Text(185, "951231");
  return b;
}

std::string UserFile(const std::string& caller) { return caller + Bytes(400).data; }

// A version-1500 record with NUL-padded names and an alias.
Bytes UsersSysBytes(int version = 1500, size_t length = 285) {
  Bytes b(std::max<size_t>(length, 285));
  b.Int16(0, version).Byte(39, 0);
  b.Text(40, Pad("JANE ROE", 26, '\0')).Text(66, Pad(std::string_view("\0NEWTOWN", 8), 25, '\0'));
  b.Text(91, Pad("HUNTER2", 13)).Text(104, Pad("555-0200", 14, '\0')).Text(118, Pad(" 555-0299", 14, '\0'));
  b.Text(134, "09:15 ").Byte(140, 1).Text(141, "G");
  b.Int16(145, 120).Int16(147, 77).Byte(149, 24).Int16(150, 5).Int16(152, 9);
  b.Text(158, Pad(std::string_view(" likes\0chat", 11), 31, '\0')).Int16(220, 30).Int16(222, 0);
  b.Int32(250, 7).Int32(254, 40000);  // messages read, messages left
  b.Text(258, "1").Text(259, Pad("J.R.", 26, '\0'));
  b.data.resize(length);
  return b;
}

class UsersSys : public ::testing::Test {
 protected:
  // node3 has USERS.SYS, PCBOARD.SYS and PCBOARD.DAT; PCBOARD.DAT names the
  // user file on drive C:, the temporary directory here.
  void SetUp() override {
    setenv("HINGEWORK_DRIVE_C", dir.path().c_str(), 1);
    world.clock.SetTime(10, 30, 0);
    WriteNode();
  }
  void TearDown() override { unsetenv("HINGEWORK_DRIVE_C"); }

  void WriteNode() {
    dir.Write("node3/pcboard.sys", PcboardSysBytes().data);
    dir.Write("node3/PCBOARD.DAT", Fixture("PCBOARD.DAT"));
    dir.Write("bbs/main/users", UserFile(UserRecordBytes().data));
    dir.Write("node3/users.sys", UsersSysBytes().data);
    door.drop_file_path = dir.path() + "/NODE3/USERS.SYS";
    ForgetResolvedPaths();  // a new session looks at the files again
  }

  std::string UsersSysFile() const { return dir.Read("node3/users.sys"); }
  std::string PcboardSysFile() const { return dir.Read("node3/pcboard.sys"); }
  std::string UsersFile() const { return dir.Read("bbs/main/users"); }
  // Read, keep the session's figures as read, write.
  void ReadAndWrite() {
    ReadUsersSys();
    door.minutes_used = 2;
    door.minutes_left = 90;
    WriteUsersSys();
  }

  fake::TempDir dir;
  fake::World world;
};

TEST_F(UsersSys, ReadsTheRecordWithThePcboardSysBesideIt) {
  ReadUsersSys();
  EXPECT_EQ(door.drop_file_kind, 2);
  // From PCBOARD.SYS, without its name and language.
  EXPECT_EQ(door.baud_rate, "LOCAL");
  EXPECT_TRUE(door.local_display);
  EXPECT_TRUE(door.page_bell);
  EXPECT_FALSE(door.printer_on);
  EXPECT_EQ(door.sysop_flag, "");
  EXPECT_EQ(door.graphics_mode, "N");
  EXPECT_FALSE(door.colour_mode);
  EXPECT_EQ(door.node_chat_status, "U");
  EXPECT_EQ(door.user_record, 1);
  EXPECT_EQ(door.logon_minute, 555);
  EXPECT_EQ(door.logon_time, "09:15");
  EXPECT_EQ(door.daily_byte_limit, 5120);
  EXPECT_EQ(door.minutes_left_at_start, 90);
  EXPECT_EQ(door.node_number, 3);
  EXPECT_EQ(door.language, "");
  EXPECT_EQ(door.pcboard_dat_path, dir.path() + "/NODE3/PCBOARD.DAT");
  // From the user file, the dates only.
  EXPECT_EQ(door.last_call_date, "01-15-94");
  EXPECT_EQ(door.last_scan_date, "940110");
  EXPECT_EQ(door.expiration_date, "951231");
  // From USERS.SYS.
  EXPECT_EQ(door.users_sys_version, 1500);
  EXPECT_EQ(door.user_name, "JANE ROE");
  EXPECT_EQ(door.city, "NEWTOWN");
  EXPECT_EQ(door.user_comment, std::string("likes chat"));
  EXPECT_EQ(door.data_phone, "555-0200");
  EXPECT_EQ(door.home_phone, "555-0299");
  EXPECT_EQ(door.expert_mode, "Y");
  EXPECT_EQ(door.protocol, "G");
  EXPECT_EQ(door.security_level, 120);
  EXPECT_EQ(door.times_on, 77);
  EXPECT_EQ(door.page_length, 24);
  EXPECT_EQ(door.uploads, 5);
  EXPECT_EQ(door.downloads, 9);
  EXPECT_EQ(door.elapsed_today, 30);
  EXPECT_EQ(door.messages_read, 7);
  EXPECT_EQ(door.messages_left, -25536);  // 40000, as its low 16 bits
  EXPECT_EQ(door.alias_name, "J.R.");
}

TEST_F(UsersSys, RoundTripChangesOnlyWhatTheSessionChanged) {
  ReadUsersSys();
  door.minutes_used = 35;
  door.minutes_left = 20;
  door.minutes_adjust = 10;
  door.security_level = 200;
  door.local_display = false;
  door.printer_on = true;
  door.page_bell = false;
  door.caller_alarm = true;
  door.sysop_flag = "N";
  door.language = "ENG";  // not this format's to write
  WriteUsersSys();

  Bytes pcboard_sys = PcboardSysBytes();
  pcboard_sys.Text(0, " 0-1 0-1N").Int16(54, 35).Int16(109, 20);
  EXPECT_EQ(PcboardSysFile(), pcboard_sys.data);

  Bytes caller = UserRecordBytes();
  caller.Text(25, Pad("NEWTOWN", 24)).Text(61, Pad("555-0200", 13)).Text(74, Pad("555-0299", 13));
  caller.Text(98, "Y").Text(99, "G").Byte(107, 200).Int16(108, 77).Byte(110, 24).Int16(111, 5).Int16(113, 9);
  caller.Text(123, Pad("likes chat", 30));
  EXPECT_EQ(UsersFile(), UserFile(caller.data));

  Bytes users_sys = UsersSysBytes();
  users_sys.Byte(39, 1).Text(134, "10:30 ").Int16(145, 200);
  users_sys.Int16(220, 40).Int16(222, 35063).Int32(254, -25536);
  users_sys.Text(259, Pad("J.R.", 26));  // the alias goes back blank-padded
  EXPECT_EQ(UsersSysFile(), users_sys.data);
}

// The version word decides between the 258-byte record and the 285-byte one
// with the alias; whatever the file holds beyond the record is kept.
TEST_F(UsersSys, VersionSetsTheRecordLength) {
  const struct {
    int version;
    size_t file_length;
    const char* alias_flag;
    const char* alias;
  } kCases[] = {{1499, 258, "", ""},      {1499, 285, "1", ""}, {1500, 285, "1", "J.R."}, {1500, 285, "0", ""},
                {1500, 300, "1", "J.R."}, {-1, 258, "", ""},    {32767, 285, " ", "J.R."}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.version) + " in " + std::to_string(c.file_length) + " flag " + c.alias_flag);
    Bytes users_sys = UsersSysBytes(c.version, c.file_length);
    if (c.file_length >= 285) users_sys.Text(258, c.alias_flag);
    dir.Write("node3/users.sys", users_sys.data);
    ReadAndWrite();
    EXPECT_EQ(door.users_sys_version, c.version);
    EXPECT_EQ(door.alias_name, c.alias);
    const std::string written = UsersSysFile();
    ASSERT_EQ(written.size(), c.file_length);
    const size_t record = c.version >= 1500 ? 285 : 258;
    EXPECT_EQ(written.substr(record), users_sys.data.substr(record));
    if (record == 285) {
      EXPECT_EQ(written.substr(258), c.alias_flag + Pad(c.alias, 26) + users_sys.data.substr(285));
    }
  }
}

TEST_F(UsersSys, ExpiryGoesBackAsADayNumber) {
  const struct {
    const char* yymmdd;
    uint16_t day;
  } kCases[] = {{"940301", 34393}, {"951231", 35063}, {"000000", 0},    {"941301", 34334},
                {"940001", 34334}, {"000101", 1},     {"991231", 36524}};  // the last one past 32767
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.yymmdd);
    ReadUsersSys();
    door.expiration_date = c.yymmdd;
    WriteUsersSys();
    EXPECT_EQ(Uint16At(UsersSysFile(), 222), c.day);
  }
}

// The minutes used today go back as read plus the sysop's adjustment; the
// minutes of this call are not added.
TEST_F(UsersSys, MinutesUsedTodayGoBackPlusTheAdjustment) {
  const struct {
    int16_t adjust;
    uint16_t written;
  } kCases[] = {{0, 30}, {10, 40}, {-5, 25}, {-40, 65526}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.adjust);
    ReadUsersSys();
    door.minutes_used = 50;
    door.minutes_adjust = c.adjust;
    WriteUsersSys();
    EXPECT_EQ(Uint16At(UsersSysFile(), 220), c.written);
    dir.Write("node3/users.sys", UsersSysBytes().data);
  }
}

TEST_F(UsersSys, CountsAboveInt16GoBackAsTheirLow16Bits) {
  ReadUsersSys();
  door.uploads = 40000;
  door.downloads = 70000;
  door.messages_left = 12;
  WriteUsersSys();
  const std::string written = UsersSysFile();
  EXPECT_EQ(written.substr(150, 4), Bytes(4).Int16(0, 40000).Int16(2, 70000 - 65536).data);
  EXPECT_EQ(written.substr(254, 4), Bytes(4).Int32(0, 12).data);
  EXPECT_EQ(UsersFile().substr(111, 4), written.substr(150, 4));
}

// A PCBOARD.SYS that cannot hold its record: the message, a pause that a key
// ends early, and the end of the program; nothing is written or created.
TEST_F(UsersSys, UnreadablePcboardSysEndsWithTheMessage) {
  const struct {
    const char* what;
    bool present;
    size_t length;
    bool key;
  } kCases[] = {{"missing", false, 0, false},
                {"empty", true, 0, false},
                {"127 bytes", true, 127, false},
                {"127 bytes, a key", true, 127, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fake::TempDir case_dir;
    case_dir.Write("USERS.SYS", UsersSysBytes().data);
    if (c.present) case_dir.Write("PCBOARD.SYS", PcboardSysBytes().data.substr(0, c.length));
    door.drop_file_path = "USERS.SYS";
    const int64_t start = world.Now();
    if (c.key) world.keyboard.Press(world.In(1000), "x");
    int status = -1;
    try {
      ReadShowingFailures(ReadUsersSys);
    } catch (const platform::ProgramEnd& end) {
      status = end.exit_code;
    }
    EXPECT_EQ(status, 4);
    EXPECT_EQ(fake::ScreenRow(19).substr(19, 25), "Error reading PCBOARD.SYS");
    const int64_t paused = world.Now() - start;
    if (c.key) {
      EXPECT_LT(paused, 1100);
    } else {
      EXPECT_GE(paused, 3900);
    }
    EXPECT_EQ(case_dir.Read("USERS.SYS"), UsersSysBytes().data);
    EXPECT_EQ(platform::FileExists("PCBOARD.SYS"), c.present);
    EXPECT_NE(case_dir.Read("HINGWK.ERR").find("in Line 80 "), std::string::npos);
    EXPECT_NE(case_dir.Read("HINGWK.ERR").find("PCBOARD.SYS\r\n"), std::string::npos);
  }
}

TEST_F(UsersSys, BlankConnectionRateEndsAtOnceWithoutAMessage) {
  dir.Write("node3/pcboard.sys", PcboardSysBytes().Text(18, "     ").data);
  EXPECT_THROW(ReadShowingFailures(ReadUsersSys), platform::ProgramEnd);
  EXPECT_EQ(world.clock.Ms(), 1'000'000);
  EXPECT_EQ(fake::ScreenRow(19), std::string(80, ' '));
  EXPECT_EQ(UsersSysFile(), UsersSysBytes().data);
}

TEST_F(UsersSys, ReaderFailures) {
  const struct {
    const char* what;
    const char* remove;
    std::string users_sys;
    std::string pcboard_sys;
    int16_t code;
    int16_t site;
  } kCases[] = {
      {"no USERS.SYS", "node3/users.sys", "", PcboardSysBytes().data, 53, 80},
      {"USERS.SYS short", nullptr, UsersSysBytes(1499, 257).data, PcboardSysBytes().data, 63, 80},
      {"version 1500 in 258 bytes", nullptr, UsersSysBytes(1500, 258).data, PcboardSysBytes().data, 63, 112},
      {"no PCBOARD.DAT", "node3/PCBOARD.DAT", UsersSysBytes().data, PcboardSysBytes().data, 53, 60},
      {"no user file", "bbs/main/users", UsersSysBytes().data, PcboardSysBytes().data, 53, 80},
      {"record 0", nullptr, UsersSysBytes().data, PcboardSysBytes().Int16(23, 0).data, 63, 80},
      {"record past the end", nullptr, UsersSysBytes().data, PcboardSysBytes().Int16(23, 3).data, 63, 80},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteNode();
    if (!c.users_sys.empty()) dir.Write("node3/users.sys", c.users_sys);
    dir.Write("node3/pcboard.sys", c.pcboard_sys);
    if (c.remove != nullptr) std::remove((dir.path() + "/" + c.remove).c_str());
    platform::DoorError failure = DoorErrorOf(ReadUsersSys);
    EXPECT_EQ(failure.code, c.code);
    EXPECT_EQ(failure.site, c.site);
    EXPECT_EQ(PcboardSysFile(), c.pcboard_sys);
    if (!c.users_sys.empty()) {
      EXPECT_EQ(UsersSysFile(), c.users_sys);
    }
  }
}

// A security level or page length that does not fit the user record's byte
// stops the writer before any of the three files is written.
// A figure past what its byte holds goes back as the nearest value the byte
// can hold, in USERS.SYS and in the user record alike; USERS.SYS keeps the
// level in 16 bits, where it fits.
// Any of the three files replaced since it was read (a copy put in its
// place) and the writer writes none of them: a record in place would land
// in a file that holds another caller's.
TEST_F(UsersSys, AFileReplacedSinceItWasReadLeavesAllThreeAsTheyAre) {
  for (const char* replaced : {"node3/users.sys", "node3/pcboard.sys", "bbs/main/users"}) {
    SCOPED_TRACE(replaced);
    WriteNode();
    ReadUsersSys();
    const std::string before = UsersSysFile() + PcboardSysFile() + UsersFile();
    const std::string path = dir.path() + "/" + replaced;
    dir.Write("copy", dir.Read(replaced));
    ASSERT_EQ(rename((dir.path() + "/copy").c_str(), path.c_str()), 0);
    door.minutes_left = 10;
    door.security_level = 99;
    const platform::DoorError failure = DoorErrorOf(WriteUsersSys);
    EXPECT_EQ(failure.code, platform::code::kPathFileAccessError);
    EXPECT_TRUE(failure.subject.ends_with(" (found as " + path + ")")) << failure.subject;
    EXPECT_EQ(failure.reason, "replaced since it was read");
    EXPECT_EQ(UsersSysFile() + PcboardSysFile() + UsersFile(), before);
  }
}

TEST_F(UsersSys, FigureTooLargeForItsByteIsStoredAsTheNearest) {
  const struct {
    int security_level;
    int page_length;
    int user_level;  // the user record's byte
    int stored_length;
  } kCases[] = {{300, 24, 255, 24}, {-1, 24, 0, 24}, {120, 256, 120, 255}, {120, -3, 120, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.security_level * 1000 + c.page_length);
    WriteNode();
    ReadUsersSys();
    door.security_level = c.security_level;
    door.page_length = static_cast<int16_t>(c.page_length);
    door.minutes_used = 2;
    door.minutes_left = 90;
    WriteUsersSys();
    const std::string users_sys = UsersSysFile();
    EXPECT_EQ(static_cast<int16_t>(static_cast<unsigned char>(users_sys[145]) |
                                   static_cast<unsigned char>(users_sys[146]) << 8),
              c.security_level);
    EXPECT_EQ(static_cast<unsigned char>(users_sys[149]), c.stored_length);
    const std::string record = UsersFile().substr(0, 400);
    EXPECT_EQ(static_cast<unsigned char>(record[107]), c.user_level);
    EXPECT_EQ(static_cast<unsigned char>(record[110]), c.stored_length);
    EXPECT_EQ(dir.Read("HINGWK.ERR"), "");
  }
}

}  // namespace
