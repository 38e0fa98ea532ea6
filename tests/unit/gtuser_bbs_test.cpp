// GTUSER.BBS: the fields of the one line, the security-level code, the rate
// field, the minutes left from the logon time, the lines that cannot be taken
// apart, a missing file, and the file left alone at the end of the session.
#include <gtest/gtest.h>

#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/ending/session_end.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/failure.h"
#include "tests/support/fake_platform.h"
#include "tests/unit/dropfile_test_helpers.h"

using namespace hingework;
using namespace dropfile_testing;

namespace {

// Level code and name, two names, an unused field, the rate, graphics, the
// date, two minute counts, then the logon time.
constexpr const char* kLine = "A JOHN DOE X 19200,2400 ANSI 01-15-94 60 45 09:50";

class GtuserBbs : public ::testing::Test {
 protected:
  void SetUp() override {
    world.clock.SetTime(10, 0, 0);
    // Start-up takes these from the configuration file first.
    door.com_port = 2;
    door.node_number = 5;
  }
  void Read(const std::string& line) {
    door.drop_file_path = dir.Write("GTUSER.BBS", line + "\r\n");
    ReadGtuserBbs();
  }
  // The failure of a read that cannot take the line apart.
  platform::DoorError FailedRead(const std::string& line) {
    try {
      Read(line);
    } catch (const platform::DoorError& error) {
      return error;
    }
    return {};
  }
  fake::World world;
  fake::TempDir dir;
};

TEST_F(GtuserBbs, Fields) {
  Read(std::string("  ") + kLine + "  ");
  EXPECT_EQ(door.drop_file_kind, 9);
  EXPECT_EQ(door.security_level, 52);
  EXPECT_EQ(door.first_name, "JOHN");
  EXPECT_EQ(door.last_name, "DOE");
  EXPECT_EQ(door.user_name, "JOHN DOE");
  EXPECT_EQ(door.baud_rate, "2400");
  EXPECT_EQ(door.local_mode, 0);
  EXPECT_TRUE(door.colour_mode);
  EXPECT_EQ(door.last_call_date, "01-15-94");
  EXPECT_EQ(door.logon_time, "09:50");
  EXPECT_EQ(door.logon_minute, 590);
  EXPECT_EQ(door.minutes_left_at_start, 35);  // the smaller of 60 and 45, less 10 since logon
  EXPECT_TRUE(door.local_display);
  EXPECT_EQ(door.com_port, 2);
  EXPECT_EQ(door.node_number, 5);
  EXPECT_EQ(door.times_on, 0);
}

TEST_F(GtuserBbs, SecurityLevelCodes) {
  const struct {
    char code;
    int32_t level;
  } cases[] = {{'0', 62}, {'9', 53}, {'A', 52}, {'Z', 27}, {'a', 26}, {'z', 1}, {'#', 63}, {'\xE9', 63}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ResetDoorState();
    Read(c.code + std::string(kLine).substr(1));
    EXPECT_EQ(door.security_level, c.level);
  }
}

TEST_F(GtuserBbs, RateNameGraphicsAndDate) {
  const struct {
    const char* line;
    const char* baud_rate;
    int16_t local_mode;
    int16_t colour_mode;
    const char* user_name;
    const char* last_call_date;
  } cases[] = {
      {"A JOHN DOE X 9600 ANSI 01-15-94 60 45 09:50", "9600", 0, -1, "JOHN DOE", "01-15-94"},
      {"A JOHN DOE X LOCAL ANSI 01-15-94 60 45 09:50", "LOCAL", 1, -1, "JOHN DOE", "01-15-94"},
      {"A JOHN DOE X 0,LOCAL MONO 01-15-94 60 45 09:50", "LOCAL", 1, 0, "JOHN DOE", "01-15-94"},
      {"A JOHN ; X 2400 ANSI 01-15-94 60 45 09:50", "2400", 0, -1, "JOHN  ", "01-15-94"},
      // A blank right after the graphics field belongs to the date.
      {"A JOHN DOE X 2400 ANSI  01-15-94 60 45 09:50", "2400", 0, -1, "JOHN DOE", "01-15-94"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ResetDoorState();
    Read(c.line);
    EXPECT_EQ(door.baud_rate, c.baud_rate);
    EXPECT_EQ(door.local_mode, c.local_mode);
    EXPECT_EQ(door.colour_mode, c.colour_mode == -1);
    EXPECT_EQ(door.user_name, c.user_name);
    EXPECT_EQ(door.last_call_date, c.last_call_date);
    EXPECT_EQ(door.minutes_left_at_start, 35);
  }
}

TEST_F(GtuserBbs, MinutesLeftCountFromTheLogon) {
  const struct {
    const char* counts_and_logon;
    int hour, minute;  // the clock when the door reads the file
    int16_t minutes_left;
  } cases[] = {
      {"60 45 09:50", 10, 0, 35},
      {"60 45 23:55", 0, 5, 35},  // across midnight
      {"30 90 10:00", 10, 0, 30},
      {"20 90 09:00", 10, 0, -40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counts_and_logon);
    ResetDoorState();
    world.clock.SetTime(c.hour, c.minute, 0);
    Read(std::string("A JOHN DOE X 2400 ANSI 01-15-94 ") + c.counts_and_logon);
    EXPECT_EQ(door.minutes_left_at_start, c.minutes_left);
  }
}

TEST_F(GtuserBbs, LineThatCannotBeTakenApartFailsAndStaysAsItWas) {
  // An empty or blank line is an empty file, refused as a missing one.
  const char* lines[] = {"A", "A JOHN", "A JOHN DOE X 2400 ANSI 01-15-94 60 45"};
  for (const std::string line : lines) {
    SCOPED_TRACE(line);
    const platform::DoorError failure = FailedRead(line);
    EXPECT_EQ(failure.code, platform::code::kIllegalFunctionCall);
    EXPECT_EQ(failure.site, site::kReadGtuser);
    EXPECT_EQ(dir.Read("GTUSER.BBS"), line + "\r\n");
  }
}

TEST_F(GtuserBbs, MissingFileEndsWithCode53AtSite45) {
  ExpectMissingFileEndsWithCode53(world, dir, "GTUSER.BBS", ReadGtuserBbs, site::kReadGtuser);
}

TEST_F(GtuserBbs, EndOfSessionLeavesTheFileAlone) {
  Read(kLine);
  door.minutes_left = 1;
  door.security_level = 99;
  WriteBackDropFile();
  EXPECT_EQ(dir.Read("GTUSER.BBS"), std::string(kLine) + "\r\n");
  EXPECT_EQ(fake::ScreenRow(20).find("Error writing"), std::string::npos);
}

}  // namespace
