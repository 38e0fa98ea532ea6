// The emulated screen's cells, cursor, window and colours. The ANSI
// interpreter that Write() feeds lives in ansi_interpreter.cpp.
#include "platform/console.h"

#include <algorithm>

#include "platform/ansi_interpreter.h"

namespace platform {

namespace {
int Clamp(int value, int low, int high) { return std::clamp(value, low, high); }
int Index(int row, int col) { return (row - 1) * kScreenCols + (col - 1); }
}  // namespace

Console::Console() : interpreter_(std::make_unique<AnsiInterpreter>(*this)) { Reset(); }

Console::~Console() = default;

void Console::Reset() {
  cells_.fill(MakeCell(' ', 0x07));
  row_ = 1;
  col_ = 1;
  cursor_visible_ = true;
  window_top_ = 1;
  window_bottom_ = 23;
  status_rows_kept_ = false;
  blanked_ = false;
  attr_ = 0x07;
  beeps_ = 0;
  interpreter_->Reset();
  Touch();
}

void Console::Touch() { ++version_; }

void Console::Write(std::string_view text) {
  interpreter_->Feed(text);
  if (write_hook_) write_hook_();
}

void Console::LineEnd() {
  interpreter_->LineEnd();
  Touch();
}

void Console::PutCursor(int row, int col) {
  row_ = Clamp(row, 1, kScreenRows);
  col_ = Clamp(col, 1, kScreenCols);
  Touch();
}

int Console::CursorRow() const { return row_; }
int Console::CursorCol() const { return col_; }

void Console::SetCursorVisible(bool visible) {
  if (cursor_visible_ != visible) Touch();
  cursor_visible_ = visible;
}

bool Console::CursorVisible() const { return cursor_visible_; }

void Console::SetWindow(int top, int bottom) {
  top = Clamp(top, 1, kScreenRows);
  bottom = Clamp(bottom, top, kScreenRows);
  window_top_ = top;
  window_bottom_ = bottom;
}

int Console::WindowTop() const { return window_top_; }
int Console::WindowBottom() const { return window_bottom_; }

void Console::KeepStatusRows(bool kept) { status_rows_kept_ = kept; }
bool Console::StatusRowsKept() const { return status_rows_kept_; }

void Console::SetBlanked(bool blanked) {
  if (blanked_ != blanked) Touch();
  blanked_ = blanked;
}

bool Console::Blanked() const { return blanked_; }

void Console::SetColours(int fg, int bg) {
  attr_ = static_cast<uint8_t>(((fg & 16) ? 0x80 : 0) | ((bg & 7) << 4) | (fg & 15));
}

uint8_t Console::Attribute() const { return attr_; }

void Console::WriteAt(int row, int col, std::string_view text, int fg, int bg) {
  row = Clamp(row, 1, kScreenRows);
  col = Clamp(col, 1, kScreenCols);
  uint8_t attr = static_cast<uint8_t>(((fg & 16) ? 0x80 : 0) | ((bg & 7) << 4) | (fg & 15));
  int c = col;
  for (unsigned char ch : text) {
    if (c > kScreenCols) break;
    cells_[Index(row, c)] = MakeCell(ch, attr);
    ++c;
  }
  row_ = row;
  col_ = std::min(c, kScreenCols);
  Touch();
}

void Console::PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  cells_[Index(row, col)] = MakeCell(ch, attr);
  Touch();
}

uint16_t Console::Cell(int row, int col) const {
  return cells_[Index(Clamp(row, 1, kScreenRows), Clamp(col, 1, kScreenCols))];
}

const ScreenImage& Console::Cells() const { return cells_; }

void Console::ClearWindow() {
  for (int row = window_top_; row <= ScrollBottom(); ++row) {
    std::fill_n(cells_.begin() + Index(row, 1), kScreenCols, MakeCell(' ', attr_));
  }
  row_ = window_top_;
  col_ = 1;
  Touch();
}

void Console::ClearAll() {
  cells_.fill(MakeCell(' ', attr_));
  row_ = 1;
  col_ = 1;
  Touch();
}

void Console::Beep() { ++beeps_; }
int Console::PendingBeeps() const { return beeps_; }
void Console::TakeBeeps() { beeps_ = 0; }

uint64_t Console::Version() const { return version_; }

void Console::SetWriteHook(std::function<void()> hook) { write_hook_ = std::move(hook); }

}  // namespace platform
