// Start-up: the command line, the configuration file, the drop-file
// dispatch, the line opened, and the ANSI probe.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/ending/error_trap.h"
#include "framework/ending/session_end.h"
#include "framework/session/startup.h"
#include "framework/state/door_state.h"
#include "framework/sysop/console_session.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

class Startup : public ::testing::Test {
 protected:
  void SetUp() override { world.clock.SetTime(10, 0, 0); }
  // Runs start-up; returns the failure's code and site, or {0, 0}.
  platform::DoorError Start(const std::string& command_tail) {
    world.process.command_tail = command_tail;
    try {
      DoorStartup();
    } catch (const platform::DoorError& failure) {
      return failure;
    }
    return {0, 0};
  }
  bool Ends(const std::string& command_tail) { return EndStatus(command_tail) >= 0; }
  // The exit status start-up ended with, or -1 when it returned.
  int EndStatus(const std::string& command_tail) {
    try {
      Start(command_tail);
    } catch (const platform::ProgramEnd& end) {
      return end.exit_code;
    }
    return -1;
  }
  void Configure(const std::string& drop_file_line) {
    dir.Write("door.cfg", drop_file_line + "\r\nThe Board\r\nSam\r\nSysop\r\n");
  }
  fake::World world;
  fake::TempDir dir;
};

TEST_F(Startup, LocalSessions) {
  for (const char* tail : {"door.cfg local", "LOCAL", "  /no/such/door.cfg LOCAL /FD"}) {
    ResetDoorState();
    platform::DoorError failure = Start(tail);
    EXPECT_EQ(failure.code, 0) << tail;
    EXPECT_EQ(door.drop_file_kind, 0);
    EXPECT_EQ(door.local_mode, 1);
    EXPECT_TRUE(door.local_display);
    EXPECT_TRUE(door.ansi_mode);
    EXPECT_TRUE(door.colour_mode);
    EXPECT_EQ(door.com_port, 1);
    EXPECT_EQ(door.node_number, 1);
    EXPECT_EQ(door.bbs_name, "Local");
    EXPECT_EQ(door.user_name, "SysOp");
    EXPECT_EQ(door.minutes_left_at_start, 999);
    EXPECT_EQ(door.logon_time, "10:00");
    EXPECT_EQ(door.last_call_date, "122026");
    EXPECT_FALSE(world.line.IsOpen());
  }
}

TEST_F(Startup, APathThatHoldsLocalOrFdIsAPath) {
  platform::DoorError failure = Start("/usr/local/bbs/door.cfg");
  EXPECT_EQ(failure.code, 53);
  EXPECT_EQ(failure.site, 10);
  EXPECT_EQ(door.local_mode, 0);
  failure = Start("/srv/fdoors/door.cfg");
  EXPECT_EQ(door.use_fossil, 0);
}

TEST_F(Startup, SwitchesAfterTheConfigurationPath) {
  struct Case {
    std::string tail;
    int use_fossil, irq;
  } cases[] = {
      {"door.cfg /FD", 1, 0},  {"door.cfg /5", 0, 5},     {"door.cfg /FD/5", 1, 0}, {"door.cfg /fd /12", 1, 0},
      {"door.cfg /12", 0, 12}, {"door.cfg /%IRQ%", 0, 7}, {"door.cfg", 0, 0},
  };
  world.process.environment["IRQ"] = "7";
  for (const Case& c : cases) {
    Start(c.tail);  // no configuration file: the switches are read before it
    EXPECT_EQ(door.use_fossil, c.use_fossil) << c.tail;
    EXPECT_EQ(door.com_irq, c.irq) << c.tail;
  }
}

TEST_F(Startup, NoConfigurationFileNamed) {
  EXPECT_EQ(EndStatus(""), exit_status::kConfiguration);
  EXPECT_EQ(fake::ScreenRow(20).substr(19, 41), "No Configuration file has been specified!");
  EXPECT_EQ(dir.Read("HINGWK.ERR").substr(0, 46), "Hingework: ERROR #  53  in Line 10  ON 12-20-2");
  ASSERT_EQ(world.process.diagnostics.size(), 1u);
  EXPECT_NE(world.process.diagnostics[0].find("No Configuration file has been specified!"), std::string::npos);
}

