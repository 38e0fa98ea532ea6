// An empty text drop file (a BBS that crashed while writing it) is no caller:
// every text format refuses it, after the screen of a missing one, saying it
// is empty, and leaves it exactly as it was. A file cut off before the caller's minutes left, or with no number
// there, is refused too, saying where it stops; one that goes on past them,
// and a one-line file without a line end, are read.
#include <gtest/gtest.h>

#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/ending/error_trap.h"
#include "framework/session/configuration_file.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/unit/dropfile_test_helpers.h"

using namespace hingework;
using namespace dropfile_testing;

namespace {

// One row of the empty-file test: the file name to write, the reader that takes it, and the error
// site its log line must carry, so a refusal logged under another reader's site fails.
struct Format {
  const char* name;
  void (*read)();
  int16_t site;
};

constexpr Format kFormats[] = {
    {"DOOR.SYS", ReadDoorSys, site::kReadDoorSys},          {"CALLINFO.BBS", ReadCallinfoBbs, site::kReadCallinfo},
    {"DORINFO1.DEF", ReadDorinfoDef, site::kReadDorinfo},   {"SFDOORS.DAT", ReadSfdoorsDat, site::kReadSfdoors},
    {"TRIBBS.SYS", ReadTribbsSys, site::kReadTribbs},       {"GTUSER.BBS", ReadGtuserBbs, site::kReadGtuser},
    {"USERINFO.DAT", ReadUserinfoDat, site::kReadUserinfo},
};

TEST(EmptyDropFile, IsRefusedAsEmptyAndLeftAsItWas) {
  // Blank lines and spaces count as nothing, just like no bytes at all. Ctrl-Z ends the text, so
  // the fifth entry holds one blank line and the JOHN DOE after the Ctrl-Z is never seen.
  const char* contents[] = {"", "\r\n", "   \r\n  \r\n\n", "\x1a", "\r\n\x1aJOHN DOE\r\n", "  "};
  for (const Format& format : kFormats) {
    for (const std::string bytes : contents) {
      SCOPED_TRACE(std::string(format.name) + " holding " + testing::PrintToString(bytes));
      fake::World world;
      fake::TempDir dir;
      door.drop_file_path = dir.Write(format.name, bytes);
      std::string shown;
      // Set before the read, because the read ends by throwing and the row kept in `shown` is what
      // the check below has left of the screen.
      WatchRowAtFirstWait(world, shown);
      // Stays -1 when the reader returns without ending the program, so the status check below
      // fails in that case too.
      int status = -1;
      try {
        ReadShowingFailures(format.read);
      } catch (const platform::ProgramEnd& end) {
        status = end.exit_code;
      }
      EXPECT_EQ(status, exit_status::kDropFile);
      // The message is 27 characters long and starts at offset 19 of the row. A row shorter than
      // 19 makes substr throw, which also fails the test.
      EXPECT_EQ(shown.substr(19, 27), "Error reading System File!!");
      platform::Clock& clock = platform::clock();
      // The whole log is compared, so it must hold exactly one line with its CR LF. The date and
      // time are asked for again here, after the read, so the match needs a clock that still gives
      // the logged time.
      EXPECT_EQ(dir.Read(kErrorLogName),
                ErrorLogLine(62, format.site, platform::DateText(clock.Today()), platform::TimeText(clock.Now()),
                             door.drop_file_path, "the file is empty") +
                    "\r\n");
      EXPECT_EQ(dir.Read(format.name), bytes);
    }
  }
}

TEST(EmptyDropFile, OneLineWithoutALineEndIsNotEmpty) {
  fake::World world;
  fake::TempDir dir;
  world.clock.SetTime(10, 0, 0);
  // The name has a blank in it: the reader must take both words between the A and the X, not just
  // the first.
  door.drop_file_path = dir.Write("GTUSER.BBS", "A JOHN DOE X 19200,2400 ANSI 01-15-94 60 45 09:50");
  ReadGtuserBbs();
  EXPECT_EQ(door.user_name, "JOHN DOE");
  // Short, not empty: the file's own refusal, not the missing file's.
  door.drop_file_path = dir.Write("DOOR.SYS", "COM1:");
  EXPECT_THROW(ReadShowingFailures(ReadDoorSys), platform::ProgramEnd);
  EXPECT_NE(world.process.diagnostics.at(0).find("DOOR.SYS ends at line 1,"), std::string::npos);
}

// One row of the cut-off tests. GTUSER.BBS has no row because its whole record is one line, so it
// cannot end before its minutes; it has a test of its own below.
struct TextFormat {
  const char* name;
  void (*read)();
  int16_t site;
  // Length of a file that goes on past the minutes line; it must be greater than minutes_line.
  int lines;
  // Counted from 1, as the messages count it; NumberedFile takes 1 off for the index.
  int minutes_line;
};

constexpr TextFormat kTextFormats[] = {
    {"DOOR.SYS", ReadDoorSys, site::kReadDoorSys, 52, 19},
    {"DOOR32.SYS", ReadDoor32Sys, site::kReadDoor32Sys, 11, 9},
    {"CALLINFO.BBS", ReadCallinfoBbs, site::kReadCallinfo, 36, 5},
    {"DORINFO1.DEF", ReadDorinfoDef, site::kReadDorinfo, 13, 12},
    {"SFDOORS.DAT", ReadSfdoorsDat, site::kReadSfdoors, 33, 7},
    {"TRIBBS.SYS", ReadTribbsSys, site::kReadTribbs, 18, 7},
    {"USERINFO.DAT", ReadUserinfoDat, site::kReadUserinfo, 19, 8},
};

// A file of `lines` lines of "1", the minutes line holding `minutes`.
std::string NumberedFile(const TextFormat& format, int lines, const std::string& minutes) {
  // A "1" reads as text and as a number, so the minutes line is the one that decides whether the
  // file is usable.
  Lines text(static_cast<size_t>(lines), "1");
  if (lines >= format.minutes_line) text[static_cast<size_t>(format.minutes_line - 1)] = minutes;
  return JoinLines(text, "\n");
}

TEST(UnusableDropFile, EndsBeforeTheMinutesLeftOrHoldsNoNumberThere) {
  for (const TextFormat& format : kTextFormats) {
    const std::string m = std::to_string(format.minutes_line);
    const struct {
      int lines;
      std::string minutes;
      int16_t code;
      std::string why;
    } cases[] = {
        {1, "", 62, "ends at line 1, before the minutes left on line " + m},
        {format.minutes_line - 1, "", 62,
         "ends at line " + std::to_string(format.minutes_line - 1) + ", before the minutes left on line " + m},
        {format.lines, "", 5, "holds no number of minutes left on line " + m},
        {format.lines, "UNLIMITED", 5, "holds no number of minutes left on line " + m},
        {format.lines, "-", 5, "holds no number of minutes left on line " + m},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ", " + std::to_string(c.lines) + " lines, minutes '" + c.minutes + "'");
      fake::World world;
      fake::TempDir dir;
      const std::string bytes = NumberedFile(format, c.lines, c.minutes);
      door.drop_file_path = dir.Write(format.name, bytes);
      int status = -1;
      try {
        ReadShowingFailures(format.read);
      } catch (const platform::ProgramEnd& end) {
        status = end.exit_code;
      }
      EXPECT_EQ(status, exit_status::kDropFile);
      // Fatal, because the next line indexes the first entry. Exactly one also means the refusal
      // is not reported twice.
      ASSERT_EQ(world.process.diagnostics.size(), 1u);
      EXPECT_EQ(world.process.diagnostics[0], "door: drop file: " + door.drop_file_path + " " + c.why);
      platform::Clock& clock = platform::clock();
      EXPECT_EQ(dir.Read(kErrorLogName), ErrorLogLine(c.code, format.site, platform::DateText(clock.Today()),
                                                      platform::TimeText(clock.Now()), door.drop_file_path, c.why) +
                                             "\r\n");
      EXPECT_EQ(dir.Read(format.name), bytes);
    }
  }
}

