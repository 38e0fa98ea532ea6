// The command line's options: taken out first, one argument at a time, in
// both spellings; what is left is the tail the switch rules read; a bad
// option is an error that names it; --help lists every option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/session/options.h"

using namespace hingework;

namespace {

TEST(Options, AreTakenOutAndTheRestIsTheTail) {
  // clang-format off
  struct Case {
    std::vector<std::string> arguments;
    std::string tail;
    std::string drop_file;
    int node;
    bool telnet;
    platform::LineCharset charset = platform::LineCharset::kCp437;
  } cases[] = {
      {{"/bbs/door.cfg", "/FD"}, "/bbs/door.cfg /FD", "", 0, false},
      {{"/bbs/door.cfg", "/FD", "--drop-file", "/sbbs/node 3/door32.sys", "--node", "3"},
       "/bbs/door.cfg /FD", "/sbbs/node 3/door32.sys", 3, false},
      {{"--drop-file=/a/DOOR.SYS", "door.cfg", "--node=12", "--telnet"}, "door.cfg", "/a/DOOR.SYS", 12, true},
      {{"door.cfg", "--", "--node", "3"}, "door.cfg --node 3", "", 0, false},
      {{"LOCAL"}, "LOCAL", "", 0, false},
      {{}, "", "", 0, false},
      // A value that looks like an option is taken as the value.
      {{"door.cfg", "--drop-file", "--telnet"}, "door.cfg", "--telnet", 0, false},
      {{"door.cfg", "/FD", "--charset", "utf8", "--telnet"}, "door.cfg /FD", "", 0, true,
       platform::LineCharset::kUtf8},
      {{"door.cfg", "--charset=utf8", "--charset=cp437"}, "door.cfg", "", 0, false, platform::LineCharset::kCp437},
  };
  // clang-format on
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.tail, c.tail);
    EXPECT_EQ(line.drop_file, c.drop_file);
    EXPECT_EQ(line.node, c.node);
    EXPECT_EQ(line.telnet, c.telnet);
    EXPECT_EQ(line.charset, c.charset);
  }
}

TEST(Options, ABadOptionIsAnErrorNamingIt) {
  struct Case {
    std::vector<std::string> arguments;
    std::string option;
  } cases[] = {
      {{"door.cfg", "--bogus"}, "--bogus"},
      {{"door.cfg", "--node"}, "--node"},
      {{"door.cfg", "--node", "0"}, "--node"},
      {{"door.cfg", "--node", "x3"}, "--node"},
      {{"door.cfg", "--node=99999"}, "--node"},
      {{"door.cfg", "--drop-file="}, "--drop-file"},
      {{"door.cfg", "--telnet=yes"}, "--telnet"},
      {{"door.cfg", "--charset", "latin1"}, "--charset"},
      {{"door.cfg", "--charset=UTF-8"}, "--charset"},
      {{"door.cfg", "--charset"}, "--charset"},
      {{"--help=me"}, "--help"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.error_option, c.option) << line.error;
    EXPECT_NE(line.error.find(c.option), std::string::npos) << line.error;
  }
}

TEST(Options, HelpListsEveryOptionTheEnvironmentAndTheStatuses) {
  const std::string usage = UsageText("zentharo");
  for (const char* text : {"--drop-file PATH", "--node N", "--telnet", "--charset cp437|utf8", "--help", "--version",
                           "/FD", "LOCAL", "HINGEWORK_COM<n>", "HINGEWORK_DRIVE_<X>", "HINGEWORK_CONSOLE_DUMP",
                           "HINGWK.ERR", "DOOR32.SYS", "Exit status", "never written back"}) {
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  }
}

}  // namespace
