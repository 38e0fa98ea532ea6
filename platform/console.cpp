// The emulated screen's cells, cursor, window and colours, and the changes
// noted until something reads them. The ANSI interpreter that Write() feeds
// lives in ansi_interpreter.cpp.
#include "platform/console.h"

#include <algorithm>

#include "platform/ansi_interpreter.h"

namespace platform {

namespace {
// Keeps an 80 x 25 text screen that is brought up to date lazily. Setters and writes append a Held
// entry to held_, with copied text in held_text_ or lent text left where it lies. Readers call
// Settle, which replays the entries in order through Make and the interpreter before the state is
// returned. Row, column, colour and cell members therefore show the made state only, and must not
// be read directly while entries are held. Replay depends on order: the text carries no offsets,
// just lengths.
int Clamp(int value, int low, int high) { return std::clamp(value, low, high); }
int Index(int row, int col) { return (row - 1) * kScreenCols + (col - 1); }
// Blinking colours 16-31 fold into bit 7: fg 31 on bg 1 gives 0x80 | 0x10 | 0x0F = 0x9F.
uint8_t AttributeOf(int fg, int bg) {
  return static_cast<uint8_t>(((fg & 16) ? 0x80 : 0) | ((bg & 7) << 4) | (fg & 15));
}
// Braced Held initialisers refuse an implicit narrowing from int; the values passed here are
// already within the screen, so none is cut.
int16_t Short(int value) { return static_cast<int16_t>(value); }

// Text is held in pieces this large, each filled before the next is begun.
constexpr size_t kTextPiece = 64 * 1024;
// So many spare blocks are kept at most: as many as the most held takes.
constexpr size_t kMostSpareBlocks = Console::kMostHeldBytes / kTextPiece + 1;
// So many changes without text are held at most (status lines, placed
// text): a session that nobody watches for hours holds no more.
constexpr size_t kMostHeldChanges = 4096;
}  // namespace

Console::Console() : interpreter_(std::make_unique<AnsiInterpreter>(*this)) { Reset(); }

// Defined here because the header only declares AnsiInterpreter, and unique_ptr needs the whole
// type to delete it.
Console::~Console() = default;

void Console::Reset() {
  // Nothing noted before a reset shows after it.
  held_.clear();
  // Emptied but not removed, so the pieces serve again; held_pieces_ at 0 makes Note start from
  // the first.
  for (std::string& piece : held_text_) piece.clear();
  kept_blocks_.clear();
  held_pieces_ = 0;
  held_bytes_ = 0;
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
  // The version goes on counting across a reset, so a painter that compares versions sees the
  // blank screen as a change.
  Touch();
}

void Console::Touch() { ++version_; }

void Console::WriteLent(std::string_view text) {
  // Lent text that begins exactly where the last lent write ended extends that entry: 1000 bytes
  // at p, then 200 at p + 1000, become one entry of 1200. Anything noted in between, or a gap,
  // starts a new one.
  if (!held_.empty() && held_.back().change == Change::kWrite && held_.back().lent != nullptr &&
      held_.back().lent + held_.back().length == text.data()) {
    held_.back().length += static_cast<uint32_t>(text.size());
  } else {
    held_.push_back({Change::kWrite, 0, 0, 0, 0, static_cast<uint32_t>(text.size()), text.data()});
  }
  held_bytes_ += text.size();
  // Settling here still precedes the caller's Keep, so the lent bytes are in place while they are
  // read.
  if (held_bytes_ > kMostHeldBytes || held_.size() > kMostHeldChanges) Settle();
  if (write_hook_) write_hook_();
}

void Console::Keep(std::string block) {
  // Nothing lent from it is held any more: it serves the next read at once.
  if (held_.empty()) {
    Spare(std::move(block));
    return;
  }
  // Entries may still point into the block, so it must live until Settle has fed them. Blocks wait
  // here only while something is held.
  kept_blocks_.push_back(std::move(block));
}

void Console::Spare(std::string block) {
  // With the limit reached, the block is simply freed on return.
  if (spare_blocks_.size() >= kMostSpareBlocks) return;
  block.clear();
  spare_blocks_.push_back(std::move(block));
}

std::string Console::SpareBlock() {
  if (spare_blocks_.empty()) return {};
  std::string block = std::move(spare_blocks_.back());
  spare_blocks_.pop_back();
  return block;
}

void Console::Note(Held held, std::string_view text) {
  // Successive copied writes share one entry, so many small writes do not run into
  // kMostHeldChanges. A lent write in between ends the run, or its text would be replayed out of
  // order.
  if (held.change == Change::kWrite && !held_.empty() && held_.back().change == Change::kWrite &&
      held_.back().lent == nullptr) {
    held_.back().length += static_cast<uint32_t>(text.size());
  } else {
    held.length = static_cast<uint32_t>(text.size());
    held_.push_back(held);
  }
  while (!text.empty()) {
    // A piece is filled to its last byte before the next is taken. With 65000 bytes in the piece,
    // 1000 more split into 536 here and 464 in the next.
    if (held_pieces_ == 0 || held_text_[held_pieces_ - 1].size() == kTextPiece) {
      // Pieces are kept once made: faulting fresh memory in for every
      // screen would cost more than the copy.
      if (held_pieces_ == held_text_.size()) held_text_.emplace_back().reserve(kTextPiece);
      ++held_pieces_;
    }
    std::string& piece = held_text_[held_pieces_ - 1];
    const size_t take = std::min(text.size(), kTextPiece - piece.size());
    piece.append(text.substr(0, take));
    text.remove_prefix(take);
    held_bytes_ += take;
  }
  // Checked only after all the text is copied: the entry's length already counts the whole of it,
  // and Settle would otherwise read past the pieces.
  if (held_bytes_ > kMostHeldBytes || held_.size() > kMostHeldChanges) Settle();
}

void Console::Settle() const {
  if (held_.empty()) return;
  // Only ever called on the one console, which is never defined const: the
  // readers are const to their callers, and bringing the cells up to date
  // changes nothing they can tell.
  Console& self = const_cast<Console&>(*this);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  std::vector<Held> held;
  std::vector<std::string> text;
  // The lists are taken out before the replay, so a reader called during it finds nothing held and
  // returns at once instead of replaying twice.
  held.swap(self.held_);
  text.swap(self.held_text_);
  self.held_bytes_ = 0;
  self.held_pieces_ = 0;
  // piece and at run on through all the entries: each must consume exactly its own length, or
  // every later text shifts.
  size_t piece = 0;
  size_t at = 0;
  std::string joined;
  std::vector<std::string> blocks;
  // Owning the blocks here keeps the lent bytes alive through the loop.
  blocks.swap(self.kept_blocks_);
  for (const Held& change : held) {
    size_t left = change.length;
    if (change.lent != nullptr) {
      self.interpreter_->Feed(std::string_view(change.lent, left));
      continue;
    }
    if (change.change == Change::kWrite) {
      // The interpreter takes a sequence split between pieces whole.
      while (left > 0) {
        const size_t take = std::min(left, text[piece].size() - at);
        self.interpreter_->Feed(std::string_view(text[piece]).substr(at, take));
        at += take;
        left -= take;
        if (at == text[piece].size()) ++piece, at = 0;
      }
      continue;
    }
    // Make wants one unbroken view, and a placed text may lie across two pieces.
    joined.clear();
    while (left > 0) {
      const size_t take = std::min(left, text[piece].size() - at);
      joined.append(std::string_view(text[piece]).substr(at, take));
      at += take;
      left -= take;
      if (at == text[piece].size()) ++piece, at = 0;
    }
    self.Make(change, joined);
  }
  // Their memory serves the next text; nothing noted meanwhile (a settle
  // notes nothing) is lost.
  for (std::string& used : text) used.clear();
  held.clear();
  // Only now can the blocks be emptied, since no entry points into them any more.
  for (std::string& block : blocks) self.Spare(std::move(block));
  if (self.held_.empty()) self.held_.swap(held);
  if (self.held_text_.empty()) self.held_text_.swap(text);
}

void Console::Release() {
  // Settling first is what allows the text and blocks to be freed; it also moves kept blocks to
  // the spares, which go next.
  Settle();
  spare_blocks_.clear();
  spare_blocks_.shrink_to_fit();
  held_text_.clear();
  held_text_.shrink_to_fit();
  held_.shrink_to_fit();
}

void Console::Make(const Held& held, std::string_view text) {
  switch (held.change) {
    case Change::kWrite: interpreter_->Feed(text); break;
    case Change::kLineEnd:
      interpreter_->LineEnd();
      Touch();
      break;
    case Change::kPutCursor:
      row_ = held.a;
      col_ = held.b;
      Touch();
      break;
    case Change::kCursorVisible:
      // Compared before the assignment: setting the same visibility again costs no repaint.
      if (cursor_visible_ != (held.a != 0)) Touch();
      cursor_visible_ = held.a != 0;
      break;
    // No Touch: the window alters where later text goes, not what is on the screen now.
    case Change::kWindow:
      window_top_ = held.a;
      window_bottom_ = held.b;
      break;
    case Change::kStatusRows: status_rows_kept_ = held.a != 0; break;
    case Change::kBlanked:
      if (blanked_ != (held.a != 0)) Touch();
      blanked_ = held.a != 0;
      break;
    case Change::kColours: attr_ = held.attr; break;
    case Change::kWriteAt: {
      int c = held.b;
      for (unsigned char ch : text) {
        // Text past column 80 is dropped: five bytes from column 78 fill 78, 79 and 80, c stops at
        // 81, and the cursor is put on 80.
        if (c > kScreenCols) break;
        cells_[Index(held.a, c)] = MakeCell(ch, held.attr);
        ++c;
      }
      row_ = held.a;
      col_ = std::min(c, kScreenCols);
      Touch();
      break;
    }
    case Change::kPutCell:
      cells_[Index(held.a, held.b)] = MakeCell(held.ch, held.attr);
      Touch();
      break;
    case Change::kClearWindow:
      // With the status rows kept and a window starting at row 24, the bottom is 23 and nothing is
      // cleared, though the cursor still goes to the window's top.
      for (int row = window_top_; row <= MadeScrollBottom(); ++row) {
        std::fill_n(cells_.begin() + Index(row, 1), kScreenCols, MakeCell(' ', attr_));
      }
      row_ = window_top_;
      col_ = 1;
      Touch();
      break;
    case Change::kClearAll:
      cells_.fill(MakeCell(' ', attr_));
      row_ = 1;
      col_ = 1;
      Touch();
      break;
    case Change::kBeep: ++beeps_; break;
  }
}

void Console::Write(std::string_view text) {
  Note({Change::kWrite, 0, 0, 0, 0, 0}, text);
  // Called after the text is noted, so a hook that reads the console sees this write.
  if (write_hook_) write_hook_();
}

void Console::LineEnd() { Note({Change::kLineEnd, 0, 0, 0, 0, 0}); }

void Console::PutCursor(int row, int col) {
  Note({Change::kPutCursor, 0, 0, Short(Clamp(row, 1, kScreenRows)), Short(Clamp(col, 1, kScreenCols)), 0});
}

int Console::CursorRow() const {
  Settle();
  return row_;
}

int Console::CursorCol() const {
  Settle();
  return col_;
}

void Console::SetCursorVisible(bool visible) { Note({Change::kCursorVisible, 0, 0, Short(visible ? 1 : 0), 0, 0}); }

bool Console::CursorVisible() const {
  Settle();
  return cursor_visible_;
}

void Console::SetWindow(int top, int bottom) {
  top = Clamp(top, 1, kScreenRows);
  // Clamped against the top already corrected, so the window has at least one row: (10, 5) becomes
  // 10 to 10.
  bottom = Clamp(bottom, top, kScreenRows);
  Note({Change::kWindow, 0, 0, Short(top), Short(bottom), 0});
}

int Console::WindowTop() const {
  Settle();
  return window_top_;
}

int Console::WindowBottom() const {
  Settle();
  return window_bottom_;
}

void Console::KeepStatusRows(bool kept) { Note({Change::kStatusRows, 0, 0, Short(kept ? 1 : 0), 0, 0}); }

bool Console::StatusRowsKept() const {
  Settle();
  return status_rows_kept_;
}

int Console::TextBottom() const {
  Settle();
  return MadeTextBottom();
}

int Console::ScrollBottom() const {
  Settle();
  return MadeScrollBottom();
}

void Console::SetBlanked(bool blanked) { Note({Change::kBlanked, 0, 0, Short(blanked ? 1 : 0), 0, 0}); }

bool Console::Blanked() const {
  Settle();
  return blanked_;
}

void Console::SetColours(int fg, int bg) { Note({Change::kColours, AttributeOf(fg, bg), 0, 0, 0, 0}); }

uint8_t Console::Attribute() const {
  Settle();
  return attr_;
}

void Console::WriteAt(int row, int col, std::string_view text, int fg, int bg) {
  Note({Change::kWriteAt, AttributeOf(fg, bg), 0, Short(Clamp(row, 1, kScreenRows)), Short(Clamp(col, 1, kScreenCols)),
        0},
       text);
}

void Console::PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  // Ignored rather than clamped, as clamping would overwrite a cell on the edge.
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  Note({Change::kPutCell, attr, ch, Short(row), Short(col), 0});
}

uint16_t Console::Cell(int row, int col) const {
  Settle();
  return cells_[Index(Clamp(row, 1, kScreenRows), Clamp(col, 1, kScreenCols))];
}

// The reference is to the live cells: a later settle changes what it shows.
const ScreenImage& Console::Cells() const {
  Settle();
  return cells_;
}

void Console::ClearWindow() { Note({Change::kClearWindow, 0, 0, 0, 0, 0}); }

void Console::ClearAll() { Note({Change::kClearAll, 0, 0, 0, 0, 0}); }

void Console::Beep() { Note({Change::kBeep, 0, 0, 0, 0, 0}); }

int Console::PendingBeeps() const {
  Settle();
  return beeps_;
}

void Console::TakeBeeps() {
  // Beeps still held must be counted before the count is cleared, or they would turn up again at
  // the next read.
  Settle();
  beeps_ = 0;
}

uint64_t Console::Version() const {
  // Held changes have not raised the version yet; without this a painter would take a changed
  // screen for an unchanged one.
  Settle();
  return version_;
}

void Console::SetWriteHook(std::function<void()> hook) { write_hook_ = std::move(hook); }

}  // namespace platform
