// PCBOARD.SYS with PCBOARD.DAT and the user file: what the reader takes from
// the three files, and that the writer changes exactly the bytes a session
// changes. Records are built here field by field at their offsets over a
// patterned background, so a byte the writer should keep but touches shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/session/configuration_file.h"
#include "framework/state/door_state.h"
#include "platform/failure.h"
#include "tests/support/fake_platform.h"
#include "tests/unit/dropfile_test_helpers.h"

using namespace hingework;
using namespace dropfile_testing;

namespace {

using Bytes = PatternedRecord<7>;

std::string Fixture(const std::string& name) { return DropFileFixture("pcboard/" + name); }

// The PCBOARD.SYS of a remote caller on node 7, user record 2.
Bytes PcboardSysBytes() {
  Bytes b(128);
  b.Text(0, "-1").Text(2, " 0").Text(4, "-1").Text(6, " 0");  // display, printer, bell, alarm
  b.Text(8, " ").Text(9, "-1").Text(11, "Y").Text(12, "A");   // sysop flag, error corr., graphics, chat
  b.Text(13, "38400").Text(18, "14400").Int16(23, 2);         // port rate, rate, user record
  b.Text(25, Pad("JOHN", 15)).Text(40, Pad("SECRET", 12));    // first name, password
  b.Int16(52, 600).Int16(54, 3).Text(56, "10:00");            // logon minute, used, logon time
  b.Int16(61, 60).Int16(63, 100).Byte(65, 3);                 // allowed, daily kbytes, conference
  b.Text(80, "DEU ").Text(84, Pad(" JOHN DOE", 25));          // language, full name
  b.Int16(109, 55).Byte(111, 7).Text(125, "1");               // minutes left, node, port
  return b;
}

// A record of the user file: the caller's record is number 2 of 3.
Bytes UserRecordBytes() {
  Bytes b(400);
  b.Text(25, Pad("SPRINGFIELD", 24)).Text(61, Pad("555-0100", 13)).Text(74, Pad("555-0199", 13));
  b.Text(87, "940115").Text(98, "N").Text(99, "Z").Text(101, "940110");  // last call, expert, protocol, scan
  b.Byte(107, 100).Int16(108, 42).Byte(110, 23);                         // security, calls, page length
  b.Int16(111, 12).Int16(113, 0xFFFF);                                   // uploads, downloads (-1)
  b.Text(123, Pad("  likes ANSI art", 30)).Int16(183, 17).Text(185, "951231");
  return b;
}

std::string UserFile(const std::string& caller) { return Bytes(400).data + caller + Bytes(400).data; }

class PcboardSys : public ::testing::Test {
 protected:
  // The node directory has the drop file and PCBOARD.DAT; PCBOARD.DAT names
  // the user file on drive C:, which is the temporary directory here.
  void SetUp() override {
    setenv("HINGEWORK_DRIVE_C", dir.path().c_str(), 1);
    world.clock.SetTime(10, 30, 0);
    Install(PcboardSysBytes().data, UserFile(UserRecordBytes().data));
  }
  void TearDown() override { unsetenv("HINGEWORK_DRIVE_C"); }

  void Install(const std::string& pcboard_sys, const std::string& user_file) {
    dir.Write("node7/pcboard.sys", pcboard_sys);
    dir.Write("node7/pcboard.dat", Fixture("PCBOARD.DAT"));
    dir.Write("bbs/main/users", user_file);
    door.drop_file_path = dir.path() + "/NODE7/PCBOARD.SYS";
  }
  std::string DropFile() const { return dir.Read("node7/pcboard.sys"); }
  std::string UsersFile() const { return dir.Read("bbs/main/users"); }