TEST_F(Startup, AMissingConfigurationFileIsLoggedAtSite10WithItsPath) {
  world.process.command_tail = "missing.cfg";
  EXPECT_EQ(RunUnderErrorTrap([] { DoorStartup(); }), exit_status::kConfiguration);
  EXPECT_EQ(fake::ScreenRow(20).substr(19, 14), "File not found");
  const std::string log = dir.Read("HINGWK.ERR");
  EXPECT_EQ(log.substr(0, 46), "Hingework: ERROR #  53  in Line 10  ON 12-20-2");
  // The command line is upper-cased to match the name; it is named as the
  // sysop wrote it.
  EXPECT_TRUE(log.ends_with(" missing.cfg - File not found\r\n")) << log;
  ASSERT_EQ(world.process.diagnostics.size(), 1u);
  EXPECT_EQ(world.process.diagnostics[0], "door: configuration: File not found: missing.cfg");
}

// A FIFO as the configuration file would hold the door in its open for ever,
// past every signal: it is refused unopened, as what it is.
TEST_F(Startup, AConfigurationFileThatIsNotARegularFileIsRefused) {
  ASSERT_EQ(mkfifo((dir.path() + "/fifo.cfg").c_str(), 0600), 0);
  platform::DoorError failure = Start("fifo.cfg /FD");
  EXPECT_EQ(failure.code, 75);
  EXPECT_EQ(failure.site, 10);
  EXPECT_EQ(failure.reason, "a FIFO, not a regular file");
}

// A session on COM n needs the device named: a BBS that hands the caller
// over on standard input and output without /FD must never give the caller
// the sysop's console.
TEST_F(Startup, ComNWithoutADeviceNamedEndsBeforeTheLineOrTheTerminal) {
  dir.Write("DOOR.SYS", fixtures::DoorSys({}));  // COM1:
  Configure(dir.path() + "/DOOR.SYS");
  bool terminal_taken = false;
  platform::SetSysopTerminalChooser([&](int) { terminal_taken = true; });
  EXPECT_EQ(EndStatus("door.cfg"), exit_status::kLine);
  platform::SetSysopTerminalChooser(nullptr);
  EXPECT_FALSE(terminal_taken);
  EXPECT_FALSE(world.line.IsOpen());
  EXPECT_EQ(world.line.sent, "");
  ASSERT_EQ(world.process.diagnostics.size(), 1u);
  EXPECT_NE(world.process.diagnostics[0].find("/FD"), std::string::npos);
  EXPECT_NE(world.process.diagnostics[0].find("HINGEWORK_COM1"), std::string::npos);
  const std::string log = dir.Read("HINGWK.ERR");
  EXPECT_EQ(log.substr(0, 22), "Hingework: ERROR #  68");
  EXPECT_NE(log.find(" HINGEWORK_COM1 - Device unavailable: no device for COM1: start the door with /FD "),
            std::string::npos)
      << log;
  EXPECT_EQ(dir.Read("DOOR.SYS"), fixtures::DoorSys({}));  // nobody was served

  // Named, it is the device opened, and then the terminal is chosen.
  ResetDoorState();
  world.process.environment["HINGEWORK_COM1"] = "/dev/ttyUSB7";
  EXPECT_EQ(Start("door.cfg").code, 0);
  EXPECT_FALSE(world.line.last_settings.fossil);
  EXPECT_EQ(world.line.last_settings.device, "/dev/ttyUSB7");
}

TEST_F(Startup, AShortConfigurationFileIsInputPastEnd) {
  dir.Write("door.cfg", "DOOR.SYS\r\nThe Board\r\n");
  platform::DoorError failure = Start("door.cfg");
  EXPECT_EQ(failure.code, 62);
  EXPECT_EQ(failure.site, 10);
}

TEST_F(Startup, TokensAreReplacedOnceEach) {
  world.process.environment["PCBDRIVE"] = "C:";
  world.process.environment["PCBDIR"] = "\\pcb";
  Configure("  %pcbdrive%%PCBDIR%\\%PCBDIR%PCBOARD.SYS  ");
  EXPECT_TRUE(Ends("door.cfg"));  // the file is not there
  EXPECT_EQ(door.drop_file_path, "C:\\pcb\\%PCBDIR%PCBOARD.SYS");
  EXPECT_EQ(door.bbs_name, "The Board");
  EXPECT_EQ(door.sysop_name, "Sam Sysop");
}

