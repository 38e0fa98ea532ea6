// The door authors' options, each against the bytes the caller is sent: the
// kit passes them through to the framework's own procedures, so a field
// dropped, swapped or inverted on the way shows here.
#include <gtest/gtest.h>

#include <string>

#include "framework/state/door_state.h"
#include "hingework/hingework.h"
#include "platform/failure.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

// Starts a fake session for each case, sets an option or a door field, and checks the bytes the
// caller is sent or the value the call returns. The input a call will wait for is queued on the
// fake line beforehand, since the call blocks the test. Door state is global while each World is
// local, so a case starts its session first and then sets the door fields it depends on.
const std::string E = "\x1b";
// Built from E, so it has to stay below it: objects like these in one file are initialised in the
// order they are defined.
const std::string kReset = E + "[0m";

// A remote ANSI colour caller with the tracked cursor at the top left.
void StartAtTheTop(fake::World& world) {
  world.StartRemoteSession();
  // A Write given no row or column starts by moving to the tracked cursor, which is why the
  // expected bytes begin with a move to 1;1.
  door.cursor_row = 1;
  door.cursor_col = 1;
}

// Colours go in as PC numbers and come out as ANSI ones, with red and blue trading places.
// Foreground 14 is 8 + 6: the 8 gives the bold 1 and the 6 gives 33, while background 1 gives 44.
// Centring two characters gives column (80 - 2) / 2 = 39. Bright blinking text takes two
// sequences, and the second has no 0, so the bold of the first stays on.
TEST(KitOptions, WriteSendsWhatEachOptionAsks) {
  struct Case {
    const char* what;
    WriteOptions options;
    std::string sent;
  };
  const std::string home = E + "[1;1f";
  // Colour 15 on 0, which Write uses when the options name no colours. With markup on, "{x{" makes
  // three runs, an empty white one, a yellow x and another empty white one, each closed by its own
  // reset.
  const std::string white = E + "[1;37;40m";
  // clang-format off
  const Case cases[] = {
      {"the defaults",     {},                                 home + white + "Ab" + kReset},
      {"colours",          {.fg = 14, .bg = 1},                home + E + "[1;33;44mAb" + kReset},
      {"a dark colour",    {.fg = 2},                          home + E + "[0;32;40mAb" + kReset},
      {"a place",          {.row = 5, .col = 10},              E + "[5;10f" + white + "Ab" + kReset},
      {"centred",          {.row = 3, .centre = true},         E + "[3;39f" + white + "Ab" + kReset},
      {"a line end",       {.newline = true},                  home + white + "Ab" + kReset + "\r\n"},
      {"blinking",         {.blink = true},                    home + white + E + "[5;37;40mAb" + kReset},
      {"a dark blink",     {.fg = 7, .blink = true},           home + E + "[5;37;40mAb" + kReset},
      {"the bell",         {.bell = true},                     home + white + "Ab" + kReset + "\a"},
      {"upper case",       {.text_case = TextCase::kUpper},    home + white + "AB" + kReset},
      {"lower case",       {.text_case = TextCase::kLower},    home + white + "ab" + kReset},
      {"markup kept",      {},                                 home + white + "{x{" + kReset},
      {"markup expanded",  {.markup = true},                   home + white + kReset + E + "[1;33;40mx" + kReset + white + kReset},
  };
  // clang-format on
  for (const Case& c : cases) {
    fake::World world;
    StartAtTheTop(world);
    // The label picks the text: a case with "markup" in its name writes "{x{" and the others "Ab",
    // so renaming a case can change what it tests.
    const bool marked = std::string(c.what).find("markup") != std::string::npos;
    Write(marked ? "{x{" : "Ab", c.options);
    EXPECT_EQ(world.line.sent, c.sent) << c.what;
  }
}

TEST(KitOptions, AskEchoesPromptsAndEndsAsEachOptionAsks) {
  // The last two cases differ in auto_enter. With a length of 2, "abc" ends the input at b and the
  // c is neither echoed nor answered with a bell; with auto_enter off, the c is refused with a
  // bell and Enter ends the input.
  struct Case {
    const char* what;
    AskOptions options;
    std::string typed;
    std::string answer;
    std::string sent_has;    // a piece the caller is sent ("" for none)
    std::string sent_lacks;  // bytes none of which may reach the caller
  };
  // clang-format off
  const Case cases[] = {
      {"echoed in white",        {},                                   "pw\r",  "pw", E + "[1;37;40mp" + kReset, ""},
      {"a password",             {.echo = false},                      "pw\r",  "pw", "",                        "pw"},
      {"echo colours",           {.echo_fg = 10, .echo_bg = 4},        "a\r",   "a",  E + "[1;32;41ma" + kReset, ""},
      {"the prompt",             {.prompt = "Name: ", .prompt_fg = 14, .prompt_bg = 1, .prompt_row = 5, .prompt_col = 3},
                                                                       "\r",    "",   E + "[5;3f" + E + "[1;33;44mName: " + kReset, ""},
      {"the prompt's markup",    {.prompt = "{Go{"},                   "\r",    "",   E + "[1;33;40mGo", "{"},
      {"ends at the length",     {.max_length = 2},                    "abc",   "ab", "",                        "c\a"},
      {"waits for Enter",        {.max_length = 2, .auto_enter = false}, "abc\r", "ab", "\a",                     "c"},
  };
  // clang-format on
  for (const Case& c : cases) {
    fake::World world;
    StartAtTheTop(world);
    int64_t at = world.Now();
    // Each character is a read of its own, 100 ms after the last, all queued before AskTimed
    // begins to wait.
    for (char ch : c.typed) world.line.CallerSends(at += 100, std::string(1, ch));
    const Answer answer = AskTimed(c.options);
    EXPECT_EQ(answer.text, c.answer) << c.what;
    // An answer of Enter alone is also empty, so only this flag tells it from a wait that ran out.
    EXPECT_FALSE(answer.timed_out) << c.what;
    if (!c.sent_has.empty()) {
      EXPECT_NE(world.line.sent.find(c.sent_has), std::string::npos) << c.what;
    }
    if (!c.sent_lacks.empty()) {
      // find_first_of matches a single byte of the set, so one p or one w fails the password case;
      // find would need the two together.
      EXPECT_EQ(world.line.sent.find_first_of(c.sent_lacks), std::string::npos) << c.what;
    }
  }
}