  fake::TempDir dir;
  fake::World world;
};

TEST_F(PcboardSys, ReadsTheRecordPcboardDatAndTheUserRecord) {
  ReadPcboardSys();
  EXPECT_EQ(door.drop_file_kind, 1);
  EXPECT_EQ(door.baud_rate, "14400");
  EXPECT_TRUE(door.local_display);
  EXPECT_FALSE(door.printer_on);
  EXPECT_TRUE(door.page_bell);
  EXPECT_FALSE(door.caller_alarm);
  EXPECT_EQ(door.sysop_flag, "");
  EXPECT_TRUE(door.error_correcting);
  EXPECT_EQ(door.graphics_mode, "Y");
  EXPECT_TRUE(door.colour_mode);
  EXPECT_EQ(door.node_chat_status, "A");
  EXPECT_EQ(door.user_record, 2);
  EXPECT_EQ(door.logon_minute, 600);
  EXPECT_EQ(door.logon_time, "10:00");
  EXPECT_EQ(door.daily_byte_limit, 102400);
  EXPECT_EQ(door.language, "DEU ");
  EXPECT_EQ(door.user_name, "JOHN DOE");
  EXPECT_EQ(door.minutes_left_at_start, 55);
  EXPECT_EQ(door.node_number, 7);
  EXPECT_EQ(door.com_port, 1);

  EXPECT_EQ(door.pcboard_dat_path, dir.path() + "/NODE7/PCBOARD.DAT");
  EXPECT_EQ(door.user_file_path, "C:\\BBS\\MAIN\\USERS");

  EXPECT_EQ(door.city, "SPRINGFIELD");
  EXPECT_EQ(door.data_phone, "555-0100");
  EXPECT_EQ(door.home_phone, "555-0199");
  EXPECT_EQ(door.last_call_date, "01-15-94");
  EXPECT_EQ(door.expert_mode, "N");
  EXPECT_EQ(door.protocol, "Z");
  EXPECT_EQ(door.last_scan_date, "940110");
  EXPECT_EQ(door.security_level, 100);
  EXPECT_EQ(door.times_on, 42);
  EXPECT_EQ(door.page_length, 23);
  EXPECT_EQ(door.uploads, 12);
  EXPECT_EQ(door.downloads, -1);
  EXPECT_EQ(door.user_comment, Pad("  likes ANSI art", 30));
  EXPECT_EQ(door.elapsed_today, 17);
  EXPECT_EQ(door.expiration_date, "951231");
}

// Some BBSes pad text with NULs where PCBoard pads with blanks (WWIV's
// PCBOARD.SYS: the name and the rate; its sysop flag is a NUL): a trimmed
// field loses them as it loses blanks.
TEST_F(PcboardSys, NulPaddingIsTrimmedAsBlanksAre) {
  Bytes sys = PcboardSysBytes();
  sys.Text(8, std::string(1, '\0')).Text(18, std::string_view("3840\0", 5)).Text(84, Pad("CALLER", 25, '\0'));
  Bytes caller = UserRecordBytes();
  caller.Text(25, Pad("SCHENECTADY", 24, '\0')).Text(61, Pad("555-0100", 13, '\0'));
  caller.Text(74, Pad(std::string_view("\0 555-0199", 10), 13, '\0'));
  Install(sys.data, UserFile(caller.data));
  ReadPcboardSys();
  EXPECT_EQ(door.user_name, "CALLER");
  EXPECT_EQ(door.baud_rate, "3840");
  EXPECT_EQ(door.sysop_flag, "");
  EXPECT_EQ(door.city, "SCHENECTADY");
  EXPECT_EQ(door.data_phone, "555-0100");
  EXPECT_EQ(door.home_phone, "555-0199");
}

TEST_F(PcboardSys, NothingChangedWritesBothFilesBackAsRead) {
  const std::string drop_file = DropFile();
  const std::string users = UsersFile();
  ReadPcboardSys();
  door.minutes_used = 3;
  door.minutes_left = 55;
  WritePcboardSys();
  EXPECT_EQ(DropFile(), drop_file);
  EXPECT_EQ(UsersFile(), users);
}

// Either file replaced since it was read, and neither is written.
TEST_F(PcboardSys, AFileReplacedSinceItWasReadLeavesBothAsTheyAre) {
  for (const char* replaced : {"node7/pcboard.sys", "bbs/main/users"}) {
    SCOPED_TRACE(replaced);
    ResetDoorState();
    Install(PcboardSysBytes().data, UserFile(UserRecordBytes().data));
    ReadShowingFailures(ReadPcboardSys);
    const std::string before = DropFile() + UsersFile();
    const std::string path = dir.path() + "/" + replaced;
    dir.Write("copy", dir.Read(replaced));
    ASSERT_EQ(rename((dir.path() + "/copy").c_str(), path.c_str()), 0);
    door.minutes_left = 10;
    const platform::DoorError failure = DoorErrorOf(WritePcboardSys);
    EXPECT_EQ(failure.code, platform::code::kPathFileAccessError);
    // Named as the door looked it up, and where it found it.
    EXPECT_TRUE(failure.subject.ends_with(" (found as " + path + ")")) << failure.subject;
    EXPECT_EQ(failure.reason, "replaced since it was read");
    EXPECT_EQ(DropFile() + UsersFile(), before);
  }
}

TEST_F(PcboardSys, RoundTripChangesOnlyWhatTheSessionChanged) {
  const std::string drop_file = DropFile();
  ReadPcboardSys();
  door.minutes_used = 35;
  door.minutes_left = 20;
  door.security_level = 255;
  door.local_display = false;
  door.printer_on = true;
  door.page_bell = false;
  door.caller_alarm = true;
  door.sysop_flag = "N";
  door.uploads = 40000;  // above 32767: its low 16 bits go back
  WritePcboardSys();

  Bytes pcboard_sys = PcboardSysBytes();
  pcboard_sys.Text(0, " 0-1 0-1N").Int16(54, 35).Int16(109, 20);
  EXPECT_EQ(DropFile(), pcboard_sys.data);
  Bytes caller = UserRecordBytes();
  caller.Byte(107, 255).Int16(111, 40000 - 65536);
  EXPECT_EQ(UsersFile(), UserFile(caller.data));
  EXPECT_EQ(DropFile().size(), drop_file.size());
}

// Each of the four toggles reads true exactly for "-1" and goes back as
// "-1" or " 0"; the error-correcting flag is read only.
TEST_F(PcboardSys, FlagsAreMinusOneOrBlankZero) {
  const struct {
    const char* field;
    int16_t read;
    const char* written;
  } kCases[] = {{"-1", -1, "-1"}, {" 0", 0, " 0"}, {"0 ", 0, " 0"}, {"1 ", 0, " 0"},
                {" 1", 0, " 0"},  {"-2", 0, " 0"}, {"  ", 0, " 0"}, {"Y ", 0, " 0"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.field);
    Install(PcboardSysBytes().Text(0, c.field).Text(2, c.field).Text(4, c.field).Text(6, c.field).Text(9, c.field).data,
            UserFile(UserRecordBytes().data));
    ReadShowingFailures(ReadPcboardSys);
    EXPECT_EQ(door.local_display, c.read == -1);
    EXPECT_EQ(door.printer_on, c.read == -1);
    EXPECT_EQ(door.page_bell, c.read == -1);
    EXPECT_EQ(door.caller_alarm, c.read == -1);
    EXPECT_EQ(door.error_correcting, c.read == -1);
    door.minutes_used = 3;
    door.minutes_left = 55;
    WritePcboardSys();
    const std::string w = c.written;
    EXPECT_EQ(DropFile().substr(0, 11), w + w + w + w + " " + c.field);
  }
}

// The sysop flag is held trimmed; PCBOARD.DAT line 78 of -1 makes an unset
// flag "X".
TEST_F(PcboardSys, SysopFlag) {
  const struct {
    const char* byte;
    const char* line_78;
    const char* read;
    const char* written;
  } kCases[] = {{" ", "0", "", " "},   {"N", "0", "N", "N"},  {"X", "0", "X", "X"},
                {" ", "-1", "X", "X"}, {"N", "-1", "N", "N"}, {" ", " -1", "X", "X"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.byte) + " / " + c.line_78);
    Install(PcboardSysBytes().Text(8, c.byte).data, UserFile(UserRecordBytes().data));
    std::string dat = Fixture("PCBOARD.DAT");
    size_t at = 0;
    for (int line = 1; line < 78; ++line) at = dat.find("\r\n", at) + 2;
    dat.replace(at, dat.find("\r\n", at) - at, c.line_78);
    dir.Write("node7/pcboard.dat", dat);
    ReadShowingFailures(ReadPcboardSys);
    EXPECT_EQ(door.sysop_flag, c.read);
    door.minutes_used = 3;
    door.minutes_left = 55;
    WritePcboardSys();
    EXPECT_EQ(DropFile().substr(8, 1), c.written);
  }
}

