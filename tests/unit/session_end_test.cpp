// Session end, carrier loss, and the error trap with its log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/ending/error_trap.h"
#include "framework/ending/session_end.h"
#include "framework/state/door_clock.h"
#include "framework/state/door_state.h"
#include "framework/state/options.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

// Drives a session to its end by each route, farewell, lost carrier, terminate signal, reported
// failure or stray exception, and checks what the caller is sent, what the sysop sees, the log,
// standard error and the drop file. An ending is a thrown platform::ProgramEnd with the exit
// status; the tests catch it themselves or let RunUnderErrorTrap turn it into a status. An ending
// also leaves state behind, such as the drop file counting as written, so loops that need a
// complete ending in each pass call ResetSessionEnd first.
const std::string E = "\x1b";

class SessionEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    world.StartRemoteSession();
    door.door_name = "ZENTHARO";
    // The blanks round the name are there on purpose: the farewell trims them, while the carrier
    // message shows the name as it stands.
    door.bbs_name = "  The Board  ";
    door.cursor_row = 3;
    door.cursor_col = 1;
  }
  // EndSession must leave by throwing ProgramEnd; a plain return is recorded as a test failure,
  // and -1 keeps it from passing for a real status.
  int EndWith(const std::string& flag) {
    try {
      EndSession(flag);
    } catch (const platform::ProgramEnd& end) {
      return end.exit_code;
    }
    ADD_FAILURE() << "EndSession returned";
    return -1;
  }
  fake::World world;
  // The error log is written to the working directory under a bare name and read back through dir,
  // so the working directory is this one while the test runs.
  fake::TempDir dir;
};

TEST_F(SessionEnd, FarewellWithAnsiIsCentredAndTheLineReleased) {
  EXPECT_EQ(EndWith("y"), 0);
  // The line with ZENTHARO is 20 + 8 = 28 wide, which gives column (80 - 28) / 2 = 26, on the row
  // below the cursor's row 3.
  EXPECT_NE(world.line.sent.find(E + "[4;26f" + E + "[1;33;40mThank you for using "), std::string::npos);
  EXPECT_NE(world.line.sent.find("Please wait while " + E + "[0m" + E + "[1;35;40mThe Board"), std::string::npos);
  EXPECT_EQ(world.line.closes, 1);
  EXPECT_EQ(door.cursor_row, 7);
}

TEST_F(SessionEnd, FarewellWithoutAnsiIsIndentedByBlanks) {
  door.ansi_mode = false;
  door.door_name = "TWELVE CHARS";
  door.bbs_name = "Twelve Chars";
  EndWith("Y");
  EXPECT_NE(world.line.sent.find("\r\n" + std::string(24, ' ') + "Thank you for using TWELVE CHARS\r\n"),
            std::string::npos);
  // 80 - 39 = 41: an exact half goes to the even neighbour, 20 blanks.
  EXPECT_NE(world.line.sent.find("\r\n" + std::string(20, ' ') + "Please wait while Twelve Chars reloads."),
            std::string::npos);
}

// The whole line is 90 wide, and (80 - 90) / 2 would be a negative indent. With the name cut for
// the sum one blank is left, and the name itself is still sent in full.
TEST_F(SessionEnd, ALongDoorNameIsCutForTheIndentOnly) {
  door.ansi_mode = false;
  door.door_name = std::string(70, 'N');
  EndWith("Y");
  EXPECT_NE(world.line.sent.find("\r\n Thank you for using " + std::string(70, 'N')), std::string::npos);
}

TEST_F(SessionEnd, AnyOtherFlagEndsWithoutFarewell) {
  for (const char* flag : {"N", "", "x"}) {
    ResetSessionEnd();
    // The ending before this one closed the line, so it is opened again and the bytes of the last
    // pass are dropped.
    world.line.Open({});
    world.line.sent.clear();
    EndWith(flag);
    EXPECT_EQ(world.line.sent.find("Thank"), std::string::npos) << flag;
  }
}

