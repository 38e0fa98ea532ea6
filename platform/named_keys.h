// Keys by name, as a door asks for them: a character, or one of the keys a
// caller's terminal sends as a sequence (arrows, Home, End, Page Up/Down,
// Insert, Delete, F1-F12) or as a control (Esc, Enter, Backspace, Tab).
// Pure, like the key decoder it is built on: bytes and the time go in.
//
// A caller's terminal is not known the way the sysop's is (no terminfo), so
// every family's sequences are taken: ESC [ A-D and ESC O A-D, ESC [ H/F and
// ESC [ 1/4/7/8 ~, ESC [ 2/3/5/6 ~, ESC O P-S and ESC [ 11-15/17-21/23/24 ~,
// Backspace as 8 or 127, Enter as CR (a line feed or NUL after it is no key).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"

namespace platform {

// In this order: the door's public names follow it.
enum class NamedKey : uint8_t {
  kCharacter,  // no named key: the character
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
};

struct KeyPress {
  NamedKey name = NamedKey::kCharacter;
  char character = 0;  // with kCharacter: printable ASCII or a control
  bool operator==(const KeyPress&) const = default;
};

// What a key in the keyboard's form (keyboard.h) is; nothing for a key with
// no name and no character (an Alt-letter, a line feed).
std::optional<KeyPress> NameKey(std::string_view key);

// The caller's bytes, one at a time, as keys.
class CallerKeyDecoder {
 public:
  CallerKeyDecoder();
  void Feed(uint8_t byte, int64_t now_ms);
  // The next key once one is complete (a lone Esc once its wait is over).
  std::optional<KeyPress> Next(int64_t now_ms);
  bool Waiting() const { return decoder_.Waiting(); }
  int64_t WaitUntil() const { return decoder_.WaitUntil(); }
  // What was fed and is no key yet, to give back to the line.
  std::string TakeHeld() { return decoder_.TakeHeld(); }

 private:
  KeyDecoder decoder_;
};

}  // namespace platform