TEST_F(PcboardSys, ConnectionRate) {
  const struct {
    const char* field;
    const char* baud_rate;
  } kCases[] = {{"LOCAL", "LOCAL"}, {"Local", "LOCAL"}, {"lOcAl", "LOCAL"}, {" 2400", "2400"}, {"9600 ", "9600"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.field);
    Install(PcboardSysBytes().Text(18, c.field).data, UserFile(UserRecordBytes().data));
    ReadShowingFailures(ReadPcboardSys);
    EXPECT_EQ(door.baud_rate, c.baud_rate);
  }
}

// A blank rate describes no caller: the door ends at once, without a pause
// or a message on the console, with the drop-file status and the file named
// in the log and on standard error.
TEST_F(PcboardSys, BlankConnectionRateEndsAtOnceAsNoCaller) {
  Install(PcboardSysBytes().Text(18, "     ").data, UserFile(UserRecordBytes().data));
  const std::string drop_file = DropFile();
  int status = -1;
  try {
    ReadShowingFailures(ReadPcboardSys);
  } catch (const platform::ProgramEnd& end) {
    status = end.exit_code;
  }
  EXPECT_EQ(status, 4);
  EXPECT_EQ(world.clock.Ms(), 1'000'000);  // no pause
  EXPECT_EQ(fake::ScreenRow(19), std::string(80, ' '));
  EXPECT_NE(dir.Read("HINGWK.ERR").find("in Line 50 "), std::string::npos);
  EXPECT_NE(
      dir.Read("HINGWK.ERR").find("/node7/pcboard.sys) - Input Past End: the connection rate is blank: no caller\r\n"),
      std::string::npos);
  ASSERT_EQ(world.process.diagnostics.size(), 1u);
  EXPECT_NE(world.process.diagnostics[0].find("names no caller"), std::string::npos);
  EXPECT_EQ(DropFile(), drop_file);
}

