// SFDOORS.DAT: the round trip of a full file, the rate that makes a session
// local, the logon time in seconds, the TRUE/FALSE lines, and the ends of a
// missing file and of a failed write.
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

// Feeds SFDOORS.DAT bytes through the reader into the global door state, checks the fields, then
// changes a few as a session would and compares the rewritten file with the expected bytes.
// Reading comes first, because it sets both the path and the values that the later write starts
// from. The remaining tests hand the reader or the writer to shared helpers that check the failure
// paths.
std::string Fixture(const std::string& name) { return DropFileFixture("sfdoors_dat/" + name); }

// gtest builds a new fixture for each test, so world and dir start fresh there, but the cases
// looped inside one test share them.
class SfdoorsDat : public ::testing::Test {
 protected:
  void SetUp() override {
    world.clock.SetDate(1994, 3, 7);
    world.clock.SetTime(9, 41, 12);
  }
  void Read(const std::string& bytes) {
    // The path must be in door before the reader runs, since ReadSfdoorsDat takes no arguments.
    door.drop_file_path = dir.Write("SFDOORS.DAT", bytes);
    ReadSfdoorsDat();
  }
  // What a session changes, then the write-back.
  std::string WriteBack() {
    // These differ from what the full fixture gives (60 minutes left, level 20), so a writer that
    // merely copied the old lines would be caught; 42 left and 18 used add up to the 60.
    door.minutes_left = 42;
    door.minutes_used = 18;
    door.security_level = 30;
    WriteSfdoorsDat();
    return dir.Read("SFDOORS.DAT");
  }
  fake::World world;
  fake::TempDir dir;
};

TEST_F(SfdoorsDat, RoundTrip) {
  Read(Fixture("SFDOORS.DAT"));
  EXPECT_EQ(door.drop_file_kind, 7);
  EXPECT_EQ(door.user_record, 42);
  EXPECT_EQ(door.user_name, "JOHN DOE");
  EXPECT_EQ(door.user_password, "SECRET");
  EXPECT_EQ(door.first_name, "JOHN");
  EXPECT_EQ(door.baud_rate, "14400");
  EXPECT_EQ(door.com_port, 2);
  EXPECT_EQ(door.minutes_left_at_start, 60);
  EXPECT_TRUE(door.ansi_mode);
  EXPECT_TRUE(door.colour_mode);
  EXPECT_EQ(door.security_level, 20);
  EXPECT_EQ(door.uploads, 3);
  EXPECT_EQ(door.downloads, 11);
  EXPECT_EQ(door.time_allowed, 90);
  // 36000 of the seconds make 10 hours and the other 300 make 5 minutes, which is not padded to
  // two digits.
  EXPECT_EQ(door.logon_time, "10:5");         // 36300 seconds
  EXPECT_EQ(door.logon_minute, 9 * 60 + 41);  // from the clock, not from line 15
  EXPECT_TRUE(door.error_correcting);
  EXPECT_EQ(door.node_number, 3);
  EXPECT_EQ(door.today_download_files, 2);
  EXPECT_EQ(door.daily_kbyte_limit, 500);
  EXPECT_EQ(door.today_download_kbytes, 120);
  EXPECT_EQ(door.upload_kbytes, 640);
  EXPECT_EQ(door.download_kbytes, 1280);
  EXPECT_EQ(door.home_phone, "555-1234");
  EXPECT_EQ(door.city, "SPRINGFIELD, IL");
  EXPECT_EQ(door.last_call_date, "03-07-94");
  EXPECT_EQ(door.times_on, 1);
  EXPECT_TRUE(door.local_display);
  EXPECT_EQ(WriteBack(), Fixture("SFDOORS.DAT.after"));
}

// Each case replaces one line of the full file, and its last member gives the lines expected after
// the write. A rate of 0 becomes LOCAL in door yet is written back as 0. The 59.7 seconds must
// round to 60 to give 0:1; cut to 59 they would give 0:0.
TEST_F(SfdoorsDat, SingleLines) {
  // clang-format off
  const LineCase cases[] = {
      {"rate 0 is local", 5, "0", [] { EXPECT_EQ(door.baud_rate, "LOCAL"); }, {{5, "0"}}},
      {"no rate is local", 5, "", [] { EXPECT_EQ(door.baud_rate, "LOCAL"); }, {{5, ""}}},
      {"a rate without a number is local", 5, "LOCAL", [] { EXPECT_EQ(door.baud_rate, "LOCAL"); }, {{5, "LOCAL"}}},
      {"graphics in lower case", 10, "true",
       [] {
         EXPECT_TRUE(door.ansi_mode);
         EXPECT_TRUE(door.colour_mode);
       },
       {{10, "true"}}},
      {"no graphics", 10, "FALSE",
       [] {
         EXPECT_FALSE(door.ansi_mode);
         EXPECT_FALSE(door.colour_mode);
       },
       {{10, "FALSE"}}},
      {"whole hours", 15, "36000", [] { EXPECT_EQ(door.logon_time, "10:0"); }, {{15, "36000"}}},
      {"seconds as a decimal", 15, "59.7", [] { EXPECT_EQ(door.logon_time, "0:1"); }, {{15, "59.7"}}},
      {"line 16 as written", 16, "38400 bps", [] {}, {{16, "38400 bps"}}},
      {"error correction in lower case", 21, "true", [] { EXPECT_TRUE(door.error_correcting); }, {{21, "true"}}},
      {"no error correction", 21, "", [] { EXPECT_FALSE(door.error_correcting); }, {{21, ""}}},
      {"anything else is false", 21, "YES", [] { EXPECT_FALSE(door.error_correcting); }, {{21, "YES"}}},
      {"node 0 is kept", 24, "0", [] { EXPECT_EQ(door.node_number, 0); }, {{24, "0"}}},
      {"no line 33, none written", 33, "", [] {}, {{33, ""}}},
  };
  // clang-format on
  const Lines base = SplitCrlf(Fixture("SFDOORS.DAT"));
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // door outlives each pass, so a value left by the previous case could hide a field the reader
    // failed to set.
    ResetDoorState();
    Read(JoinLines(Replaced(base, {{c.line, c.text}})));
    c.check();
    Lines expected = Replaced(SplitCrlf(Fixture("SFDOORS.DAT.after")), c.written);
    if (expected.back().empty()) expected.pop_back();
    EXPECT_EQ(WriteBack(), JoinLines(expected));
  }
}

TEST_F(SfdoorsDat, MissingFileEndsWithCode53AtSite120) {
  ExpectMissingFileEndsWithCode53(world, dir, "SFDOORS.DAT", ReadSfdoorsDat, site::kReadSfdoors);
}

TEST_F(SfdoorsDat, FailedWriteLeavesTheFileAsItWas) {
  const std::string original = Fixture("SFDOORS.DAT");
  // A successful read first gives door real values to write, and original is what the file must
  // still hold afterwards.
  Read(original);
  ExpectFullDiskLeavesTheFile(dir, "SFDOORS.DAT", original, WriteSfdoorsDat, site::kWriteSfdoors);
}

}  // namespace
