// The painter: cells, cursor and colours to terminal bytes, and the small
// terminfo parameter expander cursor addressing needs (the painter stays pure,
// so it cannot ask curses to do it).
#include "platform/painter.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"

namespace platform {

namespace {

// PC colour n is terminal colour kPcToTerminal[n]: the PC counts blue first,
// terminals red first.
constexpr std::array<int, 8> kPcToTerminal = {0, 4, 2, 6, 1, 5, 3, 7};

// A runaway loop of beeps must not flood the terminal.
constexpr int kMostBellsPerPaint = 8;

struct Pen {
  int fg = -1;  // terminal colour numbers; -1 unknown
  int bg = -1;
  bool bold = false;
  bool blink = false;
};

Pen PenOf(int attr, const TerminalCaps& caps) {
  int fg = attr & 0x0F;
  Pen pen;
  if (caps.colours >= 16) {
    pen.fg = kPcToTerminal[fg & 7] + (fg & 8);
  } else {
    pen.fg = kPcToTerminal[fg & 7];
    pen.bold = (fg & 8) != 0;
  }
  pen.bg = kPcToTerminal[(attr >> 4) & 7];
  pen.blink = (attr & 0x80) != 0;
  return pen;
}

// Writes cells one by one, tracking where the terminal's cursor and pen are.
class Brush {
 public:
  Brush(const TerminalCaps& caps, const Frame& current, std::string& out)
      : caps_(caps), frame_(current), out_(out) {}

  void Home() { row_ = col_ = 1; }
  void StartAt(int row, int col) { row_ = row, col_ = col; }

  void SetPenFrom(int attr) {
    if (attr == kUnknownPen) return;
    pen_ = PenOf(attr, caps_);
    pen_known_ = true;
    attr_ = attr;
  }
  void Reset() {
    out_ += caps_.sgr0;
    pen_ = Pen{};
    pen_known_ = true;
    attr_ = kUnknownPen;
  }
  int attr() const { return attr_; }

  void Put(int row, int col) {
    MoveTo(row, col);
    uint16_t cell = frame_.cells[Index(row, col)];
    Use(CellAttr(cell));
    AppendCp437AsUtf8(out_, CellChar(cell));
    // At the terminal's last column the cursor is pending a wrap or has
    // wrapped: either way, not somewhere to count on.
    if (col >= frame_.cols) {
      row_ = 0;
    } else {
      ++col_;
    }
  }

  void MoveTo(int row, int col) {
    if (row_ == row && col_ == col) return;
    std::string jump = ExpandParameters(caps_.cup, row - 1, col - 1);
    if (row_ == row && col_ < col && RewriteCosts(col) <= jump.size()) {
      while (col_ < col) Put(row, col_);
      return;
    }
    out_ += jump;
    row_ = row;
    col_ = col;
  }

 private:
  static int Index(int row, int col) { return (row - 1) * kScreenCols + (col - 1); }

  // What writing the cells from the cursor up to `col` again would cost;
  // more than any jump when one of them needs other colours.
  size_t RewriteCosts(int col) const {
    size_t bytes = 0;
    std::string glyph;
    for (int c = col_; c < col; ++c) {
      uint16_t cell = frame_.cells[Index(row_, c)];
      if (!pen_known_ || CellAttr(cell) != attr_) return SIZE_MAX;
      glyph.clear();
      AppendCp437AsUtf8(glyph, CellChar(cell));
      bytes += glyph.size();
    }
    return bytes;
  }

  void Use(int attr) {
    if (pen_known_ && attr == attr_) return;
    Pen want = PenOf(attr, caps_);
    // Terminfo has no way to turn bold or blink off alone.
    if (!pen_known_ || (pen_.bold && !want.bold) || (pen_.blink && !want.blink)) Reset();
    if (want.bold && !pen_.bold) out_ += caps_.bold;
    if (want.blink && !pen_.blink) out_ += caps_.blink;
    if (want.fg != pen_.fg) out_ += caps_.foreground[want.fg];
    if (want.bg != pen_.bg) out_ += caps_.background[want.bg];
    pen_ = want;
    pen_known_ = true;
    attr_ = attr;
  }

  const TerminalCaps& caps_;
  const Frame& frame_;
  std::string& out_;
  int row_ = 0;  // 0: unknown
  int col_ = 0;
  Pen pen_;
  bool pen_known_ = false;
  int attr_ = kUnknownPen;
};

}  // namespace

Frame FrameOf(const Console& console, int rows, int cols) {
  Frame frame;
  frame.cells = console.Cells();
  frame.cursor_row = console.CursorRow();
  frame.cursor_col = console.CursorCol();
  frame.show_cursor = console.CursorVisible();
  frame.rows = rows;
  frame.cols = cols;
  return frame;
}

Painted Paint(const Frame* previous, const Frame& current, const TerminalCaps& caps, int bells) {
  Painted painted{{}, current};
  std::string& out = painted.bytes;
  const bool full = previous == nullptr || previous->rows != current.rows || previous->cols != current.cols;
  const int rows = std::min(current.rows, kScreenRows);
  const int cols = std::min(current.cols, kScreenCols);

  Brush brush(caps, current, out);
  if (full) {
    // Hidden while the whole screen is drawn, so it does not race across it.
    out += caps.civis;
    brush.Reset();
    if (!caps.home_and_clear.empty()) {
      out += caps.home_and_clear;
      brush.Home();
    }
  } else {
    brush.SetPenFrom(previous->pen);
    brush.StartAt(std::clamp(previous->cursor_row, 1, std::max(rows, 1)),
                  std::clamp(previous->cursor_col, 1, std::max(cols, 1)));
  }

  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      int i = (row - 1) * kScreenCols + (col - 1);
      if (!full && previous->cells[i] == current.cells[i]) continue;
      if (caps.last_cell_scrolls && row == current.rows && col == current.cols) continue;
      brush.Put(row, col);
    }
  }

  if (rows > 0 && cols > 0) {
    brush.MoveTo(std::clamp(current.cursor_row, 1, rows), std::clamp(current.cursor_col, 1, cols));
  }
  if (full || previous->show_cursor != current.show_cursor) {
    out += current.show_cursor ? caps.cnorm : caps.civis;
  }
  out.append(static_cast<size_t>(std::clamp(bells, 0, kMostBellsPerPaint)), '\a');
  painted.shown.pen = brush.attr();
  return painted;
}