TEST_F(PcboardSys, PathsAreFoundIgnoringCaseAndPcbdatNamesTheConfiguration) {
  // PCBDAT points elsewhere; that PCBOARD.DAT has LF line ends and names the
  // user file with a drive letter and backslashes.
  std::string dat;
  for (int line = 1; line <= 28; ++line) dat += "0\n";
  dat += "c:\\Other\\USERS.BIN\n";
  dir.Write("config/PcBoard.Dat", dat);
  dir.Write("other/users.bin", UserFile(UserRecordBytes().Text(25, Pad("ELSEWHERE", 24)).data));
  world.process.environment["PCBDAT"] = dir.path() + "/CONFIG/PCBOARD.DAT";
  ReadPcboardSys();
  EXPECT_EQ(door.pcboard_dat_path, dir.path() + "/CONFIG/PCBOARD.DAT");
  EXPECT_EQ(door.user_file_path, "c:\\Other\\USERS.BIN");
  EXPECT_EQ(door.city, "ELSEWHERE");
}

TEST_F(PcboardSys, MissingDropFileIsReportedAtSite50) {
  door.drop_file_path = dir.path() + "/NODE7/NOSUCH.SYS";
  EXPECT_THROW(ReadShowingFailures(ReadPcboardSys), platform::ProgramEnd);
  EXPECT_NE(dir.Read("HINGWK.ERR").find("ERROR #  53  in Line 50 "), std::string::npos);
}

// Every failure of the reader goes through the error trap with its code and
// site; none writes a file.
TEST_F(PcboardSys, ReaderFailures) {
  const struct {
    const char* what;
    std::string pcboard_sys;
    bool dat_present;
    bool user_file_present;
    int16_t code;
    int16_t site;
  } kCases[] = {
      {"no PCBOARD.DAT", PcboardSysBytes().data, false, true, 53, 60},
      {"no user file", PcboardSysBytes().data, true, false, 53, 50},
      {"record 0", PcboardSysBytes().Int16(23, 0).data, true, true, 63, 50},
      {"record past the end", PcboardSysBytes().Int16(23, 4).data, true, true, 63, 50},
      {"negative record", PcboardSysBytes().Int16(23, -5).data, true, true, 63, 50},
      {"short PCBOARD.SYS", PcboardSysBytes().data.substr(0, 127), true, true, 63, 50},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fake::TempDir case_dir;
    setenv("HINGEWORK_DRIVE_C", case_dir.path().c_str(), 1);
    case_dir.Write("node7/PCBOARD.SYS", c.pcboard_sys);
    if (c.dat_present) case_dir.Write("node7/PCBOARD.DAT", Fixture("PCBOARD.DAT"));
    if (c.user_file_present) case_dir.Write("bbs/main/users", UserFile(UserRecordBytes().data));
    door.drop_file_path = case_dir.path() + "/node7/PCBOARD.SYS";
    platform::DoorError failure = DoorErrorOf(ReadPcboardSys);
    EXPECT_EQ(failure.code, c.code);
    EXPECT_EQ(failure.site, c.site);
    EXPECT_EQ(case_dir.Read("node7/PCBOARD.SYS"), c.pcboard_sys);
  }
}

// A security level or page length past what its byte holds (the sysop keys
// are not bounded) goes back as the nearest value the byte can hold; the
// rest of the write-back happens as usual.
TEST_F(PcboardSys, FigureTooLargeForItsByteIsStoredAsTheNearest) {
  const struct {
    int32_t security_level;
    int16_t page_length;
    int stored_level;
    int stored_length;
  } kCases[] = {{256, 23, 255, 23}, {70000, 23, 255, 23}, {-1, 23, 0, 23}, {100, 256, 100, 255}, {100, -1, 100, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.security_level * 1000 + c.page_length);
    Install(PcboardSysBytes().data, UserFile(UserRecordBytes().data));
    ReadShowingFailures(ReadPcboardSys);
    door.security_level = c.security_level;
    door.page_length = c.page_length;
    door.minutes_left = 44;
    WritePcboardSys();
    EXPECT_EQ(UsersFile(), UserFile(UserRecordBytes().Byte(107, c.stored_level).Byte(110, c.stored_length).data));
    // PCBOARD.SYS went back too, with the minutes left.
    EXPECT_EQ(static_cast<unsigned char>(DropFile()[109]), 44);
    // The status line keeps the level the sysop set.
    EXPECT_EQ(door.security_level, c.security_level);
  }
}

}  // namespace
