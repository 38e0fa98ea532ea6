// The flags are read the way the Parts test them: a -1 flag is on only when
// it is exactly -1, so a 1 in ansi_mode sends no positioning or colour; the
// session's modes are bools, read by name.
#include <gtest/gtest.h>

#include "framework/output/text_writer.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

TEST(DoorFlags, AreOnOnlyForTheValueThePartsTest) {
  struct Case {
    const char* flag;
    int16_t DoorState::*field;
    bool (*on)();
    int16_t on_value;
  } cases[] = {
      {"ansi_mode", &DoorState::ansi_mode, AnsiOn, -1},
      {"colour_mode", &DoorState::colour_mode, ColourOn, -1},
      {"local_display", &DoorState::local_display, LocalDisplayOn, -1},
  };
  for (const Case& c : cases) {
    for (int16_t value : std::initializer_list<int16_t>{-1, 0, 1, 2, -2}) {
      door.*c.field = value;
      EXPECT_EQ(c.on(), value == c.on_value) << c.flag << " holding " << value;
    }
  }
  struct Mode {
    const char* mode;
    bool DoorState::*field;
    bool (*on)();
  } modes[] = {
      {"local_mode (no line)", &DoorState::local_mode, NoLine},
      {"use_fossil", &DoorState::use_fossil, UsesFossil},
      {"chat_active", &DoorState::chat_active, ChatActive},
      {"help_bar_shown", &DoorState::help_bar_shown, HelpBarShown},
  };
  for (const Mode& m : modes) {
    for (bool value : {false, true}) {
      door.*m.field = value;
      EXPECT_EQ(m.on(), value) << m.mode;
    }
  }
  for (bool value : {false, true}) {
    door.local_mode = value;
    EXPECT_EQ(RemotePresent(), !value);
  }
}

// A drop file that wrote 1 for ANSI: the caller gets the plain text, as for
// a caller without ANSI.
TEST(DoorFlags, AnAnsiFlagOfOneSendsNoSequences) {
  fake::World world;
  world.StartRemoteSession();
  door.ansi_mode = 1;
  door.colour_mode = 1;
  WriteText("plain", {.fg = 14, .row = 5, .col = 10});
  EXPECT_EQ(world.line.sent, "plain");
  door.ansi_mode = -1;
  world.line.sent.clear();
  WriteText("placed", {.fg = 14, .row = 5, .col = 10});
  EXPECT_EQ(world.line.sent.substr(0, 6), "\x1b[5;10");
}

}  // namespace
