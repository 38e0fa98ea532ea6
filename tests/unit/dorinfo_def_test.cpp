// DORINFOx.DEF: the round trip of a full file and of the real files BBSes
// wrote, the node from the file name, the lines that make a session local,
// and the ends of a missing file and of a failed write.
#include <gtest/gtest.h>

#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/session/configuration_file.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "tests/support/fake_platform.h"
#include "tests/unit/dropfile_test_helpers.h"

using namespace hingework;
using namespace dropfile_testing;

namespace {

class DorinfoDef : public ::testing::Test {
 protected:
  void SetUp() override { world.clock.SetTime(14, 7, 30); }
  // The file is written as `name` and read through `path`, as the
  // configuration file gives it.
  void Read(const std::string& bytes, const std::string& name = "DORINFO1.DEF", const std::string& path = "") {
    dir.Write(name, bytes);
    door.drop_file_path = dir.path() + "/" + (path.empty() ? name : path);
    ReadDorinfoDef();
  }
  std::string WriteBack(const std::string& name = "DORINFO1.DEF") {
    WriteDorinfoDef();
    return dir.Read(name);
  }
  fake::World world;
  fake::TempDir dir;
};

TEST_F(DorinfoDef, RoundTrip) {
  Read(DropFileFixture("dorinfo_def/DORINFO1.DEF"));
  EXPECT_EQ(door.drop_file_kind, 6);
  EXPECT_EQ(door.board_name, "THE BOARD");
  EXPECT_EQ(door.board_sysop_first_name, "SAM");
  EXPECT_EQ(door.board_sysop_last_name, "SYSOP");
  EXPECT_EQ(door.com_port_name, "COM1");
  EXPECT_EQ(door.com_port, 1);
  EXPECT_EQ(door.local_mode, 0);
  EXPECT_EQ(door.line_settings, "2400 BAUD,N,8,1");
  EXPECT_EQ(door.baud_rate, "2400");
  EXPECT_EQ(door.port_rate, "2400");
  EXPECT_EQ(door.user_name, "JOHN DOE");
  EXPECT_EQ(door.city, "SPRINGFIELD, IL");
  EXPECT_TRUE(door.colour_mode);
  EXPECT_EQ(door.security_level, 20);
  EXPECT_EQ(door.minutes_left_at_start, 60);
  EXPECT_EQ(door.node_number, 1);
  EXPECT_TRUE(door.local_display);
  EXPECT_EQ(door.logon_time, "14:07");
  EXPECT_EQ(door.logon_minute, 847);
  EXPECT_EQ(door.times_on, 1);
  EXPECT_EQ(door.last_call_date, "01-01-80");
  door.minutes_left = 42;
  door.security_level = 30;
  EXPECT_EQ(WriteBack(), DropFileFixture("dorinfo_def/DORINFO1.DEF.after"));
}

TEST_F(DorinfoDef, NodeFromTheFileName) {
  const struct {
    const char* name;
    int16_t node;
  } cases[] = {{"DORINFO1.DEF", 1}, {"DORINFO3.DEF", 3}, {"DORINFOA.DEF", 1}, {"NODE9/DORINFO9.DEF", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    Read(DropFileFixture("dorinfo_def/DORINFO1.DEF"), c.name);
    EXPECT_EQ(door.node_number, c.node);
  }
}

TEST_F(DorinfoDef, SingleLines) {
  // clang-format off
  const LineCase cases[] = {
      {"COM0 is local", 4, "COM0",
       [] {
         EXPECT_EQ(door.com_port, 0);
         EXPECT_EQ(door.local_mode, 1);
         EXPECT_EQ(door.baud_rate, "LOCAL");
         EXPECT_EQ(door.port_rate, "LOCAL");
       },
       {{4, "COM0"}}},
      {"any port out of range writes COM0", 4, "COM16", [] { EXPECT_EQ(door.local_mode, 1); }, {{4, "COM0"}}},
      {"a port with a colon", 4, "COM2:", [] { EXPECT_EQ(door.com_port, 2); }, {{4, "COM2:"}}},
      {"rate without a blank", 5, "19200",
       [] {
         EXPECT_EQ(door.baud_rate, "");
         EXPECT_EQ(door.local_mode, 0);
       },
       {{5, "19200"}}},
      {"graphics 0 is no colour", 10, "0", [] { EXPECT_FALSE(door.colour_mode); }, {{10, "0"}}},
      {"empty graphics is colour", 10, "", [] { EXPECT_TRUE(door.colour_mode); }, {{10, ""}}},
      // With aliases WWIV gives the whole name on line 7 and nothing on 8.
      {"an empty last name leaves no blank", 8, "", [] { EXPECT_EQ(door.user_name, "JOHN"); }, {{8, ""}}},
      {"a blank last name likewise", 8, "   ", [] { EXPECT_EQ(door.user_name, "JOHN"); }, {{8, "   "}}},
      {"no line 13, none written", 13, "", [] {}, {{13, ""}}},
  };
  // clang-format on
  const Lines base = SplitCrlf(DropFileFixture("dorinfo_def/DORINFO1.DEF"));
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    Read(JoinLines(Replaced(base, {{c.line, c.text}})));
    c.check();
    door.minutes_left = 42;
    door.security_level = 30;
    Lines expected = Replaced(SplitCrlf(DropFileFixture("dorinfo_def/DORINFO1.DEF.after")), c.written);
    if (expected.back().empty()) expected.pop_back();
    EXPECT_EQ(WriteBack(), JoinLines(expected));
  }
}

TEST_F(DorinfoDef, NegativeNumbersCarryTheirSign) {
  Read(DropFileFixture("dorinfo_def/DORINFO1.DEF"));
  door.security_level = -5;
  door.minutes_left = -1;
  const Lines written = SplitCrlf(WriteBack());
  ASSERT_EQ(written.size(), 13u);
  EXPECT_EQ(written[10], "-5");
  EXPECT_EQ(written[11], "-1");
}

// Files BBSes wrote (CR LF and LF only, 12 lines, short and long ones) read
// without failing and go back byte for byte, up to the format's 13 lines,
// when the session changes nothing.
TEST_F(DorinfoDef, RealFilesRoundTrip) {
  const char* samples[] = {
      "UnaClocker__Jezebel__DORINFO1.DEF",
      "igor-loncarevic__sonic_bbs__dorinfo1.def",
      "verta1878__OpenOLMS__DORINFO1.DEF@953204ad.via-index-text",
      "_malformed/greenm01__esterian_conquest__DORINFO1.DEF@a92a137e",
  };
  int node = 0;
  for (const std::string sample : samples) {
    SCOPED_TRACE(sample);
    ResetDoorState();
    // The file as the BBS named it, the path as a DOS configuration gives it.
    const std::string folder = "node" + std::to_string(++node) + "/";
    const std::string name = folder + (sample.find("dorinfo1") != std::string::npos ? "dorinfo1.def" : "DORINFO1.DEF");
    const std::string bytes = DropFileFixture("samples/" + sample);
    Read(bytes, name, folder + "DORINFO1.DEF");
    door.minutes_left = door.minutes_left_at_start;
    EXPECT_EQ(WriteBack(name), FirstLines(bytes, 13));
  }
}

// A kit's sample of eight lines stops before the minutes left: unusable,
// and left as it was.
TEST_F(DorinfoDef, ARealFileCutBeforeTheMinutesLeftIsRefused) {
  const std::string sample =
      DropFileFixture("samples/_malformed/greenm01__esterian_conquest__original_v1.5_DORINFO1.DEF");
  door.drop_file_path = dir.Write("DORINFO1.DEF", sample);
  EXPECT_THROW(ReadShowingFailures(ReadDorinfoDef), platform::ProgramEnd);
  ASSERT_EQ(world.process.diagnostics.size(), 1u);
  EXPECT_NE(world.process.diagnostics[0].find("DORINFO1.DEF ends at line 8, before the minutes left on line 12"),
            std::string::npos);
  EXPECT_EQ(dir.Read("DORINFO1.DEF"), sample);
}

TEST_F(DorinfoDef, MissingFileEndsWithCode53AtSite40) {
  ExpectMissingFileEndsWithCode53(world, dir, "DORINFO1.DEF", ReadDorinfoDef, site::kReadDorinfo);
}

TEST_F(DorinfoDef, FailedWriteLeavesTheFileAsItWas) {
  const std::string original = DropFileFixture("dorinfo_def/DORINFO1.DEF");
  Read(original);
  ExpectFullDiskLeavesTheFile(dir, "DORINFO1.DEF", original, WriteDorinfoDef, site::kWriteDorinfo);
}

}  // namespace