TEST_F(Startup, DispatchByTheEndOfThePath) {
  Configure(dir.path() + "/DOORINFO.TXT");
  EXPECT_EQ(EndStatus("door.cfg"), exit_status::kConfiguration);
  EXPECT_EQ(fake::ScreenRow(2).substr(0, 21), "Configuration error! ");
  EXPECT_EQ(fake::ScreenRow(3).substr(0, 11), "DOOR32.SYS,");
  EXPECT_EQ(fake::ScreenRow(4).substr(0, 11), "DORINFOx.DE");
  const std::string log = dir.Read("HINGWK.ERR");
  EXPECT_TRUE(log.ends_with("/DOORINFO.TXT - Bad file name: the drop file's name matches no format\r\n")) << log;
  ASSERT_EQ(world.process.diagnostics.size(), 1u);
  EXPECT_NE(world.process.diagnostics[0].find("matches no format"), std::string::npos);
  dir.Write("HINGWK.ERR", "");

  // Nodes of 10 and up: DORINFO<digits>.DEF, in any case, is DORINFOx.DEF.
  Configure(dir.path() + "/dorinfo12.def");
  EXPECT_EQ(EndStatus("door.cfg"), exit_status::kDropFile);  // the reader: file missing
  EXPECT_NE(dir.Read("HINGWK.ERR").find("in Line 40 "), std::string::npos);

  Configure(dir.path() + "/DORINFO1.DEF");
  EXPECT_TRUE(Ends("door.cfg"));  // the DORINFOx.DEF reader: file missing
  EXPECT_NE(dir.Read("HINGWK.ERR").find("in Line 40 "), std::string::npos);
}

TEST_F(Startup, ARemoteDoorSysSessionOpensTheInheritedLine) {
  dir.Write("node1/door.sys", fixtures::DoorSys({}));
  Configure(dir.path() + "/NODE1/DOOR.SYS");
  EXPECT_EQ(Start("door.cfg /FD").code, 0);
  EXPECT_EQ(door.drop_file_kind, 3);
  EXPECT_EQ(door.local_mode, 0);
  EXPECT_EQ(door.first_name, "JOHN");
  EXPECT_TRUE(world.line.IsOpen());
  EXPECT_TRUE(world.line.last_settings.fossil);
  EXPECT_EQ(world.line.last_settings.port, 1);
  EXPECT_EQ(door.fossil_status, platform::kDriverPresent);
  EXPECT_EQ(fake::ScreenRow(24).substr(0, 19), "1 (38400E) JOHN DOE");
  world.line.HangUpAt(world.Now());
  world.line.Send("x");
  EXPECT_TRUE(world.line.NoticePending());  // the carrier watch is armed
}

TEST_F(Startup, ADropFileSayingLocalOpensNoLine) {
  dir.Write("DOOR.SYS", fixtures::DoorSys({{1, "COM0:"}}));
  Configure(dir.path() + "/DOOR.SYS");
  EXPECT_EQ(Start("door.cfg /FD").code, 0);
  EXPECT_EQ(door.local_mode, 1);
  EXPECT_FALSE(world.line.IsOpen());
}