TEST(KitOptions, TheTimeLimitIsAFlagAndAskKeepsItsMinusOne) {
  for (const bool timed : {true, false}) {
    fake::World world;
    StartAtTheTop(world);
    // Typed within the two seconds, so "-1" is a real answer here. Ask returns the same text when
    // the limit passes, and only AskTimed can tell the two apart.
    if (!timed) world.line.CallerSends(world.In(500), "-1\r");
    const AskOptions options{.time_limit = 2};
    const Answer answer = AskTimed(options);
    EXPECT_EQ(answer.timed_out, timed);
    EXPECT_EQ(answer.text, timed ? "" : "-1");
    if (timed) {
      // Nothing was queued in this case, so this second wait runs out as well.
      EXPECT_EQ(Ask(options), "-1") << "kit 1.0's answer past the limit";
    }
  }
}

TEST(KitOptions, CallerInALocalAndARemoteSession) {
  struct Case {
    const char* what;
    int16_t local_mode;
    int16_t ansi_mode;
    int16_t colour_mode;
    bool local, ansi, colour;
  };
  // The door's fields are numbers, with both 1 and -1 standing for yes, and Caller() has to turn
  // either into true.
  const Case cases[] = {
      {"a remote ANSI colour caller", 0, -1, -1, false, true, true},
      {"a remote caller without colour", 0, -1, 0, false, true, false},
      {"a remote caller without ANSI", 0, 0, 0, false, false, false},
      {"a local session", 1, -1, -1, true, true, true},
  };
  for (const Case& c : cases) {
    fake::World world;
    StartAtTheTop(world);
    door.local_mode = c.local_mode;
    door.ansi_mode = c.ansi_mode;
    door.colour_mode = c.colour_mode;
    door.user_name = "Sam Caller";
    door.node_number = 3;
    const CallerView caller = Caller();
    EXPECT_EQ(caller.local, c.local) << c.what;
    EXPECT_EQ(caller.ansi, c.ansi) << c.what;
    EXPECT_EQ(caller.colour, c.colour) << c.what;
    EXPECT_EQ(caller.name, "Sam Caller") << c.what;
    EXPECT_EQ(caller.node, 3) << c.what;
  }
}

TEST(KitOptions, SetColourIsWhatCallerAndTheNextWriteSee) {
  fake::World world;
  StartAtTheTop(world);
  SetColour(false);
  EXPECT_FALSE(Caller().colour);
  Write("x", {.fg = 14});
  // Without colour the requested 14 sends no colour sequence, but the cursor move and the closing
  // reset are still sent.
  EXPECT_EQ(world.line.sent, E + "[1;1fx" + kReset) << "the plain copy for a caller without colour";
  SetColour(true);
  EXPECT_TRUE(Caller().colour);
}

TEST(KitOptions, ShowFileSaysWhetherTheFileWasThereAndPausesWhenAsked) {
  fake::World world;
  fake::TempDir dir;
  StartAtTheTop(world);
  dir.Write("NEWS", "the news");
  // Queued before ShowFile is called, because the pause holds the call until the caller presses
  // Enter.
  world.line.CallerSends(world.In(500), "\r");
  EXPECT_TRUE(ShowFile("NEWS", {.pause = true}));
  EXPECT_NE(world.line.sent.find("ENTER"), std::string::npos);
  // Emptied so that the exact comparison below covers the second showing alone.
  world.line.sent.clear();
  EXPECT_TRUE(ShowFile("NEWS"));
  EXPECT_EQ(world.line.sent, "the news") << "no pause unless asked";
  EXPECT_FALSE(ShowFile("GONE"));
  EXPECT_TRUE(ShowFile("NEWS", false)) << "kit 1.0's form";
}

TEST(KitOptions, ReturnToBbsSaysGoodbyeOnlyWhenAsked) {
  struct Case {
    const char* what;
    void (*hand_back)();
    bool goodbye;
  };
  const Case cases[] = {
      {"the default", [] { ReturnToBbs(); }, true},
      {"no goodbye", [] { ReturnToBbs({.goodbye = false}); }, false},
      {"kit 1.0's form", [] { ReturnToBbs(false); }, false},
  };
  for (const Case& c : cases) {
    fake::World world;
    StartAtTheTop(world);
    door.door_name = "TESTDOOR";
    // ReturnToBbs leaves by throwing ProgramEnd; catching it here lets the test go on to look at
    // what was sent.
    EXPECT_THROW(c.hand_back(), platform::ProgramEnd) << c.what;
    // Comparing the search result with the flag checks both ways: the text must be there when
    // goodbye is true and absent when it is false.
    EXPECT_EQ(world.line.sent.find("Thank you for using") != std::string::npos, c.goodbye) << c.what;
  }
}

}  // namespace
