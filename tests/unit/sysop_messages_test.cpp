// What a sysop reads of a set-up that fails, in all three places: the line
// on standard error, --check's output and the error log. Each case shows the
// path as the sysop wrote it (and where it was found, when under another
// case) and the real reason, and the log line ends with it in words.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "framework/ending/error_trap.h"
#include "framework/ending/failure_messages.h"
#include "framework/session/set_up_check.h"
#include "framework/session/startup.h"
#include "framework/state/door_state.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/linux/linux_platform.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

// Expected texts and arguments are written with {D} because the directory's name is known only
// once a run has made it. Each search resumes past the text just put in, so a directory name that
// itself held {D} would not be expanded again and the loop is sure to end.
std::string Replaced(std::string text, const std::string& dir) {
  for (size_t at = text.find("{D}"); at != std::string::npos; at = text.find("{D}", at + dir.size())) {
    text.replace(at, 3, dir);
  }
  return text;
}

// The log line without its date and time, which the clock sets.
std::string WithoutTime(const std::string& line) {
  // Both marks must be there, or the line comes back whole and the comparison that follows shows
  // what was really logged.
  const size_t on = line.find("  ON ");
  const size_t at = line.find(" AT ");
  if (on == std::string::npos || at == std::string::npos) return line;
  return line.substr(0, on) + " ..." + line.substr(at + 12);
}

// Four lines are the fewest a configuration file may have, as the two-line case below shows. The
// drop file's path is the first, and the only one these cases vary.
std::string Config(const std::string& drop_file) { return drop_file + "\r\nThe Board\r\nSam\r\nSysop\r\n"; }

// The handle is the second line of the drop file, the line number the expected messages quote. The
// rest is fixed and well formed, so that only the handle can be at fault.
std::string Door32(const std::string& handle) {
  return "2\r\n" + handle + "\r\n38400\r\nBBS\r\n1\r\nJane Roe\r\nJR\r\n20\r\n30\r\n1\r\n9\r\n";
}

// What one run left behind, copied out because the world and the directory object end with
// RunDoor. The directory's path is kept so that the caller can fill in {D} in the texts it
// expects.
struct Seen {
  std::string dir;
  int status = -1;
  std::string stderr_text;  // the lines on standard error, joined by newlines
  std::vector<std::string> check;
  std::string log;  // its one line, without date and time
};

// Every call builds its own world and directory, so a plain run and a --check run of the same case
// cannot see each other's log or output. The files are laid down before the door runs, and
// everything is gathered before the world goes.
Seen RunDoor(const std::function<void(fake::TempDir&)>& set_up, const std::vector<std::string>& arguments, bool check) {
  fake::World world;
  fake::TempDir dir;
  world.clock.SetTime(10, 0, 0);
  // An ASSERT that fails inside set_up leaves only that function, not this one: the door still
  // runs, and the expectations after it may fail as a consequence. Read the first failure first.
  set_up(dir);
  // The screens a session needs, so that --check's status is the failure's.
  dir.Write("MENU", "menu");
  dir.Write("82", "bye");
  Seen seen;
  seen.dir = dir.path();
  for (const std::string& argument : arguments) world.process.arguments.push_back(Replaced(argument, dir.path()));
  // Added last, so that the first word stays the one the case gave; the case with /fd in first
  // place depends on that.
  if (check) world.process.arguments.push_back("--check");
  // The trap hands back the exit status as a value instead of ending the process, which lets one
  // test run many failing set-ups in turn.
  seen.status = RunUnderErrorTrap([check] { check ? CheckSetUp() : DoorStartup(); });
  for (const std::string& line : world.process.diagnostics) {
    // Past the door's name: "door" or the door's own.
    seen.stderr_text += (seen.stderr_text.empty() ? "" : "\n") + line.substr(line.find(": ") + 2);
  }
  seen.check = world.process.said;
  // With no log file the field stays empty, which is what the --check runs are expected to show.
  if (platform::FileExists(dir.path() + "/HINGWK.ERR")) {
    const std::string log = dir.Read("HINGWK.ERR");
    // The first line end must also be the last two characters of the file. A second entry would
    // put the first line end earlier and fail here, though the first line is still taken for the
    // comparison below.
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line: " << log;
    seen.log = WithoutTime(log.substr(0, log.find("\r\n")));
  }
  return seen;
}