// Started by a BBS, a session the drop file makes local shows only on the
// terminal it runs in: on anything else (the BBS's socket, a pipe, a log
// file) nobody would see it, the caller left waiting. The sysop's own test
// session is the terminal's business.
TEST_F(Startup, ALocalSessionFromADropFileNeedsATerminalOnDescriptors0And1) {
  const auto tty = platform::DescriptorKind::kTerminal;
  struct Case {
    const char* tail;
    platform::DescriptorKind fd0, fd1;
    int status;  // -1: it runs
    const char* says = "";
  } cases[] = {
      {"door.cfg /FD", tty, tty, -1},
      {"door.cfg", tty, tty, -1},
      {"door.cfg /FD", platform::DescriptorKind::kSocket, platform::DescriptorKind::kSocket, exit_status::kLine,
       "descriptor 0 is a socket"},
      {"door.cfg", tty, platform::DescriptorKind::kPipe, exit_status::kLine, "descriptor 1 is a pipe"},
      {"LOCAL", platform::DescriptorKind::kOtherDevice, platform::DescriptorKind::kOtherDevice, -1},
  };
  dir.Write("DOOR.SYS", fixtures::DoorSys({{1, "COM0:"}}));
  Configure(dir.path() + "/DOOR.SYS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    ResetDoorState();
    ResetSessionEnd();
    world.process.diagnostics.clear();
    world.process.descriptors = {{0, c.fd0}, {1, c.fd1}, {2, c.fd1}};
    EXPECT_EQ(EndStatus(c.tail), c.status);
    EXPECT_EQ(door.local_mode, 1);
    EXPECT_FALSE(world.line.IsOpen());
    if (c.status < 0) continue;
    ASSERT_EQ(world.process.diagnostics.size(), 1u);
    EXPECT_NE(world.process.diagnostics[0].find("the drop file says the session is local"), std::string::npos);
    EXPECT_NE(world.process.diagnostics[0].find(c.says), std::string::npos) << world.process.diagnostics[0];
    EXPECT_EQ(dir.Read("DOOR.SYS"), fixtures::DoorSys({{1, "COM0:"}}));  // nobody was served
  }
}

// --connect names the caller's line over everything else: /FD, a DOOR32.SYS
// handle, a drop file that says local (WWIV writes line type 0 for its
// listening modes too). The node runs headless, raw unless --telnet.
TEST_F(Startup, AConnectionToTheBbsIsTheLineWhateverElseSays) {
  struct Case {
    const char* file;
    std::string bytes;
    std::vector<std::string> arguments;
    int port;
    const char* path;
    bool telnet;
  } cases[] = {
      // clang-format off
      {"DOOR.SYS", fixtures::DoorSys({}), {"door.cfg", "--connect", "4000"}, 4000, "", false},
      {"DOOR.SYS", fixtures::DoorSys({}), {"door.cfg", "/FD", "--connect=127.0.0.1:23", "--telnet"}, 23, "", true},
      {"DOOR.SYS", fixtures::DoorSys({{1, "COM0:"}}), {"door.cfg", "--connect", "/run/bbs/n1.sock"},
       0, "/run/bbs/n1.sock", false},
      {"DOOR32.SYS", "2\r\n5\r\n38400\r\nBBS\r\n1\r\nJOHN DOE\r\nJD\r\n10\r\n60\r\n1\r\n1\r\n",
       {"door.cfg", "--connect", "4000"}, 4000, "", false},
      {"DOOR32.SYS", "0\n6\n38400\nWWIV 5.9.0\n2\nJOHN DOE\nJD\n10\n60\n1\n1\n",
       {"door.cfg", "--connect", "./wwivexec.sock"}, 0, "./wwivexec.sock", false},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ResetDoorState();
    ResetSessionEnd();
    world.line.Close();
    dir.Write(c.file, c.bytes);
    Configure(dir.path() + "/" + c.file);
    world.process.descriptors = {{0, platform::DescriptorKind::kOtherDevice},
                                 {1, platform::DescriptorKind::kRegularFile},
                                 {5, platform::DescriptorKind::kSocket},
                                 {6, platform::DescriptorKind::kSocket}};
    world.process.arguments = c.arguments;
    ASSERT_EQ(Start("").code, 0);
    EXPECT_EQ(door.local_mode, 0);
    ASSERT_TRUE(world.line.IsOpen());
    const platform::LineSettings& settings = world.line.last_settings;
    EXPECT_EQ(settings.connect_port, c.port);
    EXPECT_EQ(settings.connect_path, c.path);
    EXPECT_FALSE(settings.fossil);
    EXPECT_EQ(settings.descriptor, -1);
    EXPECT_TRUE(settings.headless);
    EXPECT_EQ(settings.telnet, c.telnet);
    const std::string target = c.port ? "127.0.0.1:" + std::to_string(c.port) : std::string(c.path);
    EXPECT_EQ(platform::DescribeSession().line, "connect " + target + (c.telnet ? " telnet" : ""));
  }
  platform::SetSessionDescriber(nullptr);
}

