// --check: a good set-up told line by line with status 0, and each failure
// start-up knows told as a problem with the session's status; nothing is
// logged, written, removed or opened, and no wait is sat out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "framework/session/door_state.h"
#include "framework/session/error_trap.h"
#include "framework/session/set_up_check.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

class SetUpCheck : public ::testing::Test {
 protected:
  void SetUp() override { world.clock.SetTime(10, 0, 0); }
  int Check(std::vector<std::string> arguments) {
    arguments.push_back("--check");
    world.process.arguments = arguments;
    world.process.said.clear();
    const int64_t start = world.Now();
    // As main runs it: a failure the readers throw is the trap's to tell.
    const int status = RunUnderErrorTrap([] { CheckSetUp(); });
    EXPECT_LT(world.Now() - start, 100) << "a wait was sat out";
    EXPECT_FALSE(platform::FileExists(dir.path() + "/HINGWK.ERR")) << "something was logged";
    EXPECT_FALSE(world.line.IsOpen());
    EXPECT_TRUE(world.process.diagnostics.empty());
    return status;
  }
  bool Said(const std::string& text) const {
    for (const std::string& line : world.process.said) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string Config(const std::string& drop_file) {
    return dir.Write("door.cfg", drop_file + "\r\nThe Board\r\nSam\r\nSysop\r\n");
  }
  fake::World world;
  fake::TempDir dir;
};

TEST_F(SetUpCheck, AGoodSetUpIsToldLineByLine) {
  dir.Write("node1/door.sys", fixtures::DoorSys({}));
  dir.Write(".DOOR.SYS.4242.0.tmp", "a killed writer's");
  for (const char* screen : {"82", "MENU", "1", "2", "3", "7"}) dir.Write("art/" + std::string(screen), "x");
  const std::string cfg = Config(dir.path() + "/NODE1/DOOR.SYS");
  EXPECT_EQ(Check({cfg, "/FD", "--screens", dir.path() + "/art"}), 0);
  for (const char* text : {"configuration file: ", "configuration line 2: The Board", "drop file: ", "/node1/door.sys)",
                           "format: DOOR.SYS", "caller: JOHN DOE", "node: 1", "time left: 60 minutes",
                           "security level: 10", "ANSI: no", "line: standard input and output (/FD)", "/art",
                           "screens found: 82 MENU 1-3, 7", "problem: numbered screens missing: 4-6, 8-80"}) {
    EXPECT_TRUE(Said(text)) << text;
  }
  EXPECT_EQ(dir.Read("node1/door.sys"), fixtures::DoorSys({}));
  EXPECT_TRUE(platform::FileExists(dir.path() + "/.DOOR.SYS.4242.0.tmp"));
}

TEST_F(SetUpCheck, TellsTheLinesFilters) {
  dir.Write("door.sys", fixtures::DoorSys({}));
  const std::string cfg = Config(dir.path() + "/door.sys");
  EXPECT_EQ(Check({cfg, "/FD", "--telnet", "--charset", "utf8"}), 0);
  EXPECT_TRUE(Said("line: standard input and output (/FD), telnet, charset utf8"));
  EXPECT_EQ(Check({cfg, "/FD", "--charset", "cp437"}), 0);
  EXPECT_FALSE(Said("charset")) << "cp437 is the line's bytes as they are";
}

TEST_F(SetUpCheck, EveryStartUpFailureIsAProblemWithItsStatus) {
  struct Case {
    const char* what;
    std::string drop_file;  // the configuration's line 1; "" for none
    std::vector<std::string> extra;
    int status;
    const char* told;
  } cases[] = {
      {"no configuration named", "", {}, exit_status::kConfiguration, "No Configuration file"},
      {"a missing configuration file", "-", {}, exit_status::kConfiguration, "File not found"},
      {"a drop file of no format", "DOOR.TXT", {}, exit_status::kConfiguration, "matches no format"},
      {"a missing drop file", "MISSING/DOOR.SYS", {}, exit_status::kDropFile, "File not found"},
      {"an empty drop file", "EMPTY/DOOR.SYS", {}, exit_status::kDropFile, "Input Past End: the file is empty"},
      {"COM1 without a device", "NODE1/DOOR.SYS", {}, exit_status::kLine, "set HINGEWORK_COM1"},
      {"a bad option", "NODE1/DOOR.SYS", {"--node", "zero"}, exit_status::kUsage, "--node"},
  };
  dir.Write("node1/door.sys", fixtures::DoorSys({}));
  dir.Write("empty/door.sys", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDoorState();
    std::vector<std::string> arguments;
    if (c.drop_file == "-") {
      arguments.push_back(dir.path() + "/nosuch.cfg");
    } else if (!c.drop_file.empty()) {
      arguments.push_back(Config(dir.path() + "/" + c.drop_file));
    }
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Check(arguments), c.status);
    EXPECT_TRUE(Said(std::string("problem: ")) && Said(c.told));
  }
  EXPECT_EQ(dir.Read("empty/door.sys"), "");
}

