// DOOR32.SYS: what the reader takes from the eleven lines, the file left as
// it was at the end, and the line start-up makes of the line type and the
// handle, checked against what the descriptors really were when the door
// started (the fake process says), with and without /FD.
#include <gtest/gtest.h>

#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/ending/error_trap.h"
#include "framework/ending/session_end.h"
#include "framework/session/startup.h"
#include "framework/state/door_state.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "tests/support/fake_platform.h"

using namespace hingework;
using platform::DescriptorKind;

namespace {

std::string Door32(const std::string& type, const std::string& handle, const std::string& emulation = "1") {
  return type + "\r\n" + handle + "\r\n38400\r\nSome BBS 3.20\r\n17\r\nJohn Doe\r\nJD\r\n110\r\n45\r\n" + emulation +
         "\r\n4\r\n";
}

class Door32Sys : public ::testing::Test {
 protected:
  void SetUp() override { world.clock.SetTime(10, 0, 0); }
  void Configure(const std::string& drop_file_name, const std::string& bytes) {
    dir.Write(drop_file_name, bytes);
    dir.Write("door.cfg", dir.path() + "/DOOR32.SYS\r\nThe Board\r\nSam\r\nSysop\r\n");
  }
  // The exit status start-up ended with, or -1 when it returned.
  int Start(const std::string& command_tail) {
    world.process.command_tail = command_tail;
    try {
      DoorStartup();
    } catch (const platform::ProgramEnd& end) {
      return end.exit_code;
    }
    return -1;
  }
  fake::World world;
  fake::TempDir dir;
};

TEST_F(Door32Sys, TheElevenLines) {
  Configure("DOOR32.SYS", Door32("2", "5"));
  world.process.descriptors[5] = DescriptorKind::kSocket;
  EXPECT_EQ(Start("door.cfg"), -1);
  EXPECT_EQ(door.drop_file_kind, kind::kDoor32Sys);
  EXPECT_EQ(door.line_type, 2);
  EXPECT_EQ(door.line_handle, 5);
  EXPECT_EQ(door.baud_rate, "38400");
  EXPECT_EQ(door.user_record, 17);
  EXPECT_EQ(door.user_name, "John Doe");
  EXPECT_EQ(door.first_name, "John");
  EXPECT_EQ(door.alias_name, "JD");
  EXPECT_EQ(door.security_level, 110);
  EXPECT_EQ(door.minutes_left_at_start, 45);
  EXPECT_TRUE(door.ansi_mode);
  EXPECT_TRUE(door.colour_mode);
  EXPECT_EQ(door.node_number, 4);
  EXPECT_EQ(door.local_mode, 0);
  EXPECT_EQ(door.logon_time, "10:00");
  EXPECT_EQ(door.minutes_left, 45);
}

TEST_F(Door32Sys, EmulationSetsAnsiAndColourFromOneUp) {
  struct Case {
    const char* emulation;
    int16_t ansi;
  } cases[] = {{"0", 0}, {"1", -1}, {"2", -1}, {"3", -1}, {"4", -1}, {"", 0}};
  for (const Case& c : cases) {
    ResetDoorState();
    Configure("DOOR32.SYS", Door32("0", "0", c.emulation));
    EXPECT_EQ(Start("door.cfg"), -1) << c.emulation;
    EXPECT_EQ(door.ansi_mode, c.ansi == -1) << c.emulation;
    EXPECT_EQ(door.colour_mode, c.ansi == -1) << c.emulation;
    EXPECT_EQ(door.local_mode, 1);  // line type 0
  }
}

// WWIV has written line 9 in seconds since 2014 (60 times its minutes); its
// name on line 4 says so. Whole minutes: no time the BBS did not give.
TEST_F(Door32Sys, WwivGivesTheTimeLeftInSeconds) {
  const struct {
    const char* software;
    const char* time_left;
    int16_t minutes;
  } cases[] = {
      {"WWIV 5.9.0", "480", 8},      {"WWIV 5.9.0", "14340", 239}, {"WWIV 5.9.0", "89", 1},
      {"WWIV 5.9.0", "59", 0},       {"  WWIV 5.9.0", "480", 8},   {"WWIV 5.9.0", "99999999", 32767},
      {"Some BBS 3.20", "480", 480}, {"Mystic 1.12", "45", 45},    {"", "45", 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.software) + " / " + c.time_left);
    ResetDoorState();
    door.drop_file_path = dir.Write("DOOR32.SYS", std::string("0\n0\n38400\n") + c.software +
                                                      "\n2\nTest Caller\nCALLER\n10\n" + c.time_left + "\n1\n1\n");
    ReadDoor32Sys();
    EXPECT_EQ(door.minutes_left_at_start, c.minutes);
  }
}

