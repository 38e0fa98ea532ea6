// USERINFO.DAT read over the DOOR.SYS beside it, as start-up runs the two
// readers: which file wins each field, the round trip of USERINFO.DAT alone
// with DOOR.SYS left as it was, a short file, and the missing-file ends.
#include <gtest/gtest.h>

#include <filesystem>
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

std::string Fixture(const std::string& name) { return DropFileFixture("doorsys/" + name); }

class UserinfoDat : public ::testing::Test {
 protected:
  void SetUp() override {
    door_sys = Fixture("DOOR.SYS");
    userinfo = Fixture("USERINFO.DAT");
  }
  // Start-up's sequence: DOOR.SYS beside it first, then USERINFO.DAT.
  void ReadBoth() {
    const std::string path = dir.path() + "/USERINFO.DAT";
    door.drop_file_path = path.substr(0, path.size() - 12) + "DOOR.SYS";
    ReadDoorSys();
    door.drop_file_path = path;
    ReadUserinfoDat();
  }
  void PutBoth() {
    dir.Write("DOOR.SYS", door_sys);
    dir.Write("USERINFO.DAT", userinfo);
  }

  fake::World world;
  fake::TempDir dir;
  std::string door_sys, userinfo, shown;
};

TEST_F(UserinfoDat, ReadOverDoorSys) {
  PutBoth();
  ReadBoth();
  EXPECT_EQ(door.drop_file_kind, 8);
  // USERINFO.DAT wins where both give a field.
  EXPECT_EQ(door.user_name, "JANE ROE");
  EXPECT_EQ(door.baud_rate, "14400");
  EXPECT_EQ(door.ansi_ng_text, "N");
  EXPECT_TRUE(door.error_correcting);
  EXPECT_EQ(door.logon_time, "09:45");
  EXPECT_EQ(door.logon_minute, 585);
  EXPECT_EQ(door.minutes_left_at_start, 45);
  EXPECT_EQ(door.alias_name, "Janie");
  EXPECT_EQ(door.last_scan_date, "01/13/94");
  // The rest comes from DOOR.SYS.
  EXPECT_EQ(door.com_port, 2);
  EXPECT_EQ(door.node_number, 3);
  EXPECT_EQ(door.security_level, 100);
  EXPECT_EQ(door.city, "Springfield, IL");
  EXPECT_TRUE(door.colour_mode);
}

TEST_F(UserinfoDat, OnlyUserinfoGoesBack) {
  PutBoth();
  ReadBoth();
  door.minutes_left = 20;
  door.security_level = 250;  // DOOR.SYS's field; USERINFO.DAT has no line for it
  door.printer_on = true;
  WriteUserinfoDat();
  EXPECT_EQ(dir.Read("USERINFO.DAT"), Fixture("USERINFO.DAT.after"));
  EXPECT_EQ(dir.Read("DOOR.SYS"), door_sys);
}

TEST_F(UserinfoDat, LfOnlyFileGoesBackLfOnly) {
  const auto lf_only = [](std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
  };
  userinfo = lf_only(userinfo);
  PutBoth();
  ReadBoth();
  door.minutes_left = 20;
  WriteUserinfoDat();
  EXPECT_EQ(dir.Read("USERINFO.DAT"), lf_only(Fixture("USERINFO.DAT.after")));
}

TEST_F(UserinfoDat, ShortFileEmptiesItsFields) {
  userinfo = "JANE ROE\r\nLOCAL\r\n\r\n\r\n\r\n\r\n\r\n25\r\n";
  PutBoth();
  ReadBoth();
  EXPECT_EQ(door.user_name, "JANE ROE");
  EXPECT_EQ(door.baud_rate, "LOCAL");
  // Lines the file lacks overwrite what DOOR.SYS gave.
  EXPECT_EQ(door.alias_name, "");
  EXPECT_FALSE(door.error_correcting);
  EXPECT_EQ(door.logon_time, "");
  EXPECT_EQ(door.minutes_left_at_start, 25);
  door.minutes_left = 20;
  WriteUserinfoDat();
  // It goes back with the lines it had.
  EXPECT_EQ(dir.Read("USERINFO.DAT"), "JANE ROE\r\nLOCAL\r\n\r\n\r\n\r\n\r\n\r\n20\r\n");
  EXPECT_EQ(dir.Read("DOOR.SYS"), door_sys);
}

TEST_F(UserinfoDat, MissingDoorSys) {
  dir.Write("USERINFO.DAT", userinfo);
  WatchRowAtFirstWait(world, shown);
  EXPECT_THROW(ReadShowingFailures([this] { ReadBoth(); }), platform::ProgramEnd);
  EXPECT_EQ(shown.substr(19, 27), "Error reading System File!!");
  EXPECT_NE(dir.Read("HINGWK.ERR").find("ERROR #  53  in Line 30  ON"), std::string::npos);
  EXPECT_EQ(dir.Read("USERINFO.DAT"), userinfo);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/DOOR.SYS"));
}

TEST_F(UserinfoDat, MissingUserinfo) {
  dir.Write("DOOR.SYS", door_sys);
  WatchRowAtFirstWait(world, shown);
  EXPECT_THROW(ReadShowingFailures([this] { ReadBoth(); }), platform::ProgramEnd);
  EXPECT_EQ(shown.substr(19, 27), "Error reading System File!!");
  EXPECT_NE(dir.Read("HINGWK.ERR").find("ERROR #  53  in Line 75  ON"), std::string::npos);
  EXPECT_EQ(door.drop_file_kind, 8);
  EXPECT_EQ(dir.Read("DOOR.SYS"), door_sys);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/USERINFO.DAT"));
}

}  // namespace
