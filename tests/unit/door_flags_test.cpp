// The session's modes are bools, read by name; the drop files' -1 and "Y"
// are their codecs' (a flag field that is not exactly "-1" is no).
#include <gtest/gtest.h>

#include "framework/output/text_writer.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

TEST(DoorFlags, AreReadByName) {
  struct Mode {
    const char* mode;
    bool DoorState::*field;
    bool (*on)();
  } modes[] = {
      {"ansi_mode", &DoorState::ansi_mode, AnsiOn},
      {"colour_mode", &DoorState::colour_mode, ColourOn},
      {"local_display", &DoorState::local_display, LocalDisplayOn},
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

// Without ANSI the caller gets the plain text, colour or not.
TEST(DoorFlags, WithoutAnsiNoSequences) {
  fake::World world;
  world.StartRemoteSession();
  door.ansi_mode = false;
  door.colour_mode = true;
  WriteText("plain", {.fg = 14, .row = 5, .col = 10});
  EXPECT_EQ(world.line.sent, "plain");
  door.ansi_mode = true;
  world.line.sent.clear();
  WriteText("placed", {.fg = 14, .row = 5, .col = 10});
  EXPECT_EQ(world.line.sent.substr(0, 6), "\x1b[5;10");
}

}  // namespace
