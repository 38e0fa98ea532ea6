// CALLINFO.BBS: the round trip of a full file, the rate codes and the lines
// that make a session local, a short file going back as short, and the ends
// of a missing file and of a failed write.
#include <gtest/gtest.h>

#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "tests/support/fake_platform.h"
#include "tests/unit/dropfile_test_helpers.h"

using namespace hingework;
using namespace dropfile_testing;

namespace {

std::string Fixture(const std::string& name) { return DropFileFixture("callinfo_bbs/" + name); }

class CallinfoBbs : public ::testing::Test {
 protected:
  void Read(const std::string& bytes) {
    door.drop_file_path = dir.Write("CALLINFO.BBS", bytes);
    ReadCallinfoBbs();
  }
  // What a session changes, then the write-back.
  std::string WriteBack() {
    door.minutes_left = 42;
    door.minutes_used = 18;
    door.security_level = 30;
    WriteCallinfoBbs();
    return dir.Read("CALLINFO.BBS");
  }
  fake::World world;
  fake::TempDir dir;
};

TEST_F(CallinfoBbs, RoundTrip) {
  Read(Fixture("CALLINFO.BBS"));
  EXPECT_EQ(door.drop_file_kind, 4);
  EXPECT_EQ(door.user_name, "JOHN DOE");
  EXPECT_EQ(door.baud_rate, "9600");
  EXPECT_EQ(door.local_mode, 0);
  EXPECT_EQ(door.city, "SPRINGFIELD, IL");
  EXPECT_EQ(door.security_level, 20);
  EXPECT_EQ(door.minutes_left_at_start, 60);
  EXPECT_TRUE(door.colour_mode);
  EXPECT_EQ(door.user_record, 42);
  EXPECT_EQ(door.logon_time, "10:15");
  EXPECT_EQ(door.logon_minute, 615);
  EXPECT_EQ(door.last_call_date, "12-31-93");
  EXPECT_EQ(door.times_on, 17);
  EXPECT_EQ(door.page_length, 24);
  EXPECT_EQ(door.uploads, 3);
  EXPECT_EQ(door.downloads, 11);
  EXPECT_EQ(door.com_port_name, "COM2");
  EXPECT_EQ(door.com_port, 2);
  EXPECT_EQ(door.port_rate, "19200");
  EXPECT_TRUE(door.error_correcting);  // "V.42bis MNP5"
  EXPECT_EQ(door.node_number, 3);
  EXPECT_TRUE(door.local_display);
  EXPECT_EQ(WriteBack(), Fixture("CALLINFO.BBS.after"));
}

TEST_F(CallinfoBbs, SingleLines) {
  // clang-format off
  const LineCase cases[] = {
      {"code 0 is 2400", 2, "0", [] { EXPECT_EQ(door.baud_rate, "2400"); }, {{2, "0"}}},
      {"code 5 is local", 2, "5",
       [] {
         EXPECT_EQ(door.baud_rate, "LOCAL");
         EXPECT_EQ(door.local_mode, 1);
       },
       {{2, "5"}}},
      {"a code outside the table stays", 2, "7",
       [] {
         EXPECT_EQ(door.baud_rate, "7");
         EXPECT_EQ(door.local_mode, 0);
       },
       {{2, "7"}}},
      {"local in line 28", 28, "local",
       [] {
         EXPECT_EQ(door.baud_rate, "LOCAL");
         EXPECT_EQ(door.local_mode, 1);
       },
       {{2, "5"}, {28, "local"}}},
      {"port 16 is local", 29, "COM16",
       [] {
         EXPECT_EQ(door.com_port, 0);
         EXPECT_EQ(door.baud_rate, "LOCAL");
       },
       {{2, "5"}, {29, "COM16"}}},
      {"port 15", 29, "COM15", [] { EXPECT_EQ(door.com_port, 15); }, {{29, "COM15"}}},
      // WWIV writes the port as a bare number: a remote caller on COM1.
      {"a bare port number", 29, "1",
       [] {
         EXPECT_EQ(door.com_port, 1);
         EXPECT_EQ(door.local_mode, 0);
         EXPECT_NE(door.baud_rate, "LOCAL");
       },
       {{29, "1"}}},
      {"a bare 0 is local", 29, "0", [] { EXPECT_EQ(door.baud_rate, "LOCAL"); }, {{2, "5"}, {29, "0"}}},
      {"no MNP", 33, "V.32", [] { EXPECT_FALSE(door.error_correcting); }, {{33, "V.32"}}},
      {"bare MNP", 33, "MNP", [] { EXPECT_TRUE(door.error_correcting); }, {{33, "MNP"}}},
      {"monochrome", 6, "MONO", [] { EXPECT_FALSE(door.colour_mode); }, {{6, "MONO"}}},
      {"node 0 is 1, back as read", 35, "0", [] { EXPECT_EQ(door.node_number, 1); }, {{35, "0"}}},
      {"line 16 as written", 16, " 12.6 kb", [] {}, {{16, " 12.6 kb"}}},
  };
  // clang-format on
  const Lines base = SplitCrlf(Fixture("CALLINFO.BBS"));
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    Read(JoinLines(Replaced(base, {{c.line, c.text}})));
    c.check();
    EXPECT_EQ(WriteBack(), JoinLines(Replaced(SplitCrlf(Fixture("CALLINFO.BBS.after")), c.written)));
  }
}