TEST_F(SessionEnd, ALocalTestSessionOnlySaysReturningYouToDos) {
  door.command_line = "DOOR.CFG LOCAL";
  door.local_mode = 1;
  door.drop_file_kind = 0;
  world.line.Close();
  // The message goes on the row after the cursor's, so row 5 here puts it on row 6.
  platform::console().PutCursor(5, 1);
  EndWith("Y");
  EXPECT_EQ(fake::ScreenRow(6).substr(0, 20), "Returning you to DOS");
  EXPECT_EQ(world.line.sent, "");
}

TEST_F(SessionEnd, AKindWithoutAWriterShowsTheWriteError) {
  door.drop_file_kind = 0;
  int64_t start = world.Now();
  EndWith("N");
  EXPECT_EQ(fake::ScreenRow(20).substr(19, 27), "Error writing System File!!");
  // The bound fits four seconds counted as 72 ticks, about 3955 ms, less up to one tick when the
  // wait starts in the middle of one.
  EXPECT_GE(world.Now() - start, 3900);
}

TEST_F(SessionEnd, CarrierLostShowsItselfAndEndsWithoutFarewell) {
  try {
    CarrierLost();
  } catch (const platform::ProgramEnd&) {
  }
  const std::string shown = "Carrier lost ... Loading   The Board  ";
  // Screen columns count from 1 and the string from 0, so index 19 is column 20.
  EXPECT_EQ(fake::ScreenRow(10).substr(19, shown.size()), shown);
  EXPECT_EQ(world.line.sent.find("Thank"), std::string::npos);
}

TEST_F(SessionEnd, WithTheDisplayOffCarrierLossShowsNothing) {
  door.local_display = false;
  EXPECT_THROW(CarrierLost(), platform::ProgramEnd);
  EXPECT_EQ(fake::ScreenRow(10), std::string(80, ' '));
}

TEST_F(SessionEnd, AHangUpDuringTheFarewellEndsThroughCarrierLost) {
  // The line drops the moment the first farewell line passes, which puts the loss between the two
  // lines: "Thank" is sent and "Please wait" must not be.
  world.line.on_send = [this](std::string_view bytes) {
    if (bytes.find("Thank") != std::string_view::npos) world.line.HangUpAt(world.Now());
  };
  EndWith("Y");
  EXPECT_EQ(world.line.sent.find("Please wait"), std::string::npos);
  EXPECT_NE(fake::ScreenRow(10).find("Carrier lost ..."), std::string::npos);
}

// A carrier lost during the farewell ends the session from inside it, and
// the drop file still goes back exactly once: whatever else tries to write
// it back afterwards finds it done.
TEST_F(SessionEnd, TheDropFileGoesBackOnceWhenTheCarrierDropsInTheFarewell) {
  door.drop_file_path = dir.Write("DOOR.SYS", fixtures::DoorSys({}));
  ReadDoorSys();
  // Emptied after reading, the file can only get its first line back from the write-back. Writing
  // it this way still leaves it the file that was read, so the writer accepts it.
  dir.Write("DOOR.SYS", "");
  door.minutes_left = 60;
  world.line.on_send = [this](std::string_view bytes) {
    if (bytes.find("Thank") != std::string_view::npos) world.line.HangUpAt(world.Now());
  };
  EXPECT_EQ(EndWith("Y"), 0);
  EXPECT_NE(fake::ScreenRow(10).find("Carrier lost ..."), std::string::npos);
  EXPECT_EQ(dir.Read("DOOR.SYS").substr(0, 7), "COM1:\r\n");
  // With the file gone, a second write would either create it again or fail because it was
  // removed; a call that does nothing is the only one that passes.
  ASSERT_EQ(unlink(door.drop_file_path.c_str()), 0);
  WriteBackDropFile();
  EXPECT_FALSE(platform::FileExists(door.drop_file_path));
}

