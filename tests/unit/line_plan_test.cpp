// The line plan as a function of what the BBS handed over and what the drop
// file and the command line say: no fake platform, no door state.
#include <gtest/gtest.h>

#include <string>

#include "framework/ending/line_plan.h"

using namespace hingework;

namespace {

using Kind = platform::DescriptorKind;

// Descriptors 0 and 1 a pty, as a BBS with /FD or a terminal leaves them.
LineFacts OnAPty() {
  // The common ground of the tables: both standard descriptors are terminals, so a row that
  // expects a problem must bring its own cause.
  LineFacts facts;
  facts.fd0 = facts.fd1 = Kind::kTerminal;
  // Handle 0 with this flag set is written to descriptor 1 (`descriptor_out` 1); the row that
  // clears it expects `descriptor_out` to stay -1.
  facts.fd0_is_fd1 = true;
  // Comes back as `settings.port` 2 and as the "COM2" in the problem of a row without a device.
  facts.com_port = 2;
  return facts;
}

// Starts from OnAPty, so descriptors 0 and 1 stay terminals whatever kind the handle is; a row
// changes them itself where they matter.
LineFacts Door32(int16_t line_type, int handle, Kind handle_kind) {
  LineFacts facts = OnAPty();
  facts.door32 = true;
  facts.line_type = line_type;
  facts.handle = handle;
  facts.handle_kind = handle_kind;
  // The handle as text, beside the number. Rows that put "abc" or "" here leave `handle` at 0 on a
  // terminal, so only the text can bring about the problem they expect.
  facts.handle_line = std::to_string(handle);
  facts.drop_file = "/bbs/node1/DOOR32.SYS";
  return facts;
}

// Each row is one hand-over. Where two of them compete, the row shows the order: /FD wins over the
// handle of DOOR32.SYS, and a --connect target wins over both.
TEST(LinePlan, WhatEachHandOverMakesOfTheLine) {
  struct Case {
    const char* what;
    LineFacts facts;
    // -1 stands for no descriptor. A row that leaves out its last fields gets these defaults, so
    // it spells out values only up to the last one that differs.
    int descriptor = -1;
    int descriptor_out = -1;
    bool fossil = false;
    bool serial_descriptor = false;
    bool headless = false;
    std::string problem;  // its beginning; "" for a line the door can run on
    std::string subject;
    bool known_only_under_the_bbs = false;
  };
  // Takes the facts by value and returns them changed, so a row can alter one fact without
  // touching another row.
  auto with = [](LineFacts facts, auto change) {
    change(facts);
    return facts;
  };
  const Case cases[] = {
      {"/FD", with(OnAPty(), [](LineFacts& f) { f.inherited = true; }), -1, -1, true},
      {"DOOR32.SYS 2/5, a socket", Door32(2, 5, Kind::kSocket), 5},
      {"DOOR32.SYS 2/0 on a pty: written to fd 1", Door32(2, 0, Kind::kTerminal), 0, 1},
      {"DOOR32.SYS 2/0, fd 0 and 1 apart",
       with(Door32(2, 0, Kind::kSocket), [](LineFacts& f) { f.fd0_is_fd1 = false; }), 0},
      {"DOOR32.SYS 2/5, a pipe", Door32(2, 5, Kind::kPipe), 5, -1, false, false, false,
       "DOOR32.SYS names handle 5, which is a pipe", "handle 5", true},
      {"DOOR32.SYS 2/5, not open", Door32(2, 5, Kind::kClosed), 5, -1, false, false, false,
       "DOOR32.SYS names handle 5, which is not open", "handle 5", true},
      {"DOOR32.SYS 2/-1, the caller on fd 0 and 1", Door32(2, -1, Kind::kClosed), -1, -1, true},
      {"DOOR32.SYS 2/-1, fd 0 a file",
       with(Door32(2, -1, Kind::kClosed), [](LineFacts& f) { f.fd0 = Kind::kRegularFile; }), -1, -1, true, false, false,
       "DOOR32.SYS names handle -1, which leaves the caller on standard input and output", "handle -1", true},
      {"DOOR32.SYS 1/4, a serial terminal", Door32(1, 4, Kind::kTerminal), 4, -1, false, true},
      {"DOOR32.SYS 1/4, a socket", Door32(1, 4, Kind::kSocket), 4, -1, false, true, false,
       "DOOR32.SYS names handle 4, which is a socket, not the serial terminal", "handle 4", true},
      {"DOOR32.SYS 1/-1", Door32(1, -1, Kind::kClosed), -1, -1, false, true, false,
       "DOOR32.SYS names handle -1, which is no descriptor", "handle -1", true},
      {"DOOR32.SYS 0/7, WWIV's socket", Door32(0, 7, Kind::kSocket), 7, -1, false, false, true},
      {"DOOR32.SYS line type 3", Door32(3, 5, Kind::kSocket), -1, -1, false, false, false,
       "DOOR32.SYS names line type 3", "line type 3"},
      {"DOOR32.SYS handle \"abc\"", with(Door32(2, 0, Kind::kTerminal), [](LineFacts& f) { f.handle_line = "abc"; }),
       -1, -1, false, false, false, "DOOR32.SYS line 2, the handle of the caller's line, is \"abc\", not a number",
       "/bbs/node1/DOOR32.SYS"},
      {"DOOR32.SYS handle empty", with(Door32(1, 0, Kind::kTerminal), [](LineFacts& f) { f.handle_line = ""; }), -1, -1,
       false, false, false, "DOOR32.SYS line 2, the handle of the caller's line, is empty", "/bbs/node1/DOOR32.SYS"},
      {"DOOR32.SYS with /FD: fd 0 and 1 win", with(Door32(2, 5, Kind::kPipe), [](LineFacts& f) { f.inherited = true; }),
       -1, -1, true},
      {"DOOR.SYS, no device named", OnAPty(), -1, -1, false, false, false, "no device for COM2", "HINGEWORK_COM2"},
      {"DOOR.SYS on a device", with(OnAPty(), [](LineFacts& f) { f.device = "/dev/ttyS1"; })},
      {"--connect over /FD and DOOR32.SYS",
       with(Door32(2, 5, Kind::kPipe),
            [](LineFacts& f) {
              // The facts of /FD and of a pipe on handle 5 stay set; the row expects neither
              // `fossil` nor descriptor 5, so the connection alone decides.
              f.inherited = true;
              f.connect_port = 4000;
              f.connect_target = "127.0.0.1:4000";
            }),
       -1, -1, false, false, true},
  };
  for (const Case& c : cases) {
    const LinePlan plan = PlanLineFor(c.facts);
    const platform::LineSettings& s = plan.settings;
    SCOPED_TRACE(c.what);
    if (c.problem.empty()) {
      EXPECT_EQ(plan.problem, "");
      EXPECT_NE(plan.what, "") << "the sysop is told where the line is";
    } else {
      // Only the beginning is compared, so the advice that follows may be reworded. The whole text
      // is printed on a failure.
      EXPECT_EQ(plan.problem.substr(0, c.problem.size()), c.problem) << plan.problem;
    }
    EXPECT_EQ(plan.subject, c.subject);
    EXPECT_EQ(plan.known_only_under_the_bbs, c.known_only_under_the_bbs);
    // A problem does not always leave the plan without a descriptor: with handle 5 a pipe,
    // descriptor 5 is still planned and its settings are checked below. With line type 3 the
    // descriptor is -1 and the row ends here, its flags not compared.
    if (!c.problem.empty() && c.descriptor < 0) continue;  // nothing to open
    EXPECT_EQ(s.descriptor, c.descriptor);
    EXPECT_EQ(s.descriptor_out, c.descriptor_out);
    EXPECT_EQ(s.fossil, c.fossil);
    EXPECT_EQ(s.serial_descriptor, c.serial_descriptor);
    EXPECT_EQ(s.headless, c.headless);
    EXPECT_EQ(s.device, c.facts.device);
    EXPECT_EQ(s.port, 2);
  }
}

TEST(LinePlan, TheCommandLinesSwitchesGoThrough) {
  LineFacts facts = OnAPty();
  // Gives the plan a line to run on; with OnAPty alone it would end in the missing device for
  // COM2.
  facts.inherited = true;
  facts.telnet = true;
  facts.charset = platform::LineCharset::kUtf8;
  facts.com_irq = 7;
  const platform::LineSettings s = PlanLineFor(facts).settings;
  EXPECT_TRUE(s.telnet);
  EXPECT_EQ(s.charset, platform::LineCharset::kUtf8);
  EXPECT_EQ(s.irq, 7);
  // No fact above sets the flow, so this value does not depend on the command line.
  EXPECT_EQ(s.flow, 3);

  // `inherited` is still true from above, so this also shows a socket path taking the place of the
  // /FD line.
  facts.connect_path = "/run/bbs.sock";
  facts.connect_target = facts.connect_path;
  const LinePlan connected = PlanLineFor(facts);
  EXPECT_EQ(connected.settings.connect_path, "/run/bbs.sock");
  EXPECT_EQ(connected.what, "a connection to /run/bbs.sock (--connect), made when the door starts");
}

// Two questions on the same facts: whether a local line type comes with a socket handle, and why a
// local session could not be seen. They are independent: 0/7 on a pty answers yes to the first and
// has no problem.
TEST(LinePlan, ALocalTypeOnASocketAndALocalSessionThatWouldRunUnseen) {
  struct Case {
    const char* what;
    LineFacts facts;
    bool on_a_socket;
    std::string problem;  // its beginning
  };
  LineFacts piped = Door32(0, 7, Kind::kSocket);
  piped.fd1 = Kind::kPipe;
  // The handle is a socket here too, so its number alone turns the first answer to no: 2 is one of
  // the standard descriptors, 7 is not.
  LineFacts no_socket = Door32(0, 2, Kind::kSocket);
  no_socket.fd0 = Kind::kOtherDevice;
  LineFacts with_fd = Door32(0, 7, Kind::kSocket);
  with_fd.inherited = true;
  // Without DOOR32.SYS the problem begins with the words "the drop file" instead of a line type.
  LineFacts door_sys = OnAPty();
  door_sys.fd0 = Kind::kSocket;
  const Case cases[] = {
      {"DOOR32.SYS 0/7 on a pty", Door32(0, 7, Kind::kSocket), true, ""},
      {"DOOR32.SYS 0/7, fd 1 a pipe", piped, true,
       "DOOR32.SYS says line type 0 (local) and names handle 7, which is a socket; a local session needs descriptors "
       "0 and 1 to be a terminal, and descriptor 1 is a pipe"},
      {"DOOR32.SYS 0/2: not above 2", no_socket, false,
       "DOOR32.SYS says line type 0 (local); a local session needs descriptors 0 and 1 to be a terminal, and "
       "descriptor 0 is /dev/null"},
      {"DOOR32.SYS 0/7 with /FD", with_fd, false, ""},
      {"DOOR32.SYS 2/7", Door32(2, 7, Kind::kSocket), false, ""},
      {"DOOR.SYS, fd 0 a socket", door_sys, false, "the drop file says the session is local; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LocalTypeNamesASocket(c.facts), c.on_a_socket);
    const std::string problem = LocalSessionProblemFor(c.facts);
    EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << problem;
    // An empty beginning matches any text, so the comparison above cannot fail for a row that
    // expects no problem; this one can.
    EXPECT_EQ(problem.empty(), c.problem.empty()) << problem;
  }
  EXPECT_NE(LocalSessionProblemFor(door_sys).find("start the door with /FD"), std::string::npos);
  // With both descriptors terminals the problem was empty, and a search in it would prove nothing.
  // A pipe on descriptor 0 takes the terminal away, and the advice to use /FD must still not
  // appear, as it is already in use. The table holds its own copy of these facts, so the change
  // comes too late to affect it.
  with_fd.fd0 = Kind::kPipe;
  EXPECT_EQ(LocalSessionProblemFor(with_fd).find("start the door with /FD"), std::string::npos);
}

}  // namespace