// Line 11 is the logon time only when it reads as one: WWIV writes 0 there
// (its time is on line 10), and a logon at midnight would count every
// minute since as used. The door's start stands in, and the line goes back
// as read.
TEST_F(CallinfoBbs, ALogonLineThatIsNoTimeGivesTheDoorsStart) {
  world.clock.SetTime(6, 56, 30);
  const struct {
    const char* line;
    const char* logon_time;
    int16_t logon_minute;
  } cases[] = {
      {"0", "06:56", 416},     {"", "06:56", 416},       {"ABCD", "06:56", 416},     {"25:00", "06:56", 416},
      {"10:61", "06:56", 416}, {"1015", "06:56", 416},   {"10:15 AM", "10:15", 615}, {"9:05 PM", "9:05", 545},
      {"00:00", "00:00", 0},   {"23:59", "23:59", 1439},
  };
  const Lines base = SplitCrlf(Fixture("CALLINFO.BBS"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ResetDoorState();
    Read(JoinLines(Replaced(base, {{11, c.line}})));
    EXPECT_EQ(door.logon_time, c.logon_time);
    EXPECT_EQ(door.logon_minute, c.logon_minute);
    EXPECT_EQ(SplitCrlf(WriteBack())[10], c.line);
  }
}

// Lines 31 to 36 came later: a file without them is read with node 1 and
// goes back without them, LF only, as its BBS wrote it.
TEST_F(CallinfoBbs, ThirtyLinesGoBackAsThirty) {
  Lines input = SplitCrlf(Fixture("CALLINFO.BBS"));
  input.resize(30);
  Read(JoinLines(input, "\n"));  // LF only, as a Linux BBS writes it
  EXPECT_EQ(door.node_number, 1);
  EXPECT_EQ(door.port_rate, "");
  EXPECT_FALSE(door.error_correcting);
  Lines expected = SplitCrlf(Fixture("CALLINFO.BBS.after"));
  expected.resize(30);
  EXPECT_EQ(WriteBack(), JoinLines(expected, "\n"));
}

TEST_F(CallinfoBbs, MissingFileEndsWithCode53AtSite20) {
  ExpectMissingFileEndsWithCode53(world, dir, "CALLINFO.BBS", ReadCallinfoBbs, site::kReadCallinfo);
}

TEST_F(CallinfoBbs, FailedWriteLeavesTheFileAsItWas) {
  const std::string original = Fixture("CALLINFO.BBS");
  Read(original);
  ExpectFullDiskLeavesTheFile(dir, "CALLINFO.BBS", original, WriteCallinfoBbs, site::kWriteCallinfo);
}

}  // namespace
