// The door authors' harness: a door's session in the process, on the
// virtual clock, from a fresh framework each run.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "hingework/hingework.h"
#include "hingework/testing.h"

namespace hwt = hingework::testing;
namespace hw = hingework;

namespace {

const hw::DoorIdentity kDoor{.name = "PROBE", .version = "1.0"};

// Greets the caller, asks once, shows the answer; then goes on past its
// hand-back to see that nothing after it runs.
int after_the_end = 0;
void Greeter() {
  hw::Write("Hi " + hw::Caller().name + ", " + std::to_string(hw::MinutesLeft()) + " left", {.newline = true});
  const std::string answer = hw::Ask({.max_length = 10, .auto_enter = false, .prompt = "? "});
  hw::Write("You said " + answer, {.fg = 14, .row = 5, .col = 3});
  hw::Pause();
  try {
    hw::ReturnToBbs();
  } catch (...) {
  }
  ++after_the_end;
  hw::Write("after the end");
  ++after_the_end;
}

TEST(Harness, ACallerScriptedToTheEnd) {
  after_the_end = 0;
  hwt::Script caller;
  caller.Type("forty-two\r").Wait(10).Type("\r");
  const hwt::Outcome out = hwt::Run(kDoor, Greeter, {}, caller);
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_EQ(out.screen.Row(1), "Hi JOHN DOE, 60 left");
  EXPECT_EQ(out.screen.Row(5), "  You said forty-two");
  EXPECT_EQ(out.screen.At(5, 3).fg, 14);
  EXPECT_EQ(out.screen.At(5, 3).ch, 'Y');
  EXPECT_NE(out.status_lines[0].find("JOHN DOE"), std::string::npos) << out.status_lines[0];
  EXPECT_EQ(out.script_steps_left, 0);
  EXPECT_GE(out.elapsed_ms, 10'000);
  // The flow returned after a caught end: nothing of it reached the caller.
  EXPECT_EQ(out.sent.find("after the end"), std::string::npos);
  EXPECT_LE(after_the_end, 1);
}

// What one run changes is gone at the next: the sysop's five minutes, the
// caller's screen.
TEST(Harness, EachRunStartsFresh) {
  hwt::Script sysop;
  sysop.Type("x\r").SysopPresses("Up").Wait(1).Type("\r");
  const hwt::Outcome given = hwt::Run(kDoor, Greeter, {}, sysop);
  EXPECT_NE(given.drop_file.find("\r\n65\r\n"), std::string::npos);  // DOOR.SYS line 19
  hwt::Script caller;
  caller.Type("y\r\r");
  const hwt::Outcome next = hwt::Run(kDoor, Greeter, {}, caller);
  EXPECT_EQ(next.screen.Row(1), "Hi JOHN DOE, 60 left");
  EXPECT_NE(next.drop_file.find("\r\n60\r\n"), std::string::npos);
}

TEST(Harness, LimitsRunOnTheVirtualClock) {
  struct Case {
    const char* what;
    int minutes_left;
    const char* said;
    int64_t at_least_ms;
  };
  const Case cases[] = {
      {"the caller walks away", 60, "Keyboard timeout", 300'000},
      {"the caller's time runs out", 4, "your time has expired", 120'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hwt::SetUp set_up;
    set_up.caller.minutes_left = c.minutes_left;
    const hwt::Outcome out = hwt::Run(kDoor, Greeter, set_up, {});
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_NE(out.sent.find(c.said), std::string::npos) << out.screen.Text();
    EXPECT_GE(out.elapsed_ms, c.at_least_ms);
  }
}

TEST(Harness, TheCallerHangsUp) {
  hwt::Script caller;
  caller.Type("ab").Wait(2).HangUp().Type("never read\r");
  const hwt::Outcome out = hwt::Run(kDoor, Greeter, {}, caller);
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_EQ(out.sent.find("You said"), std::string::npos);
  EXPECT_EQ(out.script_steps_left, 1);
  EXPECT_FALSE(out.drop_file.empty());
}

// Each format the harness writes from the figures reads back as them.
TEST(Harness, DropFilesFromTheFigures) {
  // DORINFOn.DEF says its node by its name.
  for (const char* name : {"DOOR.SYS", "DOOR32.SYS", "DORINFO4.DEF", "CALLINFO.BBS", "TRIBBS.SYS"}) {
    SCOPED_TRACE(name);
    hwt::SetUp set_up;
    set_up.drop_file_name = name;
    set_up.caller.name = "ANN SMITH";
    set_up.caller.minutes_left = 33;
    set_up.caller.node = 4;
    hwt::Script caller;
    caller.Type("\r\r");
    const hwt::Outcome out = hwt::Run(kDoor, Greeter, set_up, caller);
    EXPECT_EQ(out.exit_status, 0) << out.standard_error << out.error_log;
    EXPECT_EQ(out.screen.Row(1), "Hi ANN SMITH, 33 left") << out.screen.Text();
    EXPECT_NE(out.status_lines[0].find("4 "), std::string::npos) << out.status_lines[0];  // the node
  }
}

// LOCAL, or a drop file that makes the session local (CALLINFO.BBS's rate
// code 5): the keys come from the keyboard.
TEST(Harness, ALocalSessionTakesTheKeyboard) {
  hwt::SetUp local;
  local.local = true;
  hwt::SetUp callinfo_local;
  callinfo_local.drop_file_name = "CALLINFO.BBS";
  std::ifstream in(std::string(HINGEWORK_SOURCE_DIR) + "/tests/fixtures/dropfiles/callinfo_bbs/CALLINFO.BBS");
  callinfo_local.drop_file = std::string(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(callinfo_local.drop_file.substr(callinfo_local.drop_file.find('\n') + 1, 3), "3\r\n");
  callinfo_local.drop_file[callinfo_local.drop_file.find('\n') + 1] = '5';
  for (const hwt::SetUp& set_up : {local, callinfo_local}) {
    SCOPED_TRACE(set_up.drop_file_name);
    hwt::Script sysop;
    sysop.Type("local\r").Type("\r");
    const hwt::Outcome out = hwt::Run(kDoor, Greeter, set_up, sysop);
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(out.sent, "");
    EXPECT_TRUE(out.screen.Contains("  You said local")) << out.screen.Text();
    EXPECT_EQ(out.script_steps_left, 0);
  }
}

// A failure is the session's end too, with its status and its log line.
TEST(Harness, AnExceptionOutOfTheFlow) {
  const hwt::Outcome out = hwt::Run(kDoor, [] { throw std::runtime_error("the door's own"); });
  EXPECT_EQ(out.exit_status, 6);
  EXPECT_NE(out.error_log.find("the door's own"), std::string::npos) << out.error_log;
  EXPECT_NE(out.standard_error.find("the door's own"), std::string::npos);
}

}  // namespace