// What only the BBS hands over is told as such: a DOOR32.SYS handle that is
// not open in the sysop's shell is no failure of the set-up.
TEST_F(SetUpCheck, WhatOnlyTheBbsHandsOverIsANote) {
  dir.Write("DOOR32.SYS", "2\r\n7\r\n38400\r\nBBS\r\n1\r\nJane Roe\r\nJR\r\n20\r\n30\r\n1\r\n9\r\n");
  EXPECT_EQ(Check({Config(dir.path() + "/DOOR32.SYS")}), 0);
  EXPECT_TRUE(Said("format: DOOR32.SYS"));
  EXPECT_TRUE(Said("node: 9"));
  EXPECT_TRUE(Said("line: descriptor 7, is not open (DOOR32.SYS 2/7)"));
  EXPECT_TRUE(Said("note: DOOR32.SYS names handle 7, which is not open here"));

  // WWIV's file: line type 0 and its socket on line 2, and a shell whose
  // standard output is no terminal.
  dir.Write("DOOR32.SYS", "0\n6\n38400\nWWIV 5.9.0\n2\nJane Roe\nJR\n20\n30\n1\n9\n");
  world.process.descriptors[1] = platform::DescriptorKind::kPipe;
  EXPECT_EQ(Check({Config(dir.path() + "/DOOR32.SYS")}), 0);
  EXPECT_TRUE(Said("line: none: the drop file says the session is local"));
  EXPECT_TRUE(Said("note: DOOR32.SYS names handle 6: when the BBS starts the door with a connected socket there"));
  EXPECT_TRUE(
      Said("note: DOOR32.SYS says line type 0 (local) and names handle 6, which is not open; a local session "
           "needs descriptors 0 and 1 to be a terminal, and descriptor 1 is a pipe"));
}

// --check says where the door will connect, and connects nowhere: the BBS
// listens only while it starts the door, and takes one connection.
TEST_F(SetUpCheck, AConnectionIsToldAndNotMade) {
  dir.Write("DOOR32.SYS", "0\n6\n38400\nWWIV 5.9.0\n2\nJane Roe\nJR\n20\n30\n1\n9\n");
  const std::string cfg = Config(dir.path() + "/DOOR32.SYS");
  EXPECT_EQ(Check({cfg, "--connect", "40917", "--telnet"}), 0);
  EXPECT_TRUE(Said("line: a connection to 127.0.0.1:40917 (--connect), made when the door starts, telnet"));
  EXPECT_TRUE(Said("note: the BBS listens there only while it starts the door"));
  EXPECT_EQ(Check({cfg, "--connect", "/bbs/e/1/scratch/wwivexec.sock"}), 0);
  EXPECT_TRUE(Said("line: a connection to /bbs/e/1/scratch/wwivexec.sock (--connect)"));
  EXPECT_EQ(Check({cfg, "--connect", "10.0.0.2:23"}), exit_status::kUsage);
  EXPECT_TRUE(Said("problem: command line: --connect reaches 127.0.0.1 only, not \"10.0.0.2\""));
}

}  // namespace
