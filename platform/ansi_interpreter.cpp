// PLACEHOLDER until the interpreter lands: teletype output only.
#include "platform/ansi_interpreter.h"

#include <algorithm>

#include "platform/console.h"

namespace platform {

void AnsiInterpreter::Reset() {}

void AnsiInterpreter::ScrollUp() {
  Console& c = console_;
  for (int row = c.window_top_; row < c.window_bottom_; ++row) {
    std::copy_n(c.cells_.begin() + row * kScreenCols, kScreenCols, c.cells_.begin() + (row - 1) * kScreenCols);
  }
  std::fill_n(c.cells_.begin() + (c.window_bottom_ - 1) * kScreenCols, kScreenCols, MakeCell(' ', c.attr_));
  c.Touch();
}

void AnsiInterpreter::Feed(std::string_view bytes) {
  Console& c = console_;
  for (unsigned char ch : bytes) {
    if (ch == '\r') {
      c.col_ = 1;
    } else if (ch == '\n') {
      if (c.row_ == c.window_bottom_) ScrollUp(); else if (c.row_ < kScreenRows) ++c.row_;
    } else {
      c.cells_[(c.row_ - 1) * kScreenCols + c.col_ - 1] = MakeCell(ch, c.attr_);
      if (++c.col_ > kScreenCols) {
        c.col_ = 1;
        if (c.row_ == c.window_bottom_) ScrollUp(); else if (c.row_ < kScreenRows) ++c.row_;
      }
    }
  }
  c.Touch();
}

}  // namespace platform