// Terminfo's parameter language: a stack machine over %-codes. Cursor
// addressing needs little of it, but what it uses varies by terminal.
std::string ExpandParameters(std::string_view cap, int p1, int p2) {
  std::array<int, 9> params = {p1, p2};
  std::array<int, 26> variables{};
  std::array<int, 16> stack{};
  size_t depth = 0;
  auto push = [&](int value) {
    if (depth < stack.size()) stack[depth++] = value;
  };
  auto pop = [&]() { return depth > 0 ? stack[--depth] : 0; };
  // Skips from a %t or %e to the part that runs next; `to_else` stops at a
  // matching %e as well as at %;.
  auto skip = [&](size_t i, bool to_else) {
    int nesting = 0;
    while (i + 1 < cap.size()) {
      if (cap[i] != '%') {
        ++i;
        continue;
      }
      char c = cap[i + 1];
      i += 2;
      if (c == '?') ++nesting;
      if (c == ';' && nesting-- == 0) return i;
      if (c == 'e' && nesting == 0 && to_else) return i;
    }
    return cap.size();
  };

  std::string out;
  size_t i = 0;
  while (i < cap.size()) {
    char c = cap[i];
    if (c == '$' && i + 1 < cap.size() && cap[i + 1] == '<') {
      size_t end = cap.find('>', i);
      i = end == std::string_view::npos ? cap.size() : end + 1;
      continue;
    }
    if (c != '%' || i + 1 >= cap.size()) {
      out += c;
      ++i;
      continue;
    }
    c = cap[++i];
    ++i;
    int a = 0, b = 0;
    switch (c) {
      case '%': out += '%'; break;
      case 'c': out += static_cast<char>(pop()); break;
      case 'i': ++params[0], ++params[1]; break;
      case 'p':
        if (i < cap.size() && cap[i] >= '1' && cap[i] <= '9') push(params[cap[i++] - '1']);
        break;
      case 'P':
        if (i < cap.size() && cap[i] >= 'a' && cap[i] <= 'z') variables[cap[i++] - 'a'] = pop();
        break;
      case 'g':
        if (i < cap.size() && cap[i] >= 'a' && cap[i] <= 'z') push(variables[cap[i++] - 'a']);
        break;
      case '\'':
        if (i < cap.size()) push(static_cast<unsigned char>(cap[i++]));
        if (i < cap.size() && cap[i] == '\'') ++i;
        break;
      case '{': {
        int value = 0;
        while (i < cap.size() && cap[i] >= '0' && cap[i] <= '9') value = value * 10 + (cap[i++] - '0');
        if (i < cap.size() && cap[i] == '}') ++i;
        push(value);
        break;
      }
      case '+': b = pop(), a = pop(), push(a + b); break;
      case '-': b = pop(), a = pop(), push(a - b); break;
      case '*': b = pop(), a = pop(), push(a * b); break;
      case '/': b = pop(), a = pop(), push(b ? a / b : 0); break;
      case 'm': b = pop(), a = pop(), push(b ? a % b : 0); break;
      case '&': b = pop(), a = pop(), push(a & b); break;
      case '|': b = pop(), a = pop(), push(a | b); break;
      case '^': b = pop(), a = pop(), push(a ^ b); break;
      case '=': b = pop(), a = pop(), push(a == b); break;
      case '<': b = pop(), a = pop(), push(a < b); break;
      case '>': b = pop(), a = pop(), push(a > b); break;
      case 'A': b = pop(), a = pop(), push(a && b); break;
      case 'O': b = pop(), a = pop(), push(a || b); break;
      case '!': push(!pop()); break;
      case '~': push(~pop()); break;
      case '?': case ';': break;
      case 't':
        if (!pop()) i = skip(i, true);
        break;
      case 'e': i = skip(i, false); break;
      default: {
        // A printf conversion: [:][flags][width][.precision](d|o|x|X|s).
        size_t start = i - 1;
        if (c == ':') ++start;
        size_t end = start;
        while (end < cap.size() && std::string_view("-+# 0123456789.").find(cap[end]) != std::string_view::npos) ++end;
        if (end >= cap.size() || std::string_view("doxX").find(cap[end]) == std::string_view::npos) break;
        std::string format = "%" + std::string(cap.substr(start, end - start + 1));
        char text[64];
        std::snprintf(text, sizeof text, format.c_str(), pop());
        out += text;
        i = end + 1;
        break;
      }
    }
  }
  return out;
}

}  // namespace platform
