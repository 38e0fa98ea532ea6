// Fuzzes the local console. The input goes through the ANSI interpreter in
// one write and in pieces whose sizes come from the input, and both must
// leave the same screen. Then the input is read as a script that mixes
// writes with the console's placed operations (window, placed text, cursor,
// cells, clears, the status rows kept). The cursor must stay within 1-25 /
// 1-80 and the window within the screen throughout, and kept status rows
// must not change through writes and line ends, or the target aborts. The
// script run once more with nothing read until its end must leave the same
// console.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/console.h"

namespace {

using platform::Console;

void CheckBounds(const Console& c) {
  if (c.CursorRow() < 1 || c.CursorRow() > platform::kScreenRows) std::abort();
  if (c.CursorCol() < 1 || c.CursorCol() > platform::kScreenCols) std::abort();
  if (c.WindowTop() < 1 || c.WindowBottom() > platform::kScreenRows || c.WindowTop() > c.WindowBottom()) {
    std::abort();
  }
}

bool Same(const Console& a, const Console& b) {
  return a.Cells() == b.Cells() && a.CursorRow() == b.CursorRow() && a.CursorCol() == b.CursorCol() &&
         a.Attribute() == b.Attribute() && a.CursorVisible() == b.CursorVisible() &&
         a.PendingBeeps() == b.PendingBeeps();
}

// While the status rows are kept, nothing written through the interpreter
// or a line end may touch them.
template <typename Step>
void KeepsStatusRows(Console& c, Step step) {
  if (!c.StatusRowsKept()) return step();
  const platform::ScreenImage before = c.Cells();
  step();
  const size_t first = (platform::kStatusRow - 1) * platform::kScreenCols;
  if (!std::equal(before.begin() + first, before.end(), c.Cells().begin() + first)) std::abort();
}

// Reads the script: each step is an operation byte and its arguments.
class Script {
 public:
  explicit Script(std::string_view bytes) : bytes_(bytes) {}
  bool Done() const { return at_ >= bytes_.size(); }
  int Byte() { return Done() ? 0 : static_cast<uint8_t>(bytes_[at_++]); }
  // A coordinate a little beyond the screen on both sides, to test clamping.
  int Coordinate(int limit) { return Byte() % (limit + 4) - 2; }
  std::string_view Text(size_t most) {
    const size_t length = std::min<size_t>(static_cast<size_t>(Byte()) % (most + 1), bytes_.size() - at_);
    const std::string_view text = bytes_.substr(at_, length);
    at_ += length;
    return text;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// With `look` false nothing reads the console until the script is done, so
// it holds every change and makes them all at the end.
void RunScript(Console& c, std::string_view bytes, bool look) {
  Script script(bytes);
  while (!script.Done()) {
    switch (script.Byte() % 10) {
      case 0: {
        const int top = script.Coordinate(platform::kScreenRows);
        c.SetWindow(top, script.Coordinate(platform::kScreenRows));
        break;
      }
      case 1: {
        const int row = script.Coordinate(platform::kScreenRows);
        const int col = script.Coordinate(platform::kScreenCols);
        const int fg = script.Byte() % 32;
        const int bg = script.Byte() % 8;
        c.WriteAt(row, col, script.Text(90), fg, bg);
        break;
      }
      case 2: {
        const int row = script.Coordinate(platform::kScreenRows);
        c.PutCursor(row, script.Coordinate(platform::kScreenCols));
        break;
      }
      case 3: {
        const int row = script.Coordinate(platform::kScreenRows);
        const int col = script.Coordinate(platform::kScreenCols);
        const int ch = script.Byte();
        c.PutCell(row, col, static_cast<uint8_t>(ch), static_cast<uint8_t>(script.Byte()));
        break;
      }
      case 4:
        if (look) KeepsStatusRows(c, [&c] { c.LineEnd(); });
        else c.LineEnd();
        break;
      case 5: c.ClearWindow(); break;
      case 6: c.KeepStatusRows((script.Byte() & 1) != 0); break;
      default: {
        const std::string_view text = script.Text(255);
        if (look) KeepsStatusRows(c, [&c, text] { c.Write(text); });
        else c.Write(text);
        break;
      }
    }
    if (look) CheckBounds(c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Console whole;
  static Console pieces;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  whole.Reset();
  whole.Write(bytes);
  CheckBounds(whole);

  pieces.Reset();
  for (size_t at = 0, step = 0; at < size; ++step) {
    const size_t length = 1 + (data[step % size] * 7u + step) % 61;
    pieces.Write(bytes.substr(at, length));
    CheckBounds(pieces);
    at += length;
  }
  if (!Same(whole, pieces)) std::abort();

  whole.Reset();
  RunScript(whole, bytes, true);
  pieces.Reset();
  RunScript(pieces, bytes, false);
  if (!Same(whole, pieces) || whole.WindowTop() != pieces.WindowTop() ||
      whole.WindowBottom() != pieces.WindowBottom() || whole.StatusRowsKept() != pieces.StatusRowsKept()) {
    std::abort();
  }
  return 0;
}