// Any number at all is the caller's time, a 0 or a negative one included
// (the time has run out), and a file that goes on past it is read.
TEST(UnusableDropFile, AnyNumberOnTheMinutesLineIsUsable) {
  for (const TextFormat& format : kTextFormats) {
    // A leading blank, a sign, a fraction and words after the digits are all accepted, as long as
    // there is a digit.
    for (const char* minutes : {"0", "-5", " 12.5", "+7 minutes", ".5"}) {
      SCOPED_TRACE(std::string(format.name) + " " + minutes);
      fake::World world;
      fake::TempDir dir;
      // The file ends on the minutes line itself, the shortest one that is read: 19 lines of
      // DOOR.SYS pass where 18 are refused above.
      door.drop_file_path = dir.Write(format.name, NumberedFile(format, format.minutes_line, minutes));
      EXPECT_NO_THROW(format.read());
      EXPECT_TRUE(world.process.diagnostics.empty());
    }
  }
}

TEST(UnusableDropFile, GtuserMinuteCountsMustBeNumbers) {
  // Each line spoils one of the two counts, the first 60 and the second 45, so checking just one
  // of them would let a line through.
  const char* lines[] = {
      "A JOHN DOE X 19200,2400 ANSI 01-15-94 -- 45 09:50",
      "A JOHN DOE X 19200,2400 ANSI 01-15-94 60 none 09:50",
  };
  for (const std::string line : lines) {
    SCOPED_TRACE(line);
    fake::World world;
    fake::TempDir dir;
    door.drop_file_path = dir.Write("GTUSER.BBS", line);
    EXPECT_THROW(ReadShowingFailures(ReadGtuserBbs), platform::ProgramEnd);
    ASSERT_EQ(world.process.diagnostics.size(), 1u);
    EXPECT_EQ(world.process.diagnostics[0],
              "door: drop file: " + door.drop_file_path + " holds no number of minutes left on line 1");
    EXPECT_EQ(dir.Read("GTUSER.BBS"), line);
  }
}

}  // namespace
