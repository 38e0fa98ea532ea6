// The viewer's flow on the fake platform, with a scripted caller.
#include <gtest/gtest.h>

#include "app/zentharo/viewer.h"
#include "framework/state/door_state.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

// Runs the whole viewer against a fake caller, clock and file directory. SetUp writes the screens
// and configuration. Each session test then schedules its input on the fake clock before Run,
// because RunViewer returns no control until the session is over. Checks afterwards read what was
// sent down the line, the drop file and the global door state.
class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    world.clock.SetTime(10, 0, 0);
    dir.Write("82", "OPENING-SCREEN");
    dir.Write("MENU", "MENU-SCREEN");
    dir.Write("1", "SCREEN-ONE");
    dir.Write("80", "SCREEN-EIGHTY");
    // The first line names the drop file, so a remote test must write DOOR.SYS into the same
    // directory before Run.
    dir.Write("door.cfg", dir.path() + "/DOOR.SYS\r\nThe Board\r\nSam\r\nSysop\r\n");
    world.process.command_tail = "door.cfg /FD";
    // A caller whose terminal answers the ANSI probe.
    world.line.on_send = [this](std::string_view bytes) {
      // Replies 100 ms after the cursor position request, and only when the request is sent by
      // itself in one piece.
      if (bytes == "\x1b[6n") world.line.CallerSends(world.In(100), "\x1b[1;1R");
    };
  }
  // The caller types each answer a few seconds after the previous one.
  void CallerAnswers(const std::vector<std::string>& answers) {
    // Times are fixed in advance: three answers arrive 5, 8 and 11 seconds from now, whatever the
    // viewer is doing then.
    int64_t at = world.Now() + 5000;
    for (const std::string& answer : answers) {
      world.line.CallerSends(at, answer);
      at += 3000;
    }
  }
  // The session ends by throwing ProgramEnd; catching it here lets the test go on to its checks.
  void Run() { EXPECT_THROW(zentharo::RunViewer(), platform::ProgramEnd); }
  // How many times the caller was sent a screen's text.
  int Shown(const std::string& text) {
    int count = 0;
    for (size_t at = world.line.sent.find(text); at != std::string::npos; at = world.line.sent.find(text, at + 1)) {
      ++count;
    }
    return count;
  }
  fake::World world;
  fake::TempDir dir;
};

TEST_F(Viewer, MenuAnswers) {
  struct Case {
    std::string answer, screen;
  } cases[] = {{"1", "1"}, {"80", "80"}, {"81", ""}, {"82", ""}, {"0", ""}, {"01", ""},
               {" 1", ""}, {"MENU", ""}, {"", ""},   {"-1", ""}, {"Q", ""}, {"7X", ""}};
  // An answer must match exactly, so "01" and " 1" fail. 82 and MENU are refused although SetUp
  // wrote files with those names.
  for (const Case& c : cases) EXPECT_EQ(zentharo::ScreenForAnswer(c.answer), c.screen) << c.answer;
}

TEST_F(Viewer, ARemoteSessionFromBannerToQ) {
  dir.Write("DOOR.SYS", fixtures::DoorSys({{19, "60"}}));
  CallerAnswers({"\r", "\r", "1\r", "\r", "81\r", "80\r", "\r", "q\r"});
  Run();
  EXPECT_NE(world.line.sent.find("ENTHARO"), std::string::npos);  // the title
  EXPECT_EQ(Shown("OPENING-SCREEN"), 1);
  EXPECT_EQ(Shown("SCREEN-ONE"), 1);
  EXPECT_EQ(Shown("SCREEN-EIGHTY"), 1);
  // Drawn at the start, after screen 1, after the refused 81 and after screen 80.
  EXPECT_EQ(Shown("MENU-SCREEN"), 4);
  EXPECT_NE(world.line.sent.find("Returning you to"), std::string::npos);
  EXPECT_EQ(world.line.sent.find("Thank you"), std::string::npos);  // Q ends without farewell
  EXPECT_EQ(dir.Read("DOOR.SYS").substr(0, 7), "COM1:\r\n");
  EXPECT_EQ(world.line.closes, 1);
}

TEST_F(Viewer, WithoutAnsiTheCallerIsSentBack) {
  world.line.on_send = nullptr;
  dir.Write("DOOR.SYS", fixtures::DoorSys({}));
  CallerAnswers({"\r", "\r"});
  Run();
  EXPECT_NE(world.line.sent.find("This Door requires ANSI.SYS compatibility!"), std::string::npos);
  EXPECT_NE(world.line.sent.find("Returning you to the The Board"), std::string::npos);
  EXPECT_NE(world.line.sent.find("Thank you for using"), std::string::npos);
}

TEST_F(Viewer, TheColourQuestionAndTheColourModePutBack) {
  dir.Write("DOOR.SYS", fixtures::DoorSys({{20, "NG"}}));
  // The colour question takes a bare y, without Return, while the menu's q needs one.
  CallerAnswers({"\r", "\r", "y", "q\r"});
  Run();
  EXPECT_NE(world.line.sent.find("You will need to be in Color Mode to play this game."), std::string::npos);
  EXPECT_EQ(Shown("MENU-SCREEN"), 1);
  EXPECT_FALSE(door.colour_mode);  // the caller's own setting goes back
}

TEST_F(Viewer, RefusingColourEndsWithTheFarewell) {
  dir.Write("DOOR.SYS", fixtures::DoorSys({{20, "NG"}}));
  CallerAnswers({"\r", "\r", "N"});
  Run();
  EXPECT_EQ(Shown("MENU-SCREEN"), 0);
  EXPECT_NE(world.line.sent.find("Thank you for using"), std::string::npos);
}

TEST_F(Viewer, TheMenuTimeLimitRedrawsTheMenu) {
  dir.Write("DOOR.SYS", fixtures::DoorSys({}));
  CallerAnswers({"\r", "\r"});
  // Q arrives 181 seconds in, 173 after the second Return: late enough for one redraw, too early
  // for another.
  world.line.CallerSends(world.In(5000 + 6000 + 170'000), "Q\r");
  Run();
  EXPECT_EQ(Shown("MENU-SCREEN"), 2);
}

TEST_F(Viewer, ALocalSessionGoesStraightToTheMenu) {
  world.process.command_tail = "LOCAL";
  world.line.on_send = nullptr;
  int64_t at = world.Now();
  for (const char* key : {"\r", "\r", "1", "\r", "\r", "Q", "\r"}) world.keyboard.Press(at += 2000, key);
  Run();
  EXPECT_EQ(world.line.sent, "");
  // No key left over means the session had exactly as many prompts as the script answers.
  EXPECT_EQ(world.keyboard.KeysLeft(), 0u);
}

}  // namespace
