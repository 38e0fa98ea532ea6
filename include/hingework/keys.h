// Hingework for door authors: one key at a time, by name. A key is what the
// caller's terminal sends for it, in any of the forms terminals use (the
// arrows as ESC [ A or ESC O A, Home as ESC [ H or ESC [ 1 ~, F1 as ESC O P
// or ESC [ 11 ~, Backspace as 8 or 127, Enter as CR, CR LF or CR NUL), or
// what the sysop types. While the door waits, everything that runs while it
// asks (Ask) runs: the status lines, the time and inactivity limits, the
// carrier, the sysop's keys and chat. A session that ends meanwhile never
// returns here.
//
// The sysop's keys keep their meaning on the sysop's keyboard: its arrows,
// Home, F3-F5 and F7-F10, Alt-X and Alt-N are the sysop's (time, level,
// help, chat, shell...), whether or not a caller is on, and never reach the
// door; every other key the sysop types reaches the door as the caller's
// would. So in a local session a door gets those keys from the test harness
// only (hingework/testing.h), which types as the caller. Nothing the caller
// sends is ever a sysop key.
//
//   const hingework::Key key = hingework::WaitKey({.time_limit = 60});
//   if (key.name == hingework::KeyName::kDown) ++line;
//   if (hingework::Choose("YNQ", {.default_key = 'Y'}) == 'Q') hingework::ReturnToBbs();
#pragma once

#include <string_view>

namespace hingework {

enum class KeyName : unsigned char {
  kCharacter,  // a key with no name: its character
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kEsc,
  kEnter,
  kBackspace,
  kTab,
  kTimedOut,  // no key came within the time limit
};

struct Key {
  KeyName name = KeyName::kTimedOut;
  // With KeyName::kCharacter: printable ASCII, or a control (Ctrl-A is 1).
  char character = 0;
  bool operator==(const Key&) const = default;
};

// Name the fields in this order (designated initialisers follow it).
struct KeyOptions {
  int time_limit = 0;  // seconds; 0: none. Past it the key is KeyName::kTimedOut.
};

// Waits for the next key; nothing is shown. Keys typed ahead come first, in
// the order typed.
Key WaitKey(const KeyOptions& options = {});

struct ChooseOptions {
  char default_key = 0;  // what Enter chooses; 0: Enter is ignored like any other key
  int time_limit = 0;    // seconds for the whole choice; 0: none. Past it the choice is 0.
};

// Waits for one of `keys` (letters in either case), ignoring every other
// key, and returns it as `keys` writes it; Enter gives the default. Nothing
// is shown.
char Choose(std::string_view keys, const ChooseOptions& options = {});

}  // namespace hingework
