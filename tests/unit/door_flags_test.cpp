// The flags are read the way the Parts test them: a -1 flag is on only when
// it is exactly -1, so a 1 in ansi_mode sends no positioning or colour; a
// remote is present only when local_mode is exactly 0.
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
      {"local_mode (no line)", &DoorState::local_mode, NoLine, 1},
      {"use_fossil", &DoorState::use_fossil, UsesFossil, 1},
      {"chat_active", &DoorState::chat_active, ChatActive, 1},
      {"help_bar_shown", &DoorState::help_bar_shown, HelpBarShown, 1},
  };
  for (const Case& c : cases) {
    for (int16_t value : std::initializer_list<int16_t>{-1, 0, 1, 2, -2}) {
      door.*c.field = value;
      EXPECT_EQ(c.on(), value == c.on_value) << c.flag << " holding " << value;
    }
  }
  for (int16_t value : std::initializer_list<int16_t>{-1, 0, 1}) {
    door.local_mode = value;
    EXPECT_EQ(RemotePresent(), value == 0) << "local_mode holding " << value;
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