TEST_F(SessionEnd, NoticesAreActedOnAtStepBoundaries) {
  // The hangup is only noted here; the session does not end until ActOnNotices looks at the
  // notice.
  platform::SimulateHangup();
  EXPECT_THROW(ActOnNotices(), platform::ProgramEnd);
  EXPECT_NE(fake::ScreenRow(10).find("Carrier lost ..."), std::string::npos);
}

TEST_F(SessionEnd, TerminateEndsTheSessionWithoutFarewell) {
  platform::SimulateTerminate();
  EXPECT_THROW(ActOnNotices(), platform::ProgramEnd);
  EXPECT_EQ(world.line.closes, 1);
  EXPECT_EQ(world.line.sent.find("Thank"), std::string::npos);
}

// The same fixture under a second name, so the trap's tests are listed and run as a group of their
// own.
class ErrorTrap : public SessionEnd {};

// The fields, the file or handle, then what the failure was in words.
TEST_F(ErrorTrap, LogLineFormat) {
  // Numbers are laid out with a place for the sign before them and a blank after, so 53 gives " 53
  // " and -3 gives "-3 ". An empty subject or reason leaves no separator behind. The escape
  // character becomes "?" in both, so text taken from a file cannot steer the terminal on which
  // the log is read.
  const struct {
    int16_t code, site;
    const char *subject, *reason, *line;
  } cases[] = {
      {53, 10, "", "", "Hingework: ERROR #  53  in Line 10  ON 12-20-2026 AT 10:00:00 - File not found"},
      {62, -3, "", "", "Hingework: ERROR #  62  in Line-3  ON 12-20-2026 AT 10:00:00 - Input Past End"},
      {53, 10, "door.cfg", "",
       "Hingework: ERROR #  53  in Line 10  ON 12-20-2026 AT 10:00:00 door.cfg - File not found"},
      {62, 10, "door.cfg", "needs 4 lines, has 2",
       "Hingework: ERROR #  62  in Line 10  ON 12-20-2026 AT 10:00:00 door.cfg - Input Past End: needs 4 lines, has 2"},
      {99, 4444, "x", "", "Hingework: ERROR #  99  in Line 4444  ON 12-20-2026 AT 10:00:00 x - Undefined error"},
      {52, 21, "handle \x1b[2J7", "DOOR32.SYS names handle \x1b]0;7",
       "Hingework: ERROR #  52  in Line 21  ON 12-20-2026 AT 10:00:00 handle ?[2J7 - Bad File Number: DOOR32.SYS "
       "names handle ?]0;7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorLogLine(c.code, c.site, "12-20-2026", "10:00:00", c.subject, c.reason), c.line);
  }
}

TEST_F(ErrorTrap, ReportShowsTheMessageAndAppendsOneLinePerFailure) {
  world.clock.SetDate(2026, 12, 20);
  EXPECT_THROW(ReportError(53, 10), platform::ProgramEnd);
  EXPECT_EQ(fake::ScreenRow(20).substr(19, 31), "File not found  Aborting.......");
  // 0x8C is the blink bit with bright red, 12, on black.
  EXPECT_EQ(platform::CellAttr(platform::console().Cell(20, 20)), 0x8C);
  EXPECT_NE(fake::ScreenRow(9).find('#'), std::string::npos);  // the banner
  EXPECT_EQ(world.line.sent, "");                              // the caller sees nothing

  EXPECT_THROW(ReportError(99, 4444), platform::ProgramEnd);
  // The log is added to, not started again, and the second time is later because the first
  // report's wait has passed on the simulated clock.
  EXPECT_EQ(dir.Read("HINGWK.ERR"),
            "Hingework: ERROR #  53  in Line 10  ON 12-20-2026 AT 10:00:01 - File not found\r\n"
            "Hingework: ERROR #  99  in Line 4444  ON 12-20-2026 AT 10:00:03 - Undefined error\r\n");
}

TEST_F(ErrorTrap, UnknownCodesAreUndefinedButLoggedAsThemselves) {
  for (int code : {8, 12, 99}) {
    EXPECT_THROW(ReportError(static_cast<int16_t>(code), 0), platform::ProgramEnd);
    EXPECT_EQ(fake::ScreenRow(20).substr(19, 15), "Undefined error") << code;
  }
  std::string log = dir.Read("HINGWK.ERR");
  EXPECT_NE(log.find("ERROR #  8  in"), std::string::npos);
  EXPECT_NE(log.find("ERROR #  12  in"), std::string::npos);
  EXPECT_NE(log.find("ERROR #  99  in"), std::string::npos);
}

// A drop file replaced or removed since it was read (the BBS has put the
// next caller's in place, or is done with it) is not written back: the
// session ends with the run-time status and one line on standard error and
// one in the log, both naming the file.
TEST_F(ErrorTrap, ADropFileNoLongerTheOneReadIsNotWrittenBack) {
  const std::string next = fixtures::DoorSys({{10, "NEXT CALLER"}});
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "removed" : "replaced");
    ResetSessionEnd();
    world.process.diagnostics.clear();
    // The checks below want this pass's line to be the first and only one in the log.
    std::remove((dir.path() + "/HINGWK.ERR").c_str());
    door.drop_file_path = dir.Write("DOOR.SYS", fixtures::DoorSys({}));
    ReadDoorSys();
    dir.Write("next", next);
    if (removed) {
      ASSERT_EQ(unlink(door.drop_file_path.c_str()), 0);
    } else {
      // A rename puts a different file under the same path, which is what counts as replaced;
      // writing over the old one would not.
      ASSERT_EQ(rename((dir.path() + "/next").c_str(), door.drop_file_path.c_str()), 0);
    }
    EXPECT_EQ(RunUnderErrorTrap([] { EndSession("N"); }), exit_status::kRunTime);
    // A removed file must stay removed. This check is needed beside the next one, where a missing
    // file and an empty one both read as "".
    EXPECT_EQ(platform::FileExists(door.drop_file_path), !removed);
    EXPECT_EQ(dir.Read("DOOR.SYS"), removed ? "" : next);
    const std::string why = std::string(removed ? "removed" : "replaced") + " since it was read";
    ASSERT_EQ(world.process.diagnostics.size(), 1u);
    EXPECT_EQ(world.process.diagnostics[0],
              "ZENTHARO: error: Path/File access error: " + why + " (in Line 9919): " + door.drop_file_path);
    const std::string log = dir.Read("HINGWK.ERR");
    // Found at 0 means the log starts with this line, so nothing was logged before it.
    EXPECT_EQ(log.find("Hingework: ERROR #  75  in Line 9919  ON "), 0u) << log;
    EXPECT_TRUE(log.ends_with(" " + door.drop_file_path + " - Path/File access error: " + why + "\r\n")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  }
}

