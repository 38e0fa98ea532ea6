// TRIBBS.SYS: the round trip of a full file whose lines keep their blanks,
// the rate lines that make a session local, the Y/N lines, and the ends of a
// missing file and of a failed write.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "tests/support/fake_platform.h"
#include "tests/unit/dropfile_test_helpers.h"

using namespace hingework;
using namespace dropfile_testing;

namespace {

std::string Fixture(const std::string& name) { return DropFileFixture("tribbs_sys/" + name); }

class TribbsSys : public ::testing::Test {
 protected:
  void SetUp() override { world.clock.SetTime(23, 59, 0); }
  void Read(const std::string& bytes) {
    door.drop_file_path = dir.Write("TRIBBS.SYS", bytes);
    ReadTribbsSys();
  }
  // What a session changes, then the write-back.
  std::string WriteBack() {
    door.minutes_left = 42;
    door.minutes_used = 18;
    door.security_level = 30;
    WriteTribbsSys();
    return dir.Read("TRIBBS.SYS");
  }
  fake::World world;
  fake::TempDir dir;
};

TEST_F(TribbsSys, RoundTrip) {
  Read(Fixture("TRIBBS.SYS"));
  EXPECT_EQ(door.drop_file_kind, 10);
  EXPECT_EQ(door.user_record, 42);
  EXPECT_EQ(door.user_name, "JOHN DOE  ");
  EXPECT_EQ(door.security_level, 20);
  EXPECT_EQ(door.expert_mode, "X");
  EXPECT_TRUE(door.ansi_mode);  // " Y "
  EXPECT_EQ(door.minutes_left_at_start, 60);
  EXPECT_EQ(door.home_phone, "555-1234");
  EXPECT_EQ(door.city, "SPRINGFIELD, IL");
  EXPECT_EQ(door.birth_date, "05/05/65");
  EXPECT_EQ(door.node_number, 3);
  EXPECT_EQ(door.com_port, 2);
  EXPECT_EQ(door.baud_rate, "14400");
  EXPECT_EQ(door.port_rate, "38400");
  EXPECT_TRUE(door.error_correcting);  // " Y "
  EXPECT_EQ(door.board_name, "THE BOARD");
  EXPECT_EQ(door.sysop_name, "SAM SYSOP");
  EXPECT_TRUE(door.local_display);
  EXPECT_EQ(door.logon_time, "23:59");
  EXPECT_EQ(door.logon_minute, 23 * 60 + 59);
  EXPECT_EQ(door.times_on, 1);
  EXPECT_EQ(door.last_call_date, "01-01-80");
  EXPECT_EQ(WriteBack(), Fixture("TRIBBS.SYS.after"));
}

// Lines of the full file changed: what the reader makes of them and which
// lines of the written file differ from the plain round trip.
struct LinesCase {
  const char* name;
  LineEdits input;
  std::function<void()> check;
  LineEdits written;  // lines that differ from TRIBBS.SYS.after
};

TEST_F(TribbsSys, SingleLines) {
  // clang-format off
  const LinesCase cases[] = {
      {"rate 0 is local, and so is the port rate", {{13, "0"}, {14, "0"}},
       [] {
         EXPECT_EQ(door.baud_rate, "LOCAL");
         EXPECT_EQ(door.port_rate, "LOCAL");
       },
       {{13, "0"}, {14, "0"}}},
      {"port rate 0 is the caller's rate", {{14, "0"}}, [] { EXPECT_EQ(door.port_rate, "14400"); }, {{14, "0"}}},
      {"\"0 \" is not 0", {{13, "0 "}, {14, "0 "}},
       [] {
         EXPECT_EQ(door.baud_rate, "0 ");
         EXPECT_EQ(door.port_rate, "0 ");
       },
       {{13, "0 "}, {14, "0 "}}},
      {"no ANSI", {{6, "N"}}, [] { EXPECT_FALSE(door.ansi_mode); }, {{6, "N"}}},
      {"lower-case y is no", {{6, "y"}, {16, "y"}},
       [] {
         EXPECT_FALSE(door.ansi_mode);
         EXPECT_FALSE(door.error_correcting);
       },
       {{6, "y"}, {16, "y"}}},
      {"node 0 is kept", {{11, "0"}}, [] { EXPECT_EQ(door.node_number, 0); }, {{11, "0"}}},
      {"blanks in the texts are kept", {{3, " PW "}, {8, "555 "}, {17, " BOARD"}},
       [] {
         EXPECT_EQ(door.user_password, " PW ");
         EXPECT_EQ(door.board_name, " BOARD");
       },
       {{3, " PW "}, {8, "555 "}, {17, " BOARD"}}},
  };
  // clang-format on
  const Lines base = SplitCrlf(Fixture("TRIBBS.SYS"));
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    Read(JoinLines(Replaced(base, c.input)));
    c.check();
    EXPECT_EQ(WriteBack(), JoinLines(Replaced(SplitCrlf(Fixture("TRIBBS.SYS.after")), c.written)));
  }
}

// The terminal probe runs after the reader; line 6 goes back as it found.
TEST_F(TribbsSys, AnsiGoesBackAsTheSessionLeftIt) {
  Read(Fixture("TRIBBS.SYS"));
  door.ansi_mode = false;
  EXPECT_EQ(SplitCrlf(WriteBack())[5], "N");
}

// Past the minutes left a short file reads its missing lines empty, and
// goes back with the lines it had.
TEST_F(TribbsSys, ShortFileReadsEmptyLines) {
  Read("7\nJANE\n\n\n\n\n 20 \n");
  EXPECT_EQ(door.user_record, 7);
  EXPECT_EQ(door.user_name, "JANE");
  EXPECT_EQ(door.minutes_left_at_start, 20);
  EXPECT_EQ(door.baud_rate, "");
  EXPECT_FALSE(door.ansi_mode);
  door.minutes_left = 5;
  WriteTribbsSys();
  EXPECT_EQ(dir.Read("TRIBBS.SYS"), JoinLines({"7", "JANE", "", "", "", "", "5"}, "\n"));
}

TEST_F(TribbsSys, MissingFileEndsWithCode53AtSite73) {
  ExpectMissingFileEndsWithCode53(world, dir, "TRIBBS.SYS", ReadTribbsSys, site::kReadTribbs);
}

TEST_F(TribbsSys, FailedWriteLeavesTheFileAsItWas) {
  const std::string original = Fixture("TRIBBS.SYS");
  Read(original);
  ExpectFullDiskLeavesTheFile(dir, "TRIBBS.SYS", original, WriteTribbsSys, site::kWriteTribbs);
}

}  // namespace
