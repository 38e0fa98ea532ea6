// The real process service: the command tail as the door reads its
// switches, the environment, and the shell refused without a terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/process_linux.h"

namespace {

std::string TailOf(const std::vector<const char*>& argv) {
  platform::SystemProcess process(static_cast<int>(argv.size()), argv.data(), nullptr);
  return process.CommandTail();
}

TEST(SystemProcess, CommandTailJoinsTheArgumentsAfterTheProgramName) {
  struct Case {
    std::vector<const char*> argv;
    std::string tail;
  };
  const Case cases[] = {
      {{"zentharo"}, ""},
      {{"zentharo", "LOCAL"}, "LOCAL"},
      {{"zentharo", "/sbbs/node1/door.sys", "/FD", "/N1"}, "/sbbs/node1/door.sys /FD /N1"},
      // An argument the shell kept whole stays as it is, blanks and all.
      {{"zentharo", "a  b", "", "c"}, "a  b  c"},
  };
  for (const Case& c : cases) EXPECT_EQ(TailOf(c.argv), c.tail) << c.tail;
}

TEST(SystemProcess, GetEnvIsEmptyWhenUnset) {
  platform::SystemProcess process(0, nullptr, nullptr);
  setenv("HINGEWORK_PROCESS_TEST", "C:\\BBS", 1);
  EXPECT_EQ(process.GetEnv("HINGEWORK_PROCESS_TEST"), "C:\\BBS");
  unsetenv("HINGEWORK_PROCESS_TEST");
  EXPECT_EQ(process.GetEnv("HINGEWORK_PROCESS_TEST"), "");
}

TEST(SystemProcess, NoShellWithoutATerminal) {
  const char* argv[] = {"zentharo", "/FD"};
  platform::SystemProcess process(2, argv, nullptr);
  EXPECT_FALSE(process.RunShell("not shown"));
}

}  // namespace
