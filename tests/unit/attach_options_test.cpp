// The attach command's options: what they take, what they refuse, and that
// their command lines never start a session (IsConsoleCommand), good or bad.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/state/options.h"

namespace {

using hingework::CommandLine;
using hingework::IsConsoleCommand;
using hingework::ParseCommandLine;

// Node 0 is a real node, so -1 means none was given, while pid 0 means no pid. The bounds are
// tried on both sides: 32767 is taken and 32768 refused. An error doesn't wipe what was already
// read: "--attach 3 --pid 0" still leaves node 3, and a lone "--pid 12" leaves pid 12 but is
// refused for want of a node.
TEST(ConsoleCommandOptions, TakeTheirValuesOrSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    bool nodes;
    int node, pid;
    std::string error_option;  // "" for a good command line
  } cases[] = {
      {{"--nodes"}, true, -1, 0, ""},
      {{"--attach", "7"}, false, 7, 0, ""},
      {{"--attach=0"}, false, 0, 0, ""},
      {{"--attach", "32767", "--pid", "4194304"}, false, 32767, 4194304, ""},
      {{"--pid=12", "--attach=3"}, false, 3, 12, ""},
      {{"--attach", "32768"}, false, -1, 0, "--attach"},
      {{"--attach", "-1"}, false, -1, 0, "--attach"},
      {{"--attach"}, false, -1, 0, "--attach"},
      {{"--attach", "3", "--pid", "0"}, false, 3, 0, "--pid"},
      {{"--pid", "12"}, false, -1, 12, "--pid"},
      {{"--nodes", "--attach", "3"}, true, 3, 0, "--nodes"},
      {{"--nodes=yes"}, false, -1, 0, "--nodes"},
      {{"--attach", "3", "/FD"}, false, 3, 0, "--attach"},
      {{"/etc/door.cfg", "--nodes"}, true, -1, 0, "--nodes"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(line.nodes, c.nodes) << what;
    EXPECT_EQ(line.attach_node, c.node) << what;
    EXPECT_EQ(line.attach_pid, c.pid) << what;
    // The option blamed is compared exactly, while the message's wording is only printed on a
    // failure.
    EXPECT_EQ(line.error_option, c.error_option) << what << ": " << line.error;
    // The two error fields must be set together or not at all.
    EXPECT_EQ(line.error.empty(), c.error_option.empty()) << what;
    EXPECT_TRUE(IsConsoleCommand(line)) << what << ": starts no session, good or bad";
  }
}

// An unknown option such as "--bogus" must not turn a door's command line into a console command,
// nor must an empty one.
TEST(ConsoleCommandOptions, ASessionsCommandLineIsNone) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"/etc/door.cfg", "/FD"}, {"LOCAL"}, {"/etc/door.cfg", "--node", "3"}, {"/etc/door.cfg", "--bogus"}, {}}) {
    EXPECT_FALSE(IsConsoleCommand(ParseCommandLine(arguments))) << ::testing::PrintToString(arguments);
  }
}

}  // namespace