// A connection that cannot be made is a line failure, said with the reason
// the line gives.
TEST_F(Startup, AConnectionThatCannotBeMadeIsALineFailure) {
  dir.Write("DOOR.SYS", fixtures::DoorSys({}));
  Configure(dir.path() + "/DOOR.SYS");
  world.line.presence_answer = 0;
  world.line.why_not_open = "Connection refused";
  world.process.arguments = {"door.cfg", "--connect", "4000"};
  EXPECT_EQ(EndStatus(""), exit_status::kLine);
  ASSERT_EQ(world.process.diagnostics.size(), 1u);
  EXPECT_EQ(world.process.diagnostics[0],
            "door: line: cannot connect to 127.0.0.1:4000 (--connect): Connection refused");
  const std::string log = dir.Read("HINGWK.ERR");
  EXPECT_EQ(log.substr(0, 34), "Hingework: ERROR #  68  in Line 21");
  EXPECT_TRUE(
      log.ends_with(" 127.0.0.1:4000 - Device unavailable: cannot connect to 127.0.0.1:4000 (--connect): "
                    "Connection refused\r\n"))
      << log;
  EXPECT_EQ(world.line.sent, "");
}

TEST_F(Startup, WithoutAnAnsweringLineTheSessionEndsWithTheWriteBack) {
  dir.Write("DOOR.SYS", fixtures::DoorSys({}));
  Configure(dir.path() + "/DOOR.SYS");
  world.line.presence_answer = 0;
  EXPECT_TRUE(Ends("door.cfg /FD"));
  EXPECT_NE(world.line.sent.find("Fossil driver not initialized!"), std::string::npos);
  EXPECT_EQ(dir.Read("DOOR.SYS").substr(0, 7), "COM1:\r\n");
}

TEST_F(Startup, UserinfoIsReadOverTheDoorSysBesideIt) {
  dir.Write("DOOR.SYS", fixtures::DoorSys({}));
  dir.Write("USERINFO.DAT", "ALIAS NAME\r\n19200\r\n\r\n\r\nY\r\n09:30\r\n\r\n45\r\n");
  Configure(dir.path() + "/USERINFO.DAT");
  EXPECT_EQ(Start("door.cfg /FD").code, 0);
  EXPECT_EQ(door.drop_file_kind, 8);
  EXPECT_EQ(door.user_name, "ALIAS NAME");
  EXPECT_EQ(door.baud_rate, "19200");
  EXPECT_EQ(door.node_number, 1);  // from DOOR.SYS
}

