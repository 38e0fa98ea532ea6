// DOOR.SYS: what the reader takes from each kind of line, round trips
// through a session compared byte for byte, real files from BBSes and door
// kits, and the failure ends (a missing file, a write that cannot finish).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/session/configuration_file.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "tests/support/fake_platform.h"
#include "tests/unit/dropfile_test_helpers.h"

using namespace hingework;
using namespace dropfile_testing;

namespace {

class DoorSys : public ::testing::Test {
 protected:
  // Puts the bytes in place as DOOR.SYS and reads them.
  void Read(const std::string& bytes) {
    door.drop_file_path = dir.Write("DOOR.SYS", bytes);
    ReadDoorSys();
  }
  // What the writer makes of it when the session spent no time.
  std::string WriteUnchanged() {
    door.minutes_left = door.minutes_left_at_start;
    WriteDoorSys();
    return dir.Read("DOOR.SYS");
  }
  std::string ErrorLog() { return dir.Read("HINGWK.ERR"); }

  fake::World world;
  fake::TempDir dir;
};

// A clean 52-line file that goes back exactly as it came.
Lines BaseLines() { return SplitCrlf(DropFileFixture("doorsys/DOOR.SYS.after")); }

TEST_F(DoorSys, SessionRoundTrip) {
  Read(DropFileFixture("doorsys/DOOR.SYS"));
  EXPECT_EQ(door.drop_file_kind, 3);
  EXPECT_EQ(door.com_port, 2);
  EXPECT_EQ(door.baud_rate, "19200");
  EXPECT_EQ(door.node_number, 3);
  EXPECT_EQ(door.user_name, "JOHN DOE");
  EXPECT_EQ(door.city, "Springfield, IL");
  EXPECT_EQ(door.times_on, 42);
  EXPECT_EQ(door.last_call_date, "01-15-94");
  EXPECT_EQ(door.minutes_left_at_start, 60);
  EXPECT_TRUE(door.colour_mode);
  EXPECT_TRUE(door.local_display);
  EXPECT_FALSE(door.printer_on);
  EXPECT_TRUE(door.error_correcting);
  EXPECT_EQ(door.logon_time, "09:30");
  EXPECT_EQ(door.logon_minute, 570);
  EXPECT_EQ(door.alias_name, "Johnny");
  EXPECT_EQ(door.download_kbytes, 2048);
  EXPECT_EQ(door.messages_left, 9);

  // What a session changes: time, the sysop's keys. Only those lines are
  // rewritten; the rest, blanks, leading zeros and slashes included, go back
  // as the BBS wrote them.
  door.minutes_left = 31;
  door.security_level = 110;
  door.printer_on = true;
  door.page_bell = false;
  door.caller_alarm = true;
  WriteDoorSys();
  const LineEdits changed = {{7, "Y"}, {8, "N"}, {9, "Y"}, {15, "110"}, {19, "31"}};
  EXPECT_EQ(dir.Read("DOOR.SYS"), JoinLines(Replaced(SplitCrlf(DropFileFixture("doorsys/DOOR.SYS")), changed)));
}

// A line the session changed is written in the format's own form, whatever
// form it came in; its neighbours stay as they came.
TEST_F(DoorSys, AChangedLineIsWrittenInTheFormatsForm) {
  Read(JoinLines(Replaced(BaseLines(), {{7, "y"}, {15, "+0100 "}, {16, "0042"}, {19, " 060"}}), "\n"));
  EXPECT_FALSE(door.printer_on);
  EXPECT_EQ(door.security_level, 100);
  EXPECT_EQ(door.minutes_left_at_start, 60);
  door.printer_on = true;
  door.security_level = 110;
  door.minutes_left = 31;
  WriteDoorSys();
  EXPECT_EQ(dir.Read("DOOR.SYS"),
            JoinLines(Replaced(BaseLines(), {{7, "Y"}, {15, "110"}, {16, "0042"}, {19, "31"}}), "\n"));
}

// Line 17 as WWIV writes it: a date with slashes, or Never. for a first
// call. The session sees the date as mm-dd-yy; the file gets the line back.
TEST_F(DoorSys, TheLastCallGoesBackAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"12/21/26", "12-21-26"}, {"Never.", "Ne-er-r."}, {"01/15/1994", "01-15-94"}, {"", "--"}};
  for (const auto& [line, date] : cases) {
    SCOPED_TRACE(line);
    ResetDoorState();
    const Lines in = Replaced(BaseLines(), {{17, line}});
    Read(JoinLines(in, "\n"));
    EXPECT_EQ(door.last_call_date, date);
    EXPECT_EQ(WriteUnchanged(), JoinLines(in, "\n"));
  }
}