// No BBS reads DOOR32.SYS back: the file is left exactly as it was, and
// nothing says it was not written.
TEST_F(Door32Sys, IsNeverWrittenBack) {
  const std::string bytes = Door32("2", "5") + "\x1a";
  Configure("door32.sys", bytes);
  world.process.descriptors[5] = DescriptorKind::kSocket;
  EXPECT_EQ(Start("door.cfg"), -1);
  door.minutes_left = 3;
  door.security_level = 999;
  WriteBackDropFile();
  EXPECT_EQ(dir.Read("door32.sys"), bytes);
  EXPECT_EQ(fake::ScreenRow(20).find("Error writing"), std::string::npos);
}

// The pair of values means different things on different BBSes; what is
// really open decides, and /FD always means fd 0 and 1.
TEST_F(Door32Sys, TheLineIsWhatIsReallyThere) {
  const auto closed = DescriptorKind::kClosed;
  struct Case {
    const char* what;
    std::string type, handle, tail;
    DescriptorKind fd0, handle_kind;
    int status;      // -1: the session starts
    bool inherited;  // the line is fd 0 and 1
    int descriptor;  // else this one
    int out;         // written to
    bool serial;
    const char* says = "";  // on standard error, for a failure
  } cases[] = {
      {"a stdio door: 0/-1 with /FD", "0", "-1", "door.cfg /FD", DescriptorKind::kTerminal, closed, -1, true, -1, -1,
       false},
      {"/FD whatever the file says", "2", "9", "door.cfg /FD", DescriptorKind::kTerminal, closed, -1, true, -1, -1,
       false},
      {"a socket door on a descriptor above 2", "2", "5", "door.cfg", DescriptorKind::kOtherDevice,
       DescriptorKind::kSocket, -1, false, 5, 5, false},
      {"2/0 with a pty on fd 0", "2", "0", "door.cfg", DescriptorKind::kTerminal, DescriptorKind::kTerminal, -1, false,
       0, 1, false},
      {"2/-1 falls back to fd 0 and 1", "2", "-1", "door.cfg", DescriptorKind::kTerminal, closed, -1, true, -1, -1,
       false},
      {"a pipe handle", "2", "7", "door.cfg", DescriptorKind::kOtherDevice, DescriptorKind::kPipe, 5, false, -1, -1,
       false, "is a pipe"},
      {"a listening socket", "2", "5", "door.cfg", DescriptorKind::kOtherDevice, DescriptorKind::kListeningSocket, 5,
       false, -1, -1, false, "is a listening socket"},
      {"a socket never connected", "2", "5", "door.cfg", DescriptorKind::kOtherDevice,
       DescriptorKind::kUnconnectedSocket, 5, false, -1, -1, false, "is a socket that is not connected"},
      {"a datagram socket", "2", "5", "door.cfg", DescriptorKind::kOtherDevice, DescriptorKind::kDatagramSocket, 5,
       false, -1, -1, false, "is a datagram"},
      {"2/0 with a listening socket on fd 0", "2", "0", "door.cfg", DescriptorKind::kTerminal,
       DescriptorKind::kListeningSocket, 5, false, -1, -1, false, "handle 0, which is a listening socket"},
      {"2/-1 with pipes on fd 0 and 1", "2", "-1", "door.cfg", DescriptorKind::kPipe, closed, -1, true, -1, -1, false},
      {"2/-1 with a datagram socket on fd 0 and 1", "2", "-1", "door.cfg", DescriptorKind::kDatagramSocket, closed, 5,
       false, -1, -1, false},
      {"a serial tty handle", "1", "6", "door.cfg", DescriptorKind::kOtherDevice, DescriptorKind::kTerminal, -1, false,
       6, 6, true},
      {"a handle that is not open", "2", "5", "door.cfg", DescriptorKind::kOtherDevice, closed, 5, false, -1, -1,
       false},
      {"a handle that is a regular file", "2", "5", "door.cfg", DescriptorKind::kOtherDevice,
       DescriptorKind::kRegularFile, 5, false, -1, -1, false},
      {"a handle that is /dev/null", "2", "5", "door.cfg", DescriptorKind::kOtherDevice, DescriptorKind::kOtherDevice,
       5, false, -1, -1, false},
      {"2/-1 with /dev/null on fd 0 and 1", "2", "-1", "door.cfg", DescriptorKind::kOtherDevice, closed, 5, false, -1,
       -1, false},
      {"a serial line on a socket", "1", "5", "door.cfg", DescriptorKind::kOtherDevice, DescriptorKind::kSocket, 5,
       false, -1, -1, false},
      {"an unknown line type", "3", "5", "door.cfg", DescriptorKind::kOtherDevice, DescriptorKind::kSocket, 5, false,
       -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDoorState();
    ResetSessionEnd();
    world.process.diagnostics.clear();
    world.line.Close();
    Configure("DOOR32.SYS", Door32(c.type, c.handle));
    world.process.descriptors = {{0, c.fd0}, {1, c.fd0}, {2, c.fd0}};
    const int handle = std::stoi(c.handle);
    if (c.handle_kind != closed && handle > 0) world.process.descriptors[handle] = c.handle_kind;
    if (handle == 0) world.process.descriptors[0] = c.handle_kind;
    world.line.last_settings = {};
    EXPECT_EQ(Start(c.tail), c.status);
    if (c.status >= 0) {
      EXPECT_FALSE(world.line.IsOpen());
      ASSERT_EQ(world.process.diagnostics.size(), 1u);
      const std::string& told = world.process.diagnostics[0];
      EXPECT_TRUE(told.find("handle " + c.handle) != std::string::npos || told.find("line type") != std::string::npos)
          << told;
      EXPECT_NE(told.find(c.says), std::string::npos) << told;
      EXPECT_NE(dir.Read("HINGWK.ERR").find("in Line 21 "), std::string::npos);
      continue;
    }
    EXPECT_TRUE(world.line.IsOpen());
    EXPECT_EQ(world.line.last_settings.fossil, c.inherited);
    EXPECT_EQ(world.line.last_settings.descriptor, c.descriptor);
    if (c.descriptor >= 0) {
      const int out = world.line.last_settings.descriptor_out >= 0 ? world.line.last_settings.descriptor_out
                                                                   : world.line.last_settings.descriptor;
      EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(world.line.last_settings.serial_descriptor, c.serial);
    EXPECT_EQ(door.use_fossil, c.tail.find("/FD") != std::string::npos ? 1 : 0);
  }
}

// Line type 0 is local, but WWIV on Linux writes it for every mode, with its
// caller's socket on line 2: that socket, when it is a connected one above
// 2, is the line, the node headless (in WWIV's STDIO mode descriptors 0 and
// 1 are a pty WWIV relays to the caller). /FD keeps descriptors 0 and 1 the
// line, the socket left to WWIV. Any other type 0 is a local session, which
// needs a terminal on descriptors 0 and 1 or ends with the line status.
TEST_F(Door32Sys, LineTypeZeroIsTheSocketItNamesOrALocalSessionOnATerminal) {
  const auto null = DescriptorKind::kOtherDevice;
  const auto tty = DescriptorKind::kTerminal;
  const auto socket = DescriptorKind::kSocket;
  struct Case {
    const char* what;
    std::string handle, tail;
    DescriptorKind fd0, fd1, handle_kind;
    int status;  // -1: the session starts
    bool local;
    bool inherited;
    int descriptor;
    const char* says = "";  // on standard error, for a failure
  } cases[] = {
      {"WWIV's socket mode", "6", "door.cfg", null, DescriptorKind::kRegularFile, socket, -1, false, false, 6},
      {"WWIV's STDIO mode with /FD", "6", "door.cfg /FD", tty, tty, socket, -1, false, true, -1},
      {"a socket at 2 or below is not taken", "2", "door.cfg", tty, tty, socket, -1, true, false, -1},
      {"handle -1 on a terminal", "-1", "door.cfg", tty, tty, DescriptorKind::kClosed, -1, true, false, -1},
      {"handle -1 on /dev/null", "-1", "door.cfg", null, null, DescriptorKind::kClosed, 5, true, false, -1,
       "descriptor 0 is /dev/null"},
      {"a listening socket", "6", "door.cfg", null, null, DescriptorKind::kListeningSocket, 5, true, false, -1,
       "handle 6, which is a listening socket"},
      {"a handle not open, fd 1 a file", "6", "door.cfg", tty, DescriptorKind::kRegularFile, DescriptorKind::kClosed, 5,
       true, false, -1, "descriptor 1 is a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDoorState();
    ResetSessionEnd();
    world.process.diagnostics.clear();
    world.line.Close();
    world.line.last_settings = {};
    Configure("DOOR32.SYS", Door32("0", c.handle));
    world.process.descriptors = {{0, c.fd0}, {1, c.fd1}, {2, c.fd1}};
    if (c.handle_kind != DescriptorKind::kClosed) world.process.descriptors[std::stoi(c.handle)] = c.handle_kind;
    EXPECT_EQ(Start(c.tail), c.status);
    EXPECT_EQ(door.local_mode, c.local ? 1 : 0);
    if (c.status >= 0) {
      EXPECT_FALSE(world.line.IsOpen());
      ASSERT_EQ(world.process.diagnostics.size(), 1u);
      EXPECT_NE(world.process.diagnostics[0].find(c.says), std::string::npos) << world.process.diagnostics[0];
      EXPECT_NE(world.process.diagnostics[0].find("a local session needs descriptors 0 and 1 to be a terminal"),
                std::string::npos);
      EXPECT_NE(dir.Read("HINGWK.ERR").find("ERROR #  68  in Line 21 "), std::string::npos);
      continue;
    }
    EXPECT_EQ(world.line.IsOpen(), !c.local);
    if (c.local) continue;
    EXPECT_EQ(world.line.last_settings.fossil, c.inherited);
    EXPECT_EQ(world.line.last_settings.descriptor, c.descriptor);
    EXPECT_EQ(world.line.last_settings.headless, !c.inherited);
    EXPECT_EQ(door.baud_rate, "38400");  // as read, where the reader said LOCAL
    EXPECT_EQ(fake::ScreenRow(24).substr(0, 9), "4 (38400)");
  }
}

// One configuration for every node: the drop file and the node from the
// command line, the path's case kept, its tokens replaced.
TEST_F(Door32Sys, TheNodesOwnDropFileAndNodeFromTheCommandLine) {
  dir.Write("door.cfg", "/nowhere/DOOR.SYS\r\nThe Board\r\nSam\r\nSysop\r\n");
  dir.Write("node7/door32.sys", Door32("2", "5"));
  world.process.descriptors[5] = DescriptorKind::kSocket;
  world.process.environment["PCBNODE"] = "7";
  world.process.arguments = {"door.cfg", "--drop-file", dir.path() + "/node%pcbnode%/door32.sys", "--node=12"};
  EXPECT_EQ(Start(""), -1);
  EXPECT_EQ(door.drop_file_path, dir.path() + "/node7/door32.sys");
  EXPECT_EQ(door.drop_file_kind, kind::kDoor32Sys);
  EXPECT_EQ(door.node_number, 12);
  EXPECT_EQ(fake::ScreenRow(24).substr(0, 3), "12(");
}

}  // namespace
