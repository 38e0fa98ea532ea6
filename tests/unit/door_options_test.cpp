// A door's own options: taken out of the command line with the framework's,
// before the switches are read, and handed to the door.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/state/command_line.h"
#include "framework/state/door_options.h"
#include "framework/state/options.h"
#include "hingework/hingework.h"
#include "hingework/testing.h"

using namespace hingework;

namespace {

// Checks how ParseCommandLine separates a door's declared options from the tail in which switches
// are sought, how UsageText lists them and how OptionValue hands them to a running door.
// SetDoorOptions sets state that the parser and the help text consult, so the fixture declares two
// options before each test and empties the list afterwards. The last test uses no fixture: its
// options come from the DoorIdentity passed to Run.
class DoorOwnOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty second field means the option takes no value; otherwise it names the value, as in
    // the error "--data needs a value: DIR".
    SetDoorOptions({{"--data", "DIR", "where the door keeps its files"}, {"--quiet", "", "no sound"}});
  }
  void TearDown() override { SetDoorOptions({}); }
};

TEST_F(DoorOwnOptions, TakenOutBeforeTheSwitches) {
  struct Case {
    std::vector<std::string> arguments;
    std::string tail;
    std::vector<std::pair<std::string, std::string>> values;
    std::string error;
  };
  // "--node 2" leaves the tail without entering door_values, being the framework's. Repeated
  // options are kept in order. After the unknown --datum, "x" stays in the tail.
  const Case cases[] = {
      // The value holds LOCAL and /FD: it is the door's, not a switch.
      {{"door.cfg", "--data", "/srv/local/x"}, "door.cfg", {{"--data", "/srv/local/x"}}, ""},
      {{"door.cfg", "/FD", "--data=/srv/fdoors", "--node", "2"}, "door.cfg /FD", {{"--data", "/srv/fdoors"}}, ""},
      {{"LOCAL", "--quiet", "--data", "a", "--data", "b"},
       "LOCAL",
       {{"--quiet", ""}, {"--data", "a"}, {"--data", "b"}},
       ""},
      {{"door.cfg", "--quiet=yes"}, "door.cfg", {}, "--quiet takes no value"},
      {{"door.cfg", "--data"}, "door.cfg", {}, "--data needs a value: DIR"},
      {{"door.cfg", "--datum", "x"}, "door.cfg x", {}, "unknown option --datum (--help lists them)"},
  };
  for (const Case& c : cases) {
    // back() needs at least one argument in each row.
    SCOPED_TRACE(c.arguments.back());
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.tail, c.tail);
    EXPECT_EQ(line.door_values, c.values);
    EXPECT_EQ(line.error, c.error);
  }
  const CommandLine value = ParseCommandLine({"door.cfg", "/FD", "--data", "/srv/local/x"});
  EXPECT_FALSE(AsksForLocalSession(NormaliseCommandLine(value.tail)));
  EXPECT_EQ(value.node, 0);
  EXPECT_TRUE(AsksForInheritedLine(NormaliseCommandLine(value.tail)));
}

TEST_F(DoorOwnOptions, HelpListsThemAfterTheFrameworks) {
  SetDoorOptions({{"--data", "DIR", "where the door keeps its files"}, {"--log", "FILE", "shadowed"}});
  const std::string help = UsageText("guess");
  const size_t own = help.find("Options of this door:\n");
  ASSERT_NE(own, std::string::npos) << help;
  // A missing "  --log FILE" gives npos, which no position exceeds, so this fails then too.
  EXPECT_GT(own, help.find("  --log FILE"));
  EXPECT_NE(help.find("  --data DIR", own), std::string::npos);
  EXPECT_NE(help.find("where the door keeps its files", own), std::string::npos);
  EXPECT_EQ(help.find("shadowed"), std::string::npos);  // --log is the framework's
}

// Through the harness: the door's identity declares them, the door reads
// the values.
TEST(DoorOwnOptionsInADoor, TheValuesReachTheDoor) {
  const DoorIdentity identity{
      .name = "OPTS",
      .options = {{.name = "--range", .value = "N", .help = "the top"}, {.name = "--easy", .help = "more hints"}}};
  // An optional tells an option given without a value (empty string) from one not given (nullopt).
  std::optional<std::string> range, easy, absent;
  const auto flow = [&] {
    range = OptionValue("--range");
    easy = OptionValue("--easy");
    absent = OptionValue("--absent");
  };
  hingework::testing::SetUp set_up;
  set_up.arguments = {"--range", "/srv/local/50", "--easy"};
  const hingework::testing::Outcome out = hingework::testing::Run(identity, flow, set_up);
  EXPECT_EQ(out.exit_status, 0) << out.standard_error;
  EXPECT_EQ(range, "/srv/local/50");
  EXPECT_EQ(easy, "");
  EXPECT_EQ(absent, std::nullopt);
  EXPECT_TRUE(out.sent.size() > 0);  // a remote session, not a local one

  // "--ranges" begins with the declared "--range", but names must match whole, so the run ends
  // with status 2.
  set_up.arguments = {"--ranges", "5"};
  const hingework::testing::Outcome refused = hingework::testing::Run(identity, flow, set_up);
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_NE(refused.standard_error.find("unknown option --ranges"), std::string::npos) << refused.standard_error;
}

}  // namespace