// An error log that is a link another user made is not followed: the
// failure is said on standard error only, and so is where the log was
// refused.
TEST_F(ErrorTrap, ALogLinkAnotherUserOwnsGetsNoLine) {
  if (geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
  const std::string victim = dir.Write("private/passwd", "root:x:0:0\n");
  const std::string log = dir.path() + "/HINGWK.ERR";
  ASSERT_EQ(symlink(victim.c_str(), log.c_str()), 0);
  // lchown changes the owner of the link itself; chown would follow it, change the target and
  // leave the link owned by root.
  ASSERT_EQ(lchown(log.c_str(), 65534, 65534), 0);
  // The log being refused does not change the exit status, which is still that of the failure
  // itself.
  EXPECT_EQ(RunUnderErrorTrap([] { platform::Fail(57, "/bbs/node1/DOOR.SYS"); }), exit_status::kRunTime);
  EXPECT_EQ(dir.Read("private/passwd"), "root:x:0:0\n");
  // The order matters: first the failure that ended the door, then the word that the log could not
  // take it.
  ASSERT_EQ(world.process.diagnostics.size(), 2u);
  EXPECT_NE(world.process.diagnostics[0].find("/bbs/node1/DOOR.SYS"), std::string::npos);
  EXPECT_EQ(world.process.diagnostics[1],
            "ZENTHARO: the error log " + log + " cannot be written: Path/File access error: a link another user owns");
}

TEST_F(ErrorTrap, AKeyEndsTheWaitEarly) {
  world.keyboard.Press(world.In(200), " ");
  int64_t start = world.Now();
  EXPECT_THROW(ReportError(57, 0), platform::ProgramEnd);
  // Exact equality shows that the wait ends with the key and that nothing after it waits again.
  EXPECT_EQ(world.Now() - start, 200);
}

// The trap reports a failure and ends with the status of its kind, which
// the site tells; the line on standard error says what failed and where.
TEST_F(ErrorTrap, TheTrapReportsAFailureAndEndsWithTheStatusOfItsKind) {
  // The code is 62 in each case, so only the site can decide the status: 10 gives configuration,
  // 13 and 30 the drop file, 9918 and 9919 run time.
  struct Case {
    int16_t site;
    int status;
  } cases[] = {{9918, exit_status::kRunTime},
               {10, exit_status::kConfiguration},
               {30, exit_status::kDropFile},
               {13, exit_status::kDropFile},
               {9919, exit_status::kRunTime}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site);
    world.process.diagnostics.clear();
    const int16_t site = c.site;
    int code = RunUnderErrorTrap([site] {
      // Fail is given only a code and a subject; the site comes from the guard, which must
      // therefore still be in scope when Fail is called.
      platform::ErrorSite guard(site);
      platform::Fail(62, "/bbs/node1/DOOR.SYS");
    });
    EXPECT_EQ(code, c.status);
    // The log keeps the lines of earlier passes, so the search includes the site to find this
    // one's.
    EXPECT_NE(dir.Read("HINGWK.ERR").find("ERROR #  62  in Line " + std::to_string(c.site) + " "), std::string::npos);
    ASSERT_EQ(world.process.diagnostics.size(), 1u);
    EXPECT_NE(world.process.diagnostics[0].find("Input Past End"), std::string::npos);
    EXPECT_NE(world.process.diagnostics[0].find("/bbs/node1/DOOR.SYS"), std::string::npos);
  }
  // A ProgramEnd is an ordinary ending: the trap hands its status on and does not treat it as a
  // stray exception.
  EXPECT_EQ(RunUnderErrorTrap([] { throw platform::ProgramEnd{0}; }), 0);
}

