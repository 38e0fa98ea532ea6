// The painter: cells, cursor and colours to terminal bytes, drawing each
// character in the form the terminal's charset takes (terminal_glyphs.h).
#include "platform/painter.h"

#include <algorithm>

namespace platform {

namespace {

// PC colour n is terminal colour kPcToTerminal[n]: the PC counts blue first,
// terminals red first.
constexpr std::array<int, 8> kPcToTerminal = {0, 4, 2, 6, 1, 5, 3, 7};

// A runaway loop of beeps must not flood the terminal.
constexpr int kMostBellsPerPaint = 8;

// The size notice stands out from the screen behind it: black on grey.
constexpr uint8_t kNoticeAttr = 0x70;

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
  Brush(const TerminalCaps& caps, const Frame& current, std::string& out) : caps_(caps), frame_(current), out_(out) {}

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
    // Attributes off may take the line-drawing set with them, or not.
    if (!caps_.rmacs.empty()) alternate_ = Alternate::kUnknown;
  }
  int attr() const { return attr_; }

  // Back to the normal set, so the next paint (or the shell) starts there.
  void LeaveAlternate() {
    if (alternate_ != Alternate::kOff && !caps_.rmacs.empty()) out_ += caps_.rmacs;
    alternate_ = Alternate::kOff;
  }

  void Put(int row, int col) {
    MoveTo(row, col);
    uint16_t cell = frame_.cells[Index(row, col)];
    Use(CellAttr(cell));
    const GlyphForm& glyph = caps_.glyphs[CellChar(cell)];
    UseSet(glyph.alternate);
    out_ += glyph.bytes;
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
    std::string jump = WithPadding(ExpandParameters(caps_.cup, row - 1, col - 1), caps_.padding);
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

  enum class Alternate : uint8_t { kOff, kOn, kUnknown };

  // What writing the cells from the cursor up to `col` again would cost;
  // more than any jump when one of them needs other colours or the other
  // character set.
  size_t RewriteCosts(int col) const {
    size_t bytes = 0;
    for (int c = col_; c < col; ++c) {
      uint16_t cell = frame_.cells[Index(row_, c)];
      const GlyphForm& glyph = caps_.glyphs[CellChar(cell)];
      if (!pen_known_ || CellAttr(cell) != attr_) return SIZE_MAX;
      if (alternate_ != (glyph.alternate ? Alternate::kOn : Alternate::kOff)) return SIZE_MAX;
      bytes += glyph.bytes.size();
    }
    return bytes;
  }

  void UseSet(bool alternate) {
    const Alternate want = alternate ? Alternate::kOn : Alternate::kOff;
    if (alternate_ == want) return;
    out_ += alternate ? caps_.smacs : caps_.rmacs;
    alternate_ = want;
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
  Alternate alternate_ = Alternate::kOff;
};

}  // namespace

std::string SizeNotice(int rows, int cols) {
  if (rows >= kScreenRows && cols >= kScreenCols) return {};
  return " The console needs 80x25: this terminal is " + std::to_string(cols) + "x" + std::to_string(rows) + " ";
}

namespace {

// Text across a whole row of the frame, in the notice's colours.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the row, then its width
void LayRow(Frame& frame, int row, int width, std::string_view text) {
  for (int col = 1; col <= width; ++col) {
    const size_t at = static_cast<size_t>(col - 1);
    const uint8_t ch = at < text.size() ? static_cast<uint8_t>(text[at]) : ' ';
    frame.cells[(row - 1) * kScreenCols + (col - 1)] = MakeCell(ch, kNoticeAttr);
  }
}

// The hint in the status lines' own colours, a blank either side, at the end
// of the first run of blanks that holds it: never over their text.
void LayHint(Frame& frame, std::string_view hint) {
  const int needed = static_cast<int>(hint.size()) + 2;
  for (int row : {kScreenRows, kStatusRow}) {
    uint16_t* cells = frame.cells.data() + (row - 1) * kScreenCols;
    int run = 0;
    for (int col = 1; col <= kScreenCols + 1; ++col) {
      if (col <= kScreenCols && CellChar(cells[col - 1]) == ' ') {
        ++run;
        continue;
      }
      if (run >= needed) {
        const int first = col - 1 - static_cast<int>(hint.size());
        for (size_t i = 0; i < hint.size(); ++i) {
          uint16_t& cell = cells[first - 1 + static_cast<int>(i)];
          cell = MakeCell(static_cast<uint8_t>(hint[i]), CellAttr(cell));
        }
        return;
      }
      run = 0;
    }
  }
}

}  // namespace

Frame FrameOf(const Console& console, int rows, int cols, std::string_view hint) {
  Frame frame;
  frame.rows = rows;
  frame.cols = cols;
  if (console.Blanked()) {
    frame.cells.fill(MakeCell(' ', 0x07));
    frame.show_cursor = false;
  } else {
    frame.cells = console.Cells();
    frame.cursor_row = console.CursorRow();
    frame.cursor_col = console.CursorCol();
    frame.show_cursor = console.CursorVisible();
  }
  if (!hint.empty() && !console.Blanked() && console.StatusRowsKept()) LayHint(frame, hint);
  const std::string notice = SizeNotice(rows, cols);
  if (!notice.empty() && rows >= 1 && cols >= 1)
    LayRow(frame, std::min(rows, kScreenRows), std::min(cols, kScreenCols), notice);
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
    brush.LeaveAlternate();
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

  brush.LeaveAlternate();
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

}  // namespace platform
