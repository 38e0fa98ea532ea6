// ONELINERS on the kit's harness: a scripted caller on the virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "hingework/testing.h"
#include "wall.h"

namespace hwt = hingework::testing;

namespace {

// A directory of the test's own, for the nodes that share the wall.
class Nodes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "oneliners-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    shared_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(shared_); }
  // A caller of this name adds a line (or reads the wall only).
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): who, then what they write, as the wall shows it
  hwt::Outcome Visit(const std::string& name, const std::string& line, std::vector<std::string> arguments = {}) {
    hwt::Script caller;
    if (line.empty()) {
      caller.Type("n");
    } else {
      caller.Wait(2).Type("y").Wait(3).Type(line + "\r");
    }
    caller.Wait(1).Type("\r");
    hwt::SetUp set_up;
    set_up.caller.name = name;
    set_up.directory = Shared();
    set_up.arguments = std::move(arguments);
    return hwt::Run(kOneliners, Wall, set_up, caller);
  }
  const std::string& Shared() const { return shared_; }

 private:
  std::string shared_;
};

TEST_F(Nodes, ACallerAddsALineAndTheNextReadsIt) {
  hwt::Outcome first = Visit("ANN", "Hello, wall!");
  EXPECT_EQ(first.exit_status, 0) << first.standard_error;
  EXPECT_TRUE(first.screen.Contains("ANN: Hello, wall!")) << first.screen.Text();
  EXPECT_EQ(first.script_steps_left, 0);
  EXPECT_NE(first.sent.find("Thank you for using"), std::string::npos);
  // The caller's minutes went back into DOOR.SYS (line 19).
  EXPECT_NE(first.drop_file.find("\r\n60\r\n"), std::string::npos);
  EXPECT_NE(first.activity_log.find("ANN: wrote on the wall"), std::string::npos) << first.activity_log;

  hwt::Outcome second = Visit("BOB", "");
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_TRUE(second.screen.Contains("ANN: Hello, wall!")) << second.screen.Text();
  EXPECT_FALSE(second.screen.Contains("BOB:"));
}

TEST_F(Nodes, AnEmptyWallAndALineOfBlanksLeaveNothing) {
  hwt::Outcome out = Visit("ANN", "   ");
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_TRUE(out.screen.Contains("Nobody has written on the wall yet.")) << out.screen.Text();
}

// Only the last lines are shown, the oldest first: ten, or what --lines says.
TEST_F(Nodes, TheWallShowsTheLastLines) {
  for (int i = 1; i <= 12; ++i) Visit("N" + std::to_string(i), "line " + std::to_string(i));
  hwt::Outcome out = Visit("LAST", "");
  EXPECT_FALSE(out.screen.Contains("N2: line 2")) << out.screen.Text();
  EXPECT_TRUE(out.screen.Contains("N3: line 3"));
  EXPECT_TRUE(out.screen.Contains("N12: line 12"));
  out = Visit("LAST", "", {"--lines", "3"});
  EXPECT_FALSE(out.screen.Contains("N9: line 9")) << out.screen.Text();
  EXPECT_TRUE(out.screen.Contains("N10: line 10"));
}

// Nodes in directories of their own share the wall of --door-data.
TEST_F(Nodes, NodesShareTheDataDirectory) {
  for (const char* node : {"node1", "node2"}) {
    hwt::Script caller;
    caller.Type("y").Type(std::string("from ") + node + "\r").Type("\r");
    hwt::SetUp set_up;
    set_up.directory = Shared() + "/" + node;
    set_up.arguments = {"--door-data", Shared()};
    EXPECT_EQ(hwt::Run(kOneliners, Wall, set_up, caller).exit_status, 0);
  }
  hwt::Outcome out = Visit("READER", "", {"--door-data", Shared()});
  EXPECT_TRUE(out.screen.Contains("JOHN DOE: from node1")) << out.screen.Text();
  EXPECT_TRUE(out.screen.Contains("JOHN DOE: from node2"));
}

// A caller who walks away is timed out on the virtual clock, and the
// session still hands the caller back with the drop file written.
TEST_F(Nodes, ACallerWhoWalksAwayIsTimedOut) {
  hwt::SetUp set_up;
  set_up.directory = Shared();
  hwt::Outcome out = hwt::Run(kOneliners, Wall, set_up, {});
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_NE(out.sent.find("Keyboard timeout"), std::string::npos) << out.screen.Text();
  EXPECT_GE(out.elapsed_ms, 300'000);
  EXPECT_FALSE(out.drop_file.empty());
}

}  // namespace