// Variants of the clean file, each of which the session leaves alone: every
// line goes back as it came, with the line ends the file had.
struct RoundTrip {
  const char* name;
  LineEdits in;
  int in_lines;  // lines of the input kept
};

const RoundTrip kRoundTrips[] = {
    {"all 52 lines", {}, 52},
    {"31 lines go back as 31", {}, 31},
    {"19 lines go back as 19", {}, 19},
    {"an empty line 34 keeps the lines after it", {{34, ""}}, 52},
    {"an empty line 33 keeps the lines after it", {{33, ""}}, 52},
    {"COM0 keeps the rate text", {{1, "COM0"}}, 52},
    {"four-digit year", {{17, "01/15/1994"}}, 52},
    {"dashes and four digits", {{17, "01-15-1994"}}, 52},
    {"graphics in lower case", {{20, "gr"}}, 52},
    {"leading zeros and blanks", {{3, " 08 "}, {15, "+0110"}, {51, "3.4"}}, 52},
    {"no number reads as 0", {{3, "N"}, {29, "many"}}, 52},
    {"the node line", {{4, "007"}}, 52},
    {"time left saturated as read", {{19, "99999"}}, 52},
    {"16- and 32-bit limits", {{46, "32768"}, {15, "99999999999"}, {26, "-40000"}}, 52},
    {"lower-case y reads as no", {{6, "y"}}, 52},
};

TEST_F(DoorSys, RoundTrips) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    for (const char* end : {"\r\n", "\n"}) {
      ResetDoorState();
      Lines in = Replaced(BaseLines(), c.in);
      in.resize(static_cast<size_t>(c.in_lines));
      Read(JoinLines(in, end));
      EXPECT_EQ(WriteUnchanged(), JoinLines(in, end)) << "line end " << (end[0] == '\r' ? "CR LF" : "LF");
    }
  }
}

