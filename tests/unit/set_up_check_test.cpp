// --check: a good set-up told line by line with status 0, and each failure
// start-up knows told as a problem with the session's status; nothing is
// logged, written, removed or opened, and no wait is sat out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/ending/error_trap.h"
#include "framework/input/file_viewer.h"
#include "framework/session/set_up_check.h"
#include "framework/session/startup.h"
#include "framework/state/door_state.h"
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
  // The screens a session needs, in the working directory.
  void Screens(const std::string& in = "") {
    for (const char* screen : {"82", "MENU"}) dir.Write(in + screen, "x");
  }
  int Problems() const {
    int n = 0;
    for (const std::string& line : world.process.said) n += line.rfind("problem: ", 0) == 0 ? 1 : 0;
    return n;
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
  for (const std::string& text :
       {std::string("configuration file: "), std::string("configuration line 2: The Board"), std::string("drop file: "),
        std::string("/node1/door.sys)"), std::string("format: DOOR.SYS"), std::string("caller: JOHN DOE"),
        std::string("node: 1 (DOOR.SYS line 4)"), std::string("time left: 60 minutes"),
        std::string("security level: 10"), std::string("ANSI: no"),
        std::string("line: standard input and output (/FD)"), "screens: " + dir.path() + "/art (--screens)",
        std::string("screens found: 82 MENU 1-3, 7"),
        "error log: " + dir.path() + "/HINGWK.ERR (in the working directory)"}) {
    EXPECT_TRUE(Said(text)) << text;
  }
  // The numbered screens are the sysop's choice: only 82 and MENU are needed.
  EXPECT_EQ(Problems(), 0);
  EXPECT_EQ(dir.Read("node1/door.sys"), fixtures::DoorSys({}));
  EXPECT_TRUE(platform::FileExists(dir.path() + "/.DOOR.SYS.4242.0.tmp"));
}

TEST_F(SetUpCheck, TellsTheLinesFilters) {
  Screens();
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
      {"a two-line configuration", "+", {}, exit_status::kConfiguration, "Input Past End"},
  };
  Screens();
  dir.Write("node1/door.sys", fixtures::DoorSys({}));
  dir.Write("empty/door.sys", "");
  dir.Write("short.cfg", dir.path() + "/node1/door.sys\r\nThe Board\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDoorState();
    std::vector<std::string> arguments;
    if (c.drop_file == "-") {
      arguments.push_back(dir.path() + "/nosuch.cfg");
    } else if (c.drop_file == "+") {
      arguments.push_back(dir.path() + "/short.cfg");
    } else if (!c.drop_file.empty()) {
      arguments.push_back(Config(dir.path() + "/" + c.drop_file));
    }
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Check(arguments), c.status);
    EXPECT_TRUE(Said(std::string("problem: ")) && Said(c.told));
    // What does not depend on the failed step is still checked.
    if (c.status != exit_status::kUsage) {
      EXPECT_TRUE(Said("screens found: 82 MENU") && Said("error log: "));
    }
  }
  EXPECT_EQ(dir.Read("empty/door.sys"), "");
}

// What only the BBS hands over is told as such: a DOOR32.SYS handle that is
// not open in the sysop's shell is no failure of the set-up.
TEST_F(SetUpCheck, WhatOnlyTheBbsHandsOverIsANote) {
  Screens();
  dir.Write("DOOR32.SYS", "2\r\n7\r\n38400\r\nBBS\r\n1\r\nJane Roe\r\nJR\r\n20\r\n30\r\n1\r\n9\r\n");
  EXPECT_EQ(Check({Config(dir.path() + "/DOOR32.SYS")}), 0);
  EXPECT_TRUE(Said("format: DOOR32.SYS"));
  EXPECT_TRUE(Said("node: 9"));
  EXPECT_TRUE(Said("line: descriptor 7, is not open (DOOR32.SYS 2/7)"));
  EXPECT_TRUE(Said("note: DOOR32.SYS names handle 7, which is not open here"));

  // WWIV's file: line type 0 and its socket on line 2, and a shell whose
  // standard output is no terminal.
  dir.Write("DOOR32.SYS", "0\n6\n38400\nWWIV 5.9.0\n2\nJane Roe\nJR\n20\n1800\n1\n9\n");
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
  Screens();
  dir.Write("DOOR32.SYS", "0\n6\n38400\nWWIV 5.9.0\n2\nJane Roe\nJR\n20\n1800\n1\n9\n");
  const std::string cfg = Config(dir.path() + "/DOOR32.SYS");
  EXPECT_EQ(Check({cfg, "--connect", "40917", "--telnet"}), 0);
  EXPECT_TRUE(Said("line: a connection to 127.0.0.1:40917 (--connect), made when the door starts, telnet"));
  EXPECT_TRUE(Said("note: the BBS listens there only while it starts the door"));
  EXPECT_EQ(Check({cfg, "--connect", "/bbs/e/1/scratch/wwivexec.sock"}), 0);
  EXPECT_TRUE(Said("line: a connection to /bbs/e/1/scratch/wwivexec.sock (--connect)"));
  EXPECT_EQ(Check({cfg, "--connect", "10.0.0.2:23"}), exit_status::kUsage);
  EXPECT_TRUE(Said("problem: command line: --connect reaches 127.0.0.1 only, not \"10.0.0.2\""));
}

