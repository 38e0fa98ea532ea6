// The ANSI interpreter of the local console: bytes in, cells out. It keeps
// the state of a sequence that is split across writes.
#pragma once

#include <string_view>

namespace platform {

class Console;

class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(Console& console) : console_(console) {}
  void Reset();
  void Feed(std::string_view bytes);
  // Scrolls the console's window up one row, blanking its last row in the
  // current colours.
  void ScrollUp();

 private:
  Console& console_;
};

}  // namespace platform