TEST_F(DoorSys, PortDecidesLocal) {
  struct Case {
    std::string line1, line2;
    int16_t port;
    std::string baud_rate;
    int16_t local_mode;
  };
  // clang-format off
  const Case cases[] = {
      {"COM1:", "2400", 1, "2400", 0},   {"COM15", "2400", 15, "2400", 0}, {"COM16", "2400", 0, "LOCAL", 1},
      {"COM0", "38400", 0, "LOCAL", 1},  {"COM0:", "0", 0, "LOCAL", 1},    {"", "2400", 0, "LOCAL", 1},
      {"COMX", "2400", 0, "LOCAL", 1},   {"COM-1", "2400", 0, "LOCAL", 1},
      // The port as digits alone is that port; 0 stays local.
      {"1", "2400", 1, "2400", 0},       {"15", "2400", 15, "2400", 0},    {"0", "2400", 0, "LOCAL", 1},
      {"16", "2400", 0, "LOCAL", 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    ResetDoorState();
    Lines in = BaseLines();
    in[0] = c.line1;
    in[1] = c.line2;
    Read(JoinLines(in));
    EXPECT_EQ(door.com_port, c.port);
    EXPECT_EQ(door.baud_rate, c.baud_rate);
    EXPECT_EQ(door.local_mode, c.local_mode);
    EXPECT_EQ(door.baud_text, c.line2);
  }
}

TEST_F(DoorSys, GraphicsWordGivesColour) {
  const std::pair<std::string, int16_t> cases[] = {
      {"GR", -1}, {"gr", -1}, {"RIP", -1}, {"rip", -1}, {"NG", 0}, {"7E", 0}, {"", 0}, {"GR ANSI", 0},
  };
  for (const auto& [word, colour] : cases) {
    SCOPED_TRACE(word);
    ResetDoorState();
    Lines in = BaseLines();
    in[19] = word;
    Read(JoinLines(in));
    EXPECT_EQ(door.colour_mode, colour == -1);
  }
}

TEST_F(DoorSys, EmptyLogonTimeIsNow) {
  world.clock.SetTime(14, 37, 12);
  Lines in = BaseLines();
  in[43] = "";
  Read(JoinLines(in));
  EXPECT_EQ(door.logon_time, "14:37");
  EXPECT_EQ(door.logon_minute, 14 * 60 + 37);
  Lines out = BaseLines();
  out[43] = "14:37";
  EXPECT_EQ(WriteUnchanged(), JoinLines(out));
}

// Past the minutes left a short file is read with its missing lines empty,
// and goes back with the lines it had.
TEST_F(DoorSys, ShortFileReadsEmptyLines) {
  Lines in = BaseLines();
  in.resize(19);
  in[14] = "";  // the security level
  Read(JoinLines(in));
  EXPECT_EQ(door.security_level, 0);
  EXPECT_EQ(door.graphics_mode, "");
  EXPECT_EQ(door.page_length, 0);
  EXPECT_EQ(door.logon_time, "10:00");  // line 44 missing: now
  EXPECT_EQ(door.minutes_left_at_start, 31);
  EXPECT_EQ(WriteUnchanged(), JoinLines(in));
}

// Real files as BBSes and door kits wrote them (CR LF, LF only, mixed, no
// final line end, blank tails, comments): a session that changes nothing
// gives each back byte for byte, up to the format's 52 lines.
TEST_F(DoorSys, RealFiles) {
  const char* names[] = {
      "ademko__EDandD__DOOR.SYS",
      "castellotti__cycon-odyssey__DOOR.SYS",
      "dextercf__demoscene__DOOR.SYS@b79b0e1",
      "dextercf__demoscene__DOOR.SYS@d71211b",
      "stevet11__space-ace__DOOR.SYS",
      "verta1878__OpenOLMS__DOOR.SYS@953204ad.via-index-text",
      "_malformed/greenm01__esterian_conquest__DOOR.SYS@a92a137e",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ResetDoorState();
    const std::string sample = DropFileFixture(std::string("samples/") + name);
    Read(sample);
    EXPECT_EQ(WriteUnchanged(), FirstLines(sample, 52));
  }
}

TEST_F(DoorSys, RealFileFields) {
  Read(DropFileFixture("samples/castellotti__cycon-odyssey__DOOR.SYS"));
  EXPECT_EQ(door.baud_rate, "LOCAL");
  EXPECT_EQ(door.node_number, 2);
  EXPECT_EQ(door.minutes_left_at_start, 32756);
  EXPECT_EQ(door.daily_kbyte_limit, 999999);
  EXPECT_EQ(door.logon_time, "4:59 pm");
  EXPECT_EQ(door.logon_minute, 4 * 60);

  ResetDoorState();
  Read(DropFileFixture("samples/_malformed/greenm01__esterian_conquest__DOOR.SYS@a92a137e"));
  EXPECT_EQ(door.com_port, 1);
  EXPECT_EQ(door.node_number, 0);    // "N"
  EXPECT_FALSE(door.local_display);  // "1" is not "Y"
  EXPECT_EQ(door.user_name, "Y");
  EXPECT_EQ(door.city, "Sysop First Last");
  EXPECT_EQ(door.messages_left, 90);  // the last line has no line end
}

TEST_F(DoorSys, MissingFile) {
  world.clock.SetTime(11, 5, 0);
  std::string shown;
  WatchRowAtFirstWait(world, shown);
  door.drop_file_path = dir.path() + "/DOOR.SYS";
  EXPECT_THROW(ReadShowingFailures(ReadDoorSys), platform::ProgramEnd);
  EXPECT_EQ(shown.substr(19, 27), "Error reading System File!!");
  EXPECT_EQ(door.drop_file_kind, 3);
  EXPECT_EQ(ErrorLog().substr(0, 50), "Hingework: ERROR #  53  in Line 30  ON 12-20-2026 ");
  EXPECT_FALSE(std::filesystem::exists(door.drop_file_path));
}

// The reader itself is bytes to record: it shows nothing and waits for
// nothing, and says what start-up is to show and report.
TEST_F(DoorSys, AMissingFileIsAFailureTheReaderOnlyThrows) {
  door.drop_file_path = dir.path() + "/DOOR.SYS";
  const platform::ScreenImage before = platform::console().Cells();
  const int64_t start = world.Now();
  try {
    ReadDoorSys();
    ADD_FAILURE() << "read a missing file";
  } catch (const DropFileFailure& failure) {
    EXPECT_EQ(failure.screen, "Error reading System File!!");
    EXPECT_EQ(failure.code, 53);
    EXPECT_EQ(failure.site, site::kReadDoorSys);
    EXPECT_EQ(failure.subject, door.drop_file_path);
  }
  EXPECT_EQ(platform::console().Cells(), before);
  EXPECT_EQ(world.Now(), start);
  EXPECT_EQ(world.process.diagnostics.size(), 0u);
}

TEST_F(DoorSys, FindsUpperCasedPath) {
  dir.Write("node1/door.sys", JoinLines(BaseLines()));
  door.drop_file_path = dir.path() + "/NODE1/DOOR.SYS";
  ReadDoorSys();
  EXPECT_EQ(door.user_name, "JOHN DOE");
  door.minutes_left = 30;
  WriteDoorSys();
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/NODE1"));
  EXPECT_EQ(SplitCrlf(dir.Read("node1/door.sys"))[18], "30");
}

TEST_F(DoorSys, WriteThatCannotFinishLeavesTheFile) {
  const std::string before = JoinLines(BaseLines());
  Read(before);
  door.minutes_left = 1;

  ExpectFullDiskLeavesTheFile(dir, "DOOR.SYS", before, WriteDoorSys, 9919, 64);
}

}  // namespace