// Without --screens, the screens are where a sysop puts them: the first of
// the working directory, the configuration file's directory and the
// installed screens that holds a MENU, in any case.
TEST_F(SetUpCheck, FindsTheScreensWhereASysopPutsThem) {
  using Why = ScreensPlace::Why;
  struct Case {
    const char* what;
    std::vector<std::string> menus;  // where a MENU is, below the test's directory
    std::vector<std::string> extra;
    Why why;
    std::string directory;  // below the working directory, or as --screens names it
  } cases[] = {
      {"the working directory's", {"MENU", "etc/MENU", "share/screens/MENU"}, {}, Why::kWorkingDirectory, ""},
      {"in any case", {"menu"}, {}, Why::kWorkingDirectory, ""},
      {"a directory is no MENU", {"MENU/1", "etc/MENU"}, {}, Why::kConfigurationDirectory, "/etc"},
      {"beside the configuration", {"etc/Menu", "share/screens/MENU"}, {}, Why::kConfigurationDirectory, "/etc"},
      {"the installed ones", {"share/screens/MENU"}, {}, Why::kInstalled, "/share/screens"},
      {"none: the working directory", {"share/MENU"}, {}, Why::kNone, ""},
      {"--screens wins", {"MENU", "etc/MENU"}, {"--screens", "/srv/art"}, Why::kOption, "/srv/art"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::TempDir node;  // the working directory
    std::filesystem::create_directories(node.path() + "/etc");
    std::filesystem::create_directories(node.path() + "/share/screens");
    for (const std::string& menu : c.menus) node.Write(menu, "x");
    node.Write("etc/door.cfg", "DOOR.SYS\r\nThe Board\r\nSam\r\nSysop\r\n");
    std::vector<std::string> arguments = {node.path() + "/ETC/DOOR.CFG"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    world.process.arguments = arguments;
    TakeCommandLine();
    const ScreensPlace place = FindScreens({node.path() + "/share/screens"});
    EXPECT_EQ(place.why, c.why);
    const bool below = c.why != Why::kOption && !c.directory.empty();
    EXPECT_EQ(place.directory, below ? node.path() + c.directory : c.directory);
  }
  // A local test session reads no configuration file.
  fake::TempDir node;
  node.Write("etc/MENU", "x");
  world.process.arguments = {node.path() + "/etc/door.cfg", "LOCAL"};
  TakeCommandLine();
  EXPECT_EQ(FindScreens({}).why, Why::kNone);
}

// The door's installed screens are where its package and its build's own
// prefix put them, named after the door: a build that lost the prefixes
// would never find the examples.
TEST_F(SetUpCheck, TheInstalledScreensAreTheDoorsOwnUnderEachPrefix) {
  door.door_name = "ZENTHARO";
  const std::vector<std::string> installed = InstalledScreens();
  EXPECT_NE(std::find(installed.begin(), installed.end(), "/usr/share/zentharo/screens"), installed.end())
      << testing::PrintToString(installed);
  for (const std::string& directory : installed) EXPECT_TRUE(directory.ends_with("/share/zentharo/screens"));
  door.door_name.clear();
  EXPECT_TRUE(InstalledScreens().empty());
}

// --check is a gate: whatever it calls a problem makes the status non-zero,
// also what a session would live with. A node the file's name gives, or
// one defaulted to 1, cannot contradict --node.
TEST_F(SetUpCheck, EveryProblemFailsTheCheck) {
  const std::string door_sys = fixtures::DoorSys({});
  const std::string door32 = "2\r\n-1\r\n0\r\nBBS\r\n1\r\nJ R\r\nJR\r\n20\r\n30\r\n1\r\n9\r\n";
  const std::string dorinfo =
      "BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n38400\r\n0\r\nJOHN\r\nDOE\r\nTOWN\r\n2\r\n10\r\n60\r\n-1\r\n";
  struct Case {
    const char* what;
    std::string drop_name;
    std::string drop_bytes;
    std::vector<std::string> extra;
    bool screens;  // 82 and MENU in the working directory
    int status;
    std::string told;  // "" for no problem
  };
  // clang-format off
  const Case cases[] = {
      {"a good set-up",         "door.sys",     door_sys, {"--node", "1"},                   true,  0, ""},
      {"--screens naming none", "door.sys",     door_sys, {"--screens", "/no/such/art"},     true,  kProblemsFound,
       "the screens directory /no/such/art does not exist"},
      {"--screens naming a file", "door.sys",   door_sys, {"--screens", "door.sys"},         true,  kProblemsFound,
       "/door.sys is not a directory"},
      {"no MENU",               "door.sys",     door_sys, {},                                false, kProblemsFound,
       "the screen MENU is missing"},
      {"DOOR.SYS line 4",       "door.sys",     fixtures::DoorSys({{4, "2"}}), {"--node", "3"}, true, kProblemsFound,
       "--node gives node 3, but DOOR.SYS line 4 says 2"},
      {"DOOR32.SYS line 11",    "door32.sys",   door32,   {"--node", "2"},                   true,  kProblemsFound,
       "--node gives node 2, but DOOR32.SYS line 11 says 9"},
      {"DOOR32.SYS line 11 as --node", "door32.sys", door32, {"--node", "9"},               true,  0, ""},
      {"a token left unfilled", "door32.sys",   door32,   {"--node", "%N"},                  true,  exit_status::kUsage,
       "--node"},
      {"DORINFO1.DEF's name",   "dorinfo1.def", dorinfo,  {"--node", "3"},                   true,  0, ""},
      {"a log in no directory", "door.sys",     door_sys, {"--log", "/no/such/dir/door.err"}, true, kProblemsFound,
       "the error log /no/such/dir/door.err cannot be written (its directory does not exist)"},
      {"a log that is a directory", "door.sys", door_sys, {"--log", "logs"},                 true,  kProblemsFound,
       "/logs cannot be written (it is not a regular file)"},
      {"a minute left",         "door.sys",     fixtures::DoorSys({{19, "1"}}), {},          true,  kProblemsFound,
       "less than 2 minutes left"},
  };
  // clang-format on
  std::filesystem::create_directories(dir.path() + "/logs");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDoorState();
    for (const char* screen : {"82", "MENU"}) std::filesystem::remove(dir.path() + "/" + screen);
    if (c.screens) Screens();
    dir.Write(c.drop_name, c.drop_bytes);
    std::vector<std::string> arguments = {Config(dir.path() + "/" + c.drop_name), "/FD"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Check(arguments), c.status);
    if (c.told.empty()) {
      EXPECT_EQ(Problems(), 0);
    } else {
      EXPECT_TRUE(Said("problem: ") && Said(c.told));
    }
  }
}

// What the kernel refuses the door's user is a problem too; root passes
// these permission checks, so they run only for another user.
TEST_F(SetUpCheck, WhatTheDoorsUserCannotReachFailsTheCheck) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads and writes whatever the modes say";
  Screens();
  dir.Write("door.sys", fixtures::DoorSys({}));
  dir.Write("art/MENU", "x");
  dir.Write("closed/HINGWK.ERR", "");
  ASSERT_EQ(chmod((dir.path() + "/art").c_str(), 0), 0);
  ASSERT_EQ(chmod((dir.path() + "/closed").c_str(), 0555), 0);
  const std::string cfg = Config(dir.path() + "/door.sys");
  EXPECT_EQ(Check({cfg, "/FD", "--screens", dir.path() + "/art"}), kProblemsFound);
  EXPECT_TRUE(Said("problem: the screens directory " + dir.path() + "/art cannot be read: Permission denied"));
  EXPECT_EQ(Check({cfg, "/FD", "--log", dir.path() + "/closed/new.err"}), kProblemsFound);
  EXPECT_TRUE(Said("cannot be written (no file can be made in its directory: Permission denied)"));
  ASSERT_EQ(chmod((dir.path() + "/closed/HINGWK.ERR").c_str(), 0444), 0);
  EXPECT_EQ(Check({cfg, "/FD", "--log", dir.path() + "/closed/HINGWK.ERR"}), kProblemsFound);
  EXPECT_TRUE(Said("/closed/HINGWK.ERR cannot be written (Permission denied)"));
  EXPECT_FALSE(platform::FileExists(dir.path() + "/closed/new.err"));
  chmod((dir.path() + "/art").c_str(), 0755);
  chmod((dir.path() + "/closed").c_str(), 0755);
}

}  // namespace
