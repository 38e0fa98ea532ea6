// The drop files WWIV really writes (tests/fixtures/dropfiles/wwiv), each
// read by start-up as WWIV meant it and, after nine minutes in the door,
// written back with only the lines the session changed, every other byte
// and line end as WWIV left it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/ending/session_end.h"
#include "framework/output/status_line.h"
#include "framework/session/startup.h"
#include "framework/state/door_state.h"
#include "platform/failure.h"
#include "tests/support/fake_platform.h"
#include "tests/unit/dropfile_test_helpers.h"

using namespace hingework;
using namespace dropfile_testing;

namespace {

// The bytes with line n's text replaced, its line end kept.
std::string WithLine(std::string bytes, int n, const std::string& text) {
  size_t start = 0;
  for (int k = 1; k < n; ++k) start = bytes.find('\n', start) + 1;
  size_t end = bytes.find('\n', start);
  if (end > start && bytes[end - 1] == '\r') --end;
  return bytes.replace(start, end - start, text);
}

class WwivDropFiles : public ::testing::Test {
 protected:
  // When WWIV wrote them.
  void SetUp() override {
    world.clock.SetDate(2026, 12, 21);
    world.clock.SetTime(9, 29, 40);
  }
  void TearDown() override { unsetenv("HINGEWORK_DRIVE_C"); }
  // The file in the node's directory, named by the configuration file, and
  // start-up as WWIV's STDIO mode runs the door.
  void Start(const std::string& name) {
    written = DropFileFixture("wwiv/" + name);
    dir.Write(name, written);
    dir.Write("door.cfg", dir.path() + "/" + name + "\r\nThe Board\r\nSam\r\nSysop\r\n");
    world.process.command_tail = "door.cfg /FD";
    DoorStartup();
  }
  // Nine minutes in the door, then the session's end.
  std::string WriteBack(const std::string& name) {
    world.clock.Advance(9 * 60 * 1000);
    ShowStatusLine();
    WriteBackDropFile();
    return dir.Read(name);
  }
  fake::World world;
  fake::TempDir dir;
  std::string written;
};

// LF only. Line 17 keeps its slashes; only the time left changes.
TEST_F(WwivDropFiles, DoorSys) {
  Start("door.sys");
  EXPECT_EQ(door.drop_file_kind, kind::kDoorSys);
  EXPECT_EQ(door.user_name, "Test Caller");
  EXPECT_EQ(door.com_port, 1);
  EXPECT_EQ(door.node_number, 1);
  EXPECT_EQ(door.security_level, 10);
  EXPECT_EQ(door.minutes_left_at_start, 239);
  EXPECT_EQ(door.last_call_date, "12-21-26");
  EXPECT_EQ(door.alias_name, "CALLER");
  EXPECT_EQ(WriteBack("door.sys"), WithLine(written, 19, "230"));
}

// Line 9 in seconds: 14340 is 239 minutes. Never written back.
TEST_F(WwivDropFiles, Door32Sys) {
  Start("door32.sys");
  EXPECT_EQ(door.drop_file_kind, kind::kDoor32Sys);
  EXPECT_EQ(door.user_name, "Test Caller");
  EXPECT_EQ(door.alias_name, "CALLER");
  EXPECT_EQ(door.minutes_left_at_start, 239);
  EXPECT_EQ(door.minutes_left, 239);
  EXPECT_EQ(door.node_number, 1);
  EXPECT_EQ(WriteBack("door32.sys"), written);
}

// Mixed line ends, a blank city, and 0 where the logon time belongs: the
// minutes used count from the door's start, not from midnight.
TEST_F(WwivDropFiles, CallinfoBbs) {
  Start("callinfo.bbs");
  EXPECT_EQ(door.drop_file_kind, kind::kCallinfoBbs);
  EXPECT_EQ(door.user_name, "Test Caller");
  EXPECT_EQ(door.baud_rate, "9600");
  EXPECT_EQ(door.city, "");
  EXPECT_EQ(door.com_port, 1);
  EXPECT_EQ(door.minutes_left_at_start, 239);
  EXPECT_EQ(door.logon_time, "09:29");
  EXPECT_EQ(door.minutes_used, 0);
  EXPECT_EQ(door.last_call_date, "12-21-26");
  EXPECT_EQ(WriteBack("callinfo.bbs"), WithLine(WithLine(written, 5, "230"), 9, "9"));
  EXPECT_EQ(door.minutes_used, 9);
}

// CR LF; with aliases the name is line 7 alone, line 8 empty. The time
// left goes back in the format's form, with the blank of a number.
TEST_F(WwivDropFiles, DorinfoDef) {
  Start("dorinfo1.def");
  EXPECT_EQ(door.drop_file_kind, kind::kDorinfoDef);
  EXPECT_EQ(door.user_name, "CALLER");
  EXPECT_EQ(door.first_name, "CALLER");
  EXPECT_EQ(door.board_sysop_first_name, "The New Sysop");
  EXPECT_EQ(door.com_port, 1);
  EXPECT_EQ(door.baud_rate, "38400");
  EXPECT_EQ(door.node_number, 1);
  EXPECT_EQ(door.security_level, 10);
  EXPECT_EQ(door.minutes_left_at_start, 239);
  EXPECT_EQ(WriteBack("dorinfo1.def"), WithLine(written, 12, " 230"));
}

// WWIV writes no PCBOARD.DAT, so the file is no drop file a door can use
// there; given one and a user file, its NUL-padded fields read as meant.
TEST_F(WwivDropFiles, PcboardSysFieldsLoseTheirNulPadding) {
  setenv("HINGEWORK_DRIVE_C", dir.path().c_str(), 1);
  dir.Write("pcboard.sys", DropFileFixture("wwiv/pcboard.sys"));
  dir.Write("pcboard.dat", DropFileFixture("pcboard/PCBOARD.DAT"));
  dir.Write("bbs/main/users", std::string(800, ' '));
  door.drop_file_path = dir.path() + "/PCBOARD.SYS";
  ReadPcboardSys();
  EXPECT_EQ(door.user_name, "CALLER");
  EXPECT_EQ(door.sysop_flag, "");
  EXPECT_EQ(door.baud_rate, "3840");
  EXPECT_EQ(door.logon_time, "00:01");
  EXPECT_EQ(door.user_record, 2);
}

}  // namespace