// Compares whole lines, not parts of them: a line with anything before or after the expected words
// does not count.
bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each row is one broken set-up, run twice: as a session, whose error line and log line must match
// exactly, and under --check, whose output must contain the listed lines while standard error and
// the log stay empty.
TEST(SysopMessages, EachFailureInTheSysopsCaseAndWithItsRealReason) {
  using Dir = fake::TempDir;
  const struct Case {
    const char* what;
    std::function<void(Dir&)> set_up;
    std::vector<std::string> arguments;
    int status;
    // Without the "door: " in front, which RunDoor has already cut off.
    std::string stderr_text;  // as the session says it
    std::string log;          // the session's log line, without date and time
    // Given apart from the session's status because the two can differ: in the last row the
    // session ends with the line's status and --check with the ordinary one.
    int check_status;
    std::vector<std::string> check;  // lines --check prints among others
  } cases[] = {
      {"a missing configuration file, in the sysop's case",
       [](Dir&) {},
       {"{D}/NoSuch.cfg", "/FD"},
       exit_status::kConfiguration,
       "configuration: File not found: {D}/NoSuch.cfg",
       "Hingework: ERROR #  53  in Line 10 ... {D}/NoSuch.cfg - File not found",
       exit_status::kConfiguration,
       {"configuration file: {D}/NoSuch.cfg (not there)", "problem: configuration: File not found: {D}/NoSuch.cfg"}},
      {"a drop file found under another case, empty",
       [](Dir& dir) {
         // The configuration names Door.Sys while the disk has door.sys, and the argument's case
         // is off as well, so both lookups have to fall back on another case. The messages keep
         // the written path and add only the found file's last name.
         dir.Write("door.cfg", Config(dir.path() + "/node1/Door.Sys"));
         dir.Write("node1/door.sys", "");
       },
       {"{D}/Door.CFG", "/FD"},
       exit_status::kDropFile,
       "drop file: Input Past End: the file is empty: {D}/node1/Door.Sys (found as door.sys)",
       "Hingework: ERROR #  62  in Line 30 ... {D}/node1/Door.Sys (found as door.sys) - Input Past End: the file is "
       "empty",
       exit_status::kDropFile,
       {"configuration file: {D}/Door.CFG (found as door.cfg)", "drop file: {D}/node1/Door.Sys (found as door.sys)",
        "problem: drop file: Input Past End: the file is empty: {D}/node1/Door.Sys (found as door.sys)"}},
      {"the configuration file a FIFO",
       [](Dir& dir) { ASSERT_EQ(mkfifo((dir.path() + "/fifo.cfg").c_str(), 0600), 0); },
       {"{D}/fifo.cfg", "/FD"},
       exit_status::kConfiguration,
       "configuration: Path/File access error: a FIFO, not a regular file: {D}/fifo.cfg",
       "Hingework: ERROR #  75  in Line 10 ... {D}/fifo.cfg - Path/File access error: a FIFO, not a regular file",
       exit_status::kConfiguration,
       {"configuration file: {D}/fifo.cfg",
        "problem: configuration: Path/File access error: a FIFO, not a regular file: {D}/fifo.cfg"}},
      {"the drop file a directory",
       [](Dir& dir) {
         dir.Write("door.cfg", Config(dir.path() + "/DOOR.SYS"));
         // Writing a file beneath DOOR.SYS is what makes DOOR.SYS a directory.
         dir.Write("DOOR.SYS/.keep", "");
       },
       {"{D}/door.cfg", "/FD"},
       exit_status::kDropFile,
       "drop file: Path/File access error: a directory, not a regular file: {D}/DOOR.SYS",
       "Hingework: ERROR #  75  in Line 30 ... {D}/DOOR.SYS - Path/File access error: a directory, not a regular "
       "file",
       exit_status::kDropFile,
       {"drop file: {D}/DOOR.SYS",
        "problem: drop file: Path/File access error: a directory, not a regular file: {D}/DOOR.SYS"}},
      {"the drop file a device",
       [](Dir& dir) {
         dir.Write("door.cfg", Config(dir.path() + "/DOOR.SYS"));
         // A link to /dev/null gives a device without the privileges that making a device node
         // takes. The message judges what the link leads to, but names the link's own path.
         ASSERT_EQ(symlink("/dev/null", (dir.path() + "/DOOR.SYS").c_str()), 0);
       },
       {"{D}/door.cfg", "/FD"},
       exit_status::kDropFile,
       "drop file: Path/File access error: a device, not a regular file: {D}/DOOR.SYS",
       "Hingework: ERROR #  75  in Line 30 ... {D}/DOOR.SYS - Path/File access error: a device, not a regular file",
       exit_status::kDropFile,
       {"problem: drop file: Path/File access error: a device, not a regular file: {D}/DOOR.SYS"}},
      {"the configuration file a loop of links",
       [](Dir& dir) {
         ASSERT_EQ(symlink("b.cfg", (dir.path() + "/a.cfg").c_str()), 0);
         // Each link names the other, so following either one has no end and the system gives up
         // with ELOOP, the source of code 76.
         ASSERT_EQ(symlink("a.cfg", (dir.path() + "/b.cfg").c_str()), 0);
       },
       {"{D}/a.cfg", "/FD"},
       exit_status::kConfiguration,
       "configuration: Path not found: a loop of symbolic links: {D}/a.cfg",
       "Hingework: ERROR #  76  in Line 10 ... {D}/a.cfg - Path not found: a loop of symbolic links",
       exit_status::kConfiguration,
       {"configuration file: {D}/a.cfg",
        "problem: configuration: Path not found: a loop of symbolic links: {D}/a.cfg"}},
      {"an oversized configuration file",
       [](Dir& dir) { dir.Write("big.cfg", std::string((1 << 20) + 1, 'x')); },
       {"{D}/big.cfg", "/FD"},
       exit_status::kConfiguration,
       "configuration: Out of String Space: over 1 MiB, more than a text file holds: {D}/big.cfg",
       "Hingework: ERROR #  14  in Line 10 ... {D}/big.cfg - Out of String Space: over 1 MiB, more than a text file "
       "holds",
       exit_status::kConfiguration,
       {"problem: configuration: Out of String Space: over 1 MiB, more than a text file holds: {D}/big.cfg"}},
      {"a configuration file of two lines",
       [](Dir& dir) { dir.Write("short.cfg", "DOOR.SYS\r\nThe Board\r\n"); },
       {"{D}/Short.cfg", "/FD"},
       exit_status::kConfiguration,
       "configuration: Input Past End: needs 4 lines, has 2: {D}/Short.cfg (found as short.cfg)",
       "Hingework: ERROR #  62  in Line 10 ... {D}/Short.cfg (found as short.cfg) - Input Past End: needs 4 lines, "
       "has 2",
       exit_status::kConfiguration,
       {"configuration file: {D}/Short.cfg (found as short.cfg)",
        "problem: configuration: Input Past End: needs 4 lines, has 2: {D}/Short.cfg (found as short.cfg)"}},
      {"/FD where the configuration file goes",
       [](Dir& dir) { dir.Write("door.cfg", Config(dir.path() + "/DOOR.SYS")); },
       {"/fd", "{D}/door.cfg"},
       exit_status::kConfiguration,
       "configuration: File not found: the first word, /fd, is where the configuration file goes; /FD goes after it",
       "Hingework: ERROR #  53  in Line 10 ... /fd - File not found: the first word, /fd, is where the configuration "
       "file goes; /FD goes after it",
       exit_status::kConfiguration,
       {"configuration file: /fd (not there)",
        "problem: configuration: File not found: the first word, /fd, is where the configuration file goes; /FD goes "
        "after it"}},
      {"a DOOR32.SYS handle that is not a number",
       [](Dir& dir) {
         dir.Write("door.cfg", Config(dir.path() + "/door32.sys"));
         // Text that is no number can be judged without the caller's line, so --check reports this
         // as a problem and ends with the same status as the session.
         dir.Write("door32.sys", Door32("abc"));
       },
       {"{D}/door.cfg"},
       exit_status::kLine,
       "line: DOOR32.SYS line 2, the handle of the caller's line, is \"abc\", not a number: {D}/door32.sys",
       "Hingework: ERROR #  52  in Line 21 ... {D}/door32.sys - Bad File Number: DOOR32.SYS line 2, the handle of "
       "the caller's line, is \"abc\", not a number",
       exit_status::kLine,
       {"problem: line: DOOR32.SYS line 2, the handle of the caller's line, is \"abc\", not a number"}},
      {"a DOOR32.SYS handle that is not open",
       [](Dir& dir) {
         dir.Write("door.cfg", Config(dir.path() + "/door32.sys"));
         // A well-formed number, so the fault is only that nothing is open under it in this
         // process. The session cannot go on and ends with the line's status; --check, which the
         // BBS does not start, prints a note and ends with the ordinary status.
         dir.Write("door32.sys", Door32("7"));
       },
       {"{D}/door.cfg"},
       exit_status::kLine,
       "line: DOOR32.SYS names handle 7, which is not open",
       "Hingework: ERROR #  52  in Line 21 ... handle 7 - Bad File Number: DOOR32.SYS names handle 7, which is not "
       "open",
       exit_status::kOrdinary,
       {"note: DOOR32.SYS names handle 7, which is not open here; the BBS hands the caller over, so this is known "
        "when it starts the door"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen session = RunDoor(c.set_up, c.arguments, false);
    EXPECT_EQ(session.status, c.status);
    // The placeholder is filled from this run's own directory; the --check run below has another,
    // so the two must not be mixed.
    EXPECT_EQ(session.stderr_text, Replaced(c.stderr_text, session.dir));
    EXPECT_EQ(session.log, Replaced(c.log, session.dir));
    const Seen checked = RunDoor(c.set_up, c.arguments, true);
    EXPECT_EQ(checked.status, c.check_status);
    for (const std::string& line : c.check) {
      EXPECT_TRUE(Holds(checked.check, Replaced(line, checked.dir)))
          << Replaced(line, checked.dir) << " not in " << testing::PrintToString(checked.check);
    }
    // Under --check a failure is told in its own output alone: nothing goes to standard error, and
    // no log entry is left for a session that did not take place.
    EXPECT_EQ(checked.stderr_text, "");
    EXPECT_EQ(checked.log, "");
  }
}

// ENiGMA½ and others hand the door the caller's pty on descriptor 2 as well:
// there the caller gets one sentence, through the line's filters, and the
// log the whole line; elsewhere standard error keeps the whole line.
TEST(SysopMessages, StandardErrorThatIsTheCallersLineGetsOneSentence) {
  const std::string sentence = std::string(kCouldNotStart) + "\r\n";
  const struct {
    const char* what;
    bool stderr_is_the_line;
    std::vector<std::string> options;
    // Empty means that no diagnostic line at all is expected, not one empty line.
    std::string diagnostics;
    std::string bytes;
  } cases[] = {
      {"the caller's pty", true, {}, "", sentence},
      {"the caller's pty, telnet and UTF-8", true, {"--telnet", "--charset", "utf8"}, "", sentence},
      {"a file of the BBS's", false, {}, "door: configuration: File not found: {D}/nosuch.cfg", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::World world;
    fake::TempDir dir;
    // Pairs of descriptors that lead to the same place: here 0, 1 and 2 are all the caller's pty.
    // In the last row the list stays empty, so standard error counts as somewhere else.
    if (c.stderr_is_the_line) world.process.same_descriptors = {{0, 1}, {0, 2}, {1, 2}};
    world.process.arguments = {dir.path() + "/nosuch.cfg", "/FD"};
    world.process.arguments.insert(world.process.arguments.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(RunUnderErrorTrap(DoorStartup), exit_status::kConfiguration);
    // Both sides are compared as printed text.
    EXPECT_EQ(testing::PrintToString(world.process.diagnostics),
              testing::PrintToString(c.diagnostics.empty() ? std::vector<std::string>{}
                                                           : std::vector{Replaced(c.diagnostics, dir.path())}));
    EXPECT_EQ(world.process.standard_error, c.bytes);
    // The log holds the full path and reason in every row, whichever way standard error was
    // treated.
    EXPECT_TRUE(dir.Read("HINGWK.ERR").ends_with(dir.path() + "/nosuch.cfg - File not found\r\n"));
  }

  // Once the door draws on the line, the caller's screen is the door's:
  // nothing more there, the log all the same.
  fake::World world;
  fake::TempDir dir;
  world.process.same_descriptors = {{0, 1}, {0, 2}, {1, 2}};
  // This and the opened line put the door past its start, where the loop above never got. The
  // failure is then raised directly, without DoorStartup, and ends with the run-time status
  // instead of the configuration one.
  door.use_fossil = 1;
  world.line.Open({});
  EXPECT_EQ(RunUnderErrorTrap([] { platform::Fail(platform::code::kDeviceIoError, "/bbs/node1/DOOR.SYS"); }),
            exit_status::kRunTime);
  EXPECT_TRUE(world.process.diagnostics.empty());
  EXPECT_EQ(world.process.standard_error, "");
  // The path is only text handed to Fail; no such file is needed for it to appear in the log.
  EXPECT_NE(dir.Read("HINGWK.ERR").find("/bbs/node1/DOOR.SYS - Device I/O Error"), std::string::npos);
}

// The system's refusals in the door's words: the code the log gives, and
// what its message leaves unsaid.
TEST(SysopMessages, WhatTheSystemSaysBecomesACodeAndItsWords) {
  // Several errors may share a code, as EACCES and EROFS share 70; the words after the colon are
  // then what tells them apart. Rows without such words are those where the code's own message
  // already says it all.
  const struct {
    int err;
    int16_t code;
    const char* words;
  } cases[] = {
      {ENOENT, 53, "File not found"},
      {EACCES, 70, "Permission denied"},
      {EROFS, 70, "Permission denied: a read-only file system"},
      {ELOOP, 76, "Path not found: a loop of symbolic links"},
      {ENOTDIR, 76, "Path not found: a part of the path is not a directory"},
      {EISDIR, 75, "Path/File access error: a directory, not a regular file"},
      // A rewrite renames a file into place: across file systems no rename
      // goes, and the disk is not at fault.
      {EXDEV, 75, "Path/File access error: cannot be renamed across file systems"},
      {ENOSPC, 61, "Disk Full"},
      {EFBIG, 61, "Disk Full: over the file-size limit"},
      {EIO, 57, "Device I/O Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(platform::CodeFromErrno(c.err), c.code);
    // The words are put together from two parts: for EROFS, code 70 gives "Permission denied" and
    // the reason adds "a read-only file system". The code is checked on its own above, so a
    // failure shows which part went wrong.
    EXPECT_EQ(FailureWords(platform::CodeFromErrno(c.err), platform::ReasonFromErrno(c.err)), c.words);
  }
}

// An unknown TERM ends a local test session with a status the door
// documents: the line's, for a local session's terminal is its line.
static_assert(platform::kLocalSessionWithoutTerminal == exit_status::kLine);

}  // namespace
