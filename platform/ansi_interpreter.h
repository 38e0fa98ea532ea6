// The ANSI interpreter of the local console: bytes in, cells out. The parser
// is a set of named states, each a table of byte ranges with an action and a
// next state (ansi_interpreter.cpp), so a sequence split across writes simply
// resumes in the state the last write left. It changes the console's cells,
// cursor, colours and beep count, and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

class Console;

class AnsiInterpreter {
 public:
  enum class State : uint8_t { kGround, kEscape, kCsiEntry, kCsiParam, kCsiIntermediate, kCsiIgnore };

  explicit AnsiInterpreter(Console& console) : console_(console) {}

  // Back to the ground state with no sequence pending; the saved cursor is
  // (1, 1).
  void Reset();
  void Feed(std::string_view bytes);
  // Scrolls the console's window up one row, blanking its last row in the
  // current colours. The caller touches the console.
  void ScrollUp();
  // Column 1 of the next row, scrolling as a line feed does.
  void LineEnd();

  State CurrentState() const { return state_; }

 private:
  struct Parser;  // the state tables and their actions
  friend struct Parser;

  // Evil sequences must cause no overflow and no long loops: a sequence keeps
  // at most this many parameters (the rest are read and dropped), and each
  // value saturates here, well past any row, column or SGR code.
  static constexpr int kMaxParams = 16;
  static constexpr uint16_t kMaxValue = 9999;
  static constexpr uint16_t kMissing = 0xFFFF;

  Console& console_;
  State state_ = State::kGround;
  std::array<uint16_t, kMaxParams> params_{};
  int param_count_ = 0;  // parameters begun, up to kMaxParams + 1
  uint8_t marker_ = 0;   // '<', '=', '>' or '?' right after ESC [, else 0
  bool changed_ = false;
  int saved_row_ = 1;
  int saved_col_ = 1;
};

}  // namespace platform