// An exception out of the door's own code is a run-time failure as the
// sysop sees it, and the caller's figures read at the start go back.
TEST_F(ErrorTrap, AnExceptionOutOfTheDoorsCodeIsReportedAndTheDropFileGoesBack) {
  struct Case {
    const char* what;
    std::function<void()> flow;
    int16_t code;
    const char* message;
    const char* text;
  };
  // The type of the exception picks the code: out of range, as 99999999999 is for an int, gives 6,
  // no memory gives 7, and the others here give 5. The text comes from what(), cut at the first
  // line end so that a failure stays one line in the log. An int has no what(), so a fixed phrase
  // stands in. The texts for stoi and bad_alloc are those of libstdc++.
  const Case cases[] = {
      {"a door's own", [] { throw std::runtime_error("the wall is full"); }, 5, "Illegal Function Call",
       "the wall is full"},
      {"std::stoi on letters", [] { (void)std::stoi("abc"); }, 5, "Illegal Function Call", "stoi"},
      {"std::stoi past an int", [] { (void)std::stoi("99999999999"); }, 6, "Overflow", "stoi"},
      {"no memory", [] { throw std::bad_alloc(); }, 7, "Out of Memory", "std::bad_alloc"},
      {"of no standard type", [] { throw 42; }, 5, "Illegal Function Call", "of no standard type"},
      {"on two lines", [] { throw std::runtime_error("first\nsecond"); }, 5, "Illegal Function Call", "first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSessionEnd();
    world.line.Open({});
    world.process.diagnostics.clear();
    dir.Write("HINGWK.ERR", "");
    door.drop_file_path = dir.Write("DOOR.SYS", fixtures::DoorSys({}));
    ReadDoorSys();
    // This records that the reading was completed. The next test sets a drop file kind without
    // coming this far, and there the trap must write nothing.
    NoteDropFileRead();
    // Emptied so that the "COM1:" line looked for below can only come from the write-back.
    dir.Write("DOOR.SYS", "");

    EXPECT_EQ(RunUnderErrorTrap(c.flow), exit_status::kRunTime);
    // The 17 is the length of "  Aborting.......", which follows the message on the same row.
    EXPECT_EQ(fake::ScreenRow(20).substr(19, std::string(c.message).size() + 17),
              std::string(c.message) + "  Aborting.......");
    const std::string log = dir.Read("HINGWK.ERR");
    // No ErrorSite is in force around the door's own code, so the site is 0, and that still ends
    // with the run-time status.
    EXPECT_EQ(log.find("Hingework: ERROR #  " + std::to_string(c.code) + "  in Line 0  ON "), 0u) << log;
    EXPECT_NE(log.find(" exception: " + std::string(c.text) + " - " + c.message + "\r\n"), std::string::npos) << log;
    ASSERT_EQ(world.process.diagnostics.size(), 1u);
    EXPECT_EQ(world.process.diagnostics[0],
              "ZENTHARO: error: " + std::string(c.message) + " (in Line 0): exception: " + c.text);
    EXPECT_EQ(dir.Read("DOOR.SYS").substr(0, 7), "COM1:\r\n") << "written back";
    EXPECT_EQ(world.line.sent.find("Thank"), std::string::npos);
    EXPECT_FALSE(world.line.IsOpen());
  }
}

// A kind alone is not enough for a write-back: door does not hold this caller's figures yet, and
// writing would replace the BBS's file with values that never came from it.
TEST_F(ErrorTrap, AnExceptionBeforeTheDropFileIsReadWritesNothing) {
  const std::string unread = fixtures::DoorSys({{10, "NOT READ"}});
  door.drop_file_path = dir.Write("DOOR.SYS", unread);
  door.drop_file_kind = kind::kDoorSys;  // the reader has begun, and failed part of the way
  EXPECT_EQ(RunUnderErrorTrap([] { throw std::bad_alloc(); }), exit_status::kRunTime);
  EXPECT_EQ(dir.Read("DOOR.SYS"), unread);
  EXPECT_NE(dir.Read("HINGWK.ERR").find("ERROR #  7 "), std::string::npos);
}

// --log names the error log in place of HINGWK.ERR in the working directory.
TEST_F(ErrorTrap, TheLogGoesWhereTheLogOptionSays) {
  CommandLine options;
  options.log = dir.path() + "/logs/zentharo.log";
  // Writing any file below logs makes the directory, so the log has somewhere to go.
  dir.Write("logs/.keep", "");
  SetOptions(options);
  RunUnderErrorTrap([] { platform::Fail(53, "/bbs/screens/1"); });
  // The options are not part of this fixture, so they are put back to their defaults; otherwise
  // later tests would go on logging to this path.
  SetOptions({});
  EXPECT_NE(dir.Read("logs/zentharo.log").find("ERROR #  53 "), std::string::npos);
  EXPECT_FALSE(platform::FileExists(dir.path() + "/HINGWK.ERR"));
}

}  // namespace
