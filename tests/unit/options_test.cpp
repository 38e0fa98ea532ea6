// The command line's options: taken out first, one argument at a time, in
// both spellings; what is left is the tail the switch rules read; a bad
// option is an error that names it; --help lists every option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/state/options.h"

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

// PORT or 127.0.0.1:PORT is a TCP port on the loopback, a value with a
// slash a Unix socket's path; any other host is refused by name.
TEST(Options, ConnectTakesALoopbackPortOrAPath) {
  const std::string longest = "/" + std::string(platform::kLongestSocketPath - 1, 's');
  struct Case {
    std::string value;
    int port;
    std::string path;
    const char* error;  // in the error, "" when taken
  } cases[] = {
      {"4000", 4000, "", ""},
      {"127.0.0.1:65535", 65535, "", ""},
      {"/work/bbs/e/1/scratch/wwivexec.sock", 0, "/work/bbs/e/1/scratch/wwivexec.sock", ""},
      {"./wwivexec.sock", 0, "./wwivexec.sock", ""},
      {longest, 0, longest, ""},
      {longest + "s", 0, "", "cannot take"},
      {"10.0.0.5:4000", 0, "", "127.0.0.1 only, not \"10.0.0.5\""},
      {"localhost:4000", 0, "", "127.0.0.1 only, not \"localhost\""},
      {":4000", 0, "", "127.0.0.1 only"},
      {"0", 0, "", "cannot take"},
      {"65536", 0, "", "cannot take"},
      {"40a", 0, "", "cannot take"},
      {"127.0.0.1:", 0, "", "cannot take"},
      {"wwivexec.sock", 0, "", "cannot take"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const CommandLine line = ParseCommandLine({"door.cfg", "--connect", c.value});
    EXPECT_EQ(line.tail, "door.cfg");
    if (*c.error != '\0') {
      EXPECT_EQ(line.error_option, "--connect");
      EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
      continue;
    }
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.connect_port, c.port);
    EXPECT_EQ(line.connect_path, c.path);
    EXPECT_EQ(ConnectTarget(line), c.port ? "127.0.0.1:" + std::to_string(c.port) : c.path);
  }
  // The last one given counts, as for every option.
  const CommandLine both = ParseCommandLine({"door.cfg", "--connect=/a/b.sock", "--connect=23"});
  EXPECT_EQ(both.connect_path, "");
  EXPECT_EQ(both.connect_port, 23);
}

TEST(Options, HelpListsEveryOptionTheEnvironmentAndTheStatuses) {
  const std::string usage = UsageText("zentharo");
  for (const char* text : {"--drop-file PATH", "--node N", "--telnet", "--charset cp437|utf8", "--connect PORT|PATH",
                           "--help", "--version", "/FD", "LOCAL", "HINGEWORK_COM<n>", "HINGEWORK_DRIVE_<X>",
                           "HINGEWORK_CONSOLE_DUMP", "HINGWK.ERR", "DOOR32.SYS", "Exit status", "never written back"}) {
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  }
}

// --help on a terminal of 80 columns, whatever the program is called: no
// line wider, none ending in a blank, every text still whole.
TEST(Options, HelpFitsEightyColumns) {
  for (const char* program : {"zentharo", "a-door-with-a-rather-long-name"}) {
    SCOPED_TRACE(program);
    const std::string usage = UsageText(program);
    size_t lines = 0;
    for (size_t at = 0; at < usage.size();) {
      const size_t end = usage.find('\n', at);
      ASSERT_NE(end, std::string::npos) << "the text ends with a line end";
      const std::string line = usage.substr(at, end - at);
      EXPECT_LE(line.size(), 80u) << line;
      EXPECT_FALSE(line.ends_with(" ")) << line;
      at = end + 1;
      ++lines;
    }
    EXPECT_GT(lines, 60u);
    // The lookup ignores case, --drop-file's as line 1's.
    EXPECT_EQ(usage.find("case kept"), std::string::npos);
  }
}

}  // namespace