// --node wins over the drop file's node for the session, and every node
// line goes back as it was read: the file stays the BBS's own account of
// its node.
TEST_F(Startup, TheNodeOptionLeavesTheNodeLinesAsRead) {
  auto numbered = [](int lines, int node_line) {
    std::string file;
    for (int n = 1; n <= lines; ++n) file += (n == node_line ? "02" : "1") + std::string("\r\n");
    return file;
  };
  const struct {
    const char* name;
    std::string bytes;
    int node_line;
  } cases[] = {
      {"DOOR.SYS", fixtures::DoorSys({{4, "02"}}), 4},
      {"SFDOORS.DAT", numbered(33, 24), 24},
      {"TRIBBS.SYS", numbered(18, 11), 11},
      {"CALLINFO.BBS", numbered(36, 35), 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    ResetSessionEnd();
    ForgetResolvedPaths();
    dir.Write(c.name, c.bytes);
    Configure(dir.path() + "/" + c.name);
    ASSERT_EQ(Start("door.cfg /FD --node 9").code, 0);
    EXPECT_EQ(door.node_number, 9);
    WriteBackDropFile();
    const std::string written = dir.Read(c.name);
    size_t at = 0;
    for (int n = 1; n < c.node_line; ++n) at = written.find("\r\n", at) + 2;
    EXPECT_EQ(written.substr(at, 4), "02\r\n");
  }
}

// A drop file that is a link another user made (in a node directory others
// may write to) is refused before anything is read: the drop file's status,
// and the caller described by nothing in it.
TEST_F(Startup, ADropFileLinkAnotherUserOwnsIsNotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
  dir.Write("private/copy", fixtures::DoorSys({{10, "THE VICTIM"}}));
  const std::string link = dir.path() + "/DOOR.SYS";
  ASSERT_EQ(symlink((dir.path() + "/private/copy").c_str(), link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
  Configure(link);
  world.process.command_tail = "door.cfg /FD";
  EXPECT_EQ(RunUnderErrorTrap(DoorStartup), exit_status::kDropFile);
  EXPECT_EQ(door.user_name, "");
  ASSERT_EQ(world.process.diagnostics.size(), 1u);
  EXPECT_NE(world.process.diagnostics[0].find("a link another user owns"), std::string::npos);
  EXPECT_NE(world.process.diagnostics[0].find(link), std::string::npos);
  const std::string log = dir.Read("HINGWK.ERR");
  EXPECT_NE(log.find("ERROR #  75  in Line 30 "), std::string::npos);
  EXPECT_TRUE(log.ends_with(link + " - Path/File access error: a link another user owns\r\n")) << log;
}

TEST_F(Startup, DetectAnsi) {
  door.local_mode = 1;
  DetectAnsi();
  EXPECT_TRUE(door.ansi_mode);

  door.local_mode = 0;
  door.ansi_mode = false;
  world.line.Open({});
  world.line.on_send = [this](std::string_view bytes) {
    if (bytes == "\x1b[6n") world.line.CallerSends(world.In(150), "\x1b[12;40R");
  };
  int64_t start = world.Now();
  DetectAnsi();
  EXPECT_TRUE(door.ansi_mode);
  // Done when the report's final letter came, not after two seconds.
  EXPECT_LT(world.Now() - start, 200);
  EXPECT_FALSE(world.line.ByteWaiting());
  EXPECT_EQ(world.line.sent, "\x1b[6n");  // nothing of the answer echoed

  // A report that stops short is taken 50 ms after its "[".
  door.ansi_mode = false;
  world.line.sent.clear();
  world.line.on_send = [this](std::string_view bytes) {
    if (bytes == "\x1b[6n") world.line.CallerSends(world.In(100), "\x1b[12;4");
  };
  start = world.Now();
  DetectAnsi();
  EXPECT_TRUE(door.ansi_mode);
  EXPECT_GE(world.Now() - start, 150);
  EXPECT_LT(world.Now() - start, 300);
  world.line.sent.clear();

  door.ansi_mode = false;
  world.line.on_send = nullptr;
  start = world.Now();
  DetectAnsi();
  EXPECT_FALSE(door.ansi_mode);
  EXPECT_GE(world.Now() - start, 3900);
  EXPECT_EQ(world.line.sent, "\x1b[6n\x1b[6n");  // two probes
}

}  // namespace

namespace {

// Once the line is open the sysop's terminal is chosen for the node the
// session runs on (the one --node says over the drop file's), and an attach
// command that asks is told the session as the door state has it.
TEST_F(Startup, TheConsoleIsChosenForTheSessionsNodeAndDescribesIt) {
  dir.Write("DOOR.SYS", fixtures::DoorSys({}));
  Configure(dir.path() + "/DOOR.SYS");
  int chosen_for = -1;
  platform::SetSysopTerminalChooser([&](int node) {
    chosen_for = node;
    EXPECT_TRUE(world.line.IsOpen()) << "chosen after the line";
  });
  const platform::DoorError failure = Start("door.cfg /FD --node 9");
  platform::SetSysopTerminalChooser(nullptr);
  EXPECT_EQ(failure.code, 0);
  EXPECT_EQ(chosen_for, 9);
  const platform::attach::SessionSummary s = platform::DescribeSession();
  EXPECT_EQ(s.node, 9);
  EXPECT_EQ(s.caller, door.user_name);
  EXPECT_FALSE(s.caller.empty());
  EXPECT_EQ(s.minutes_left, door.minutes_left);
  EXPECT_EQ(s.line.substr(0, 3), "/FD");
  EXPECT_EQ(s.drop_file, dir.path() + "/DOOR.SYS") << "the file as it is on disk";
  platform::SetSessionDescriber(nullptr);
}

}  // namespace
