// The local console: an emulated 80 x 25 PC text screen that always exists,
// headless or not. Cells hold a CP437 character and a PC attribute (bits 0-3
// foreground, 4-6 background, 7 blink). Text written through Write() passes an
// ANSI interpreter and wraps at column 80 and scrolls the window as a PC
// console does; placed writes and cell writes clip at column 80 and never
// scroll. Rows and columns are 1-based.
//
// The console is always the caller's screen as the caller has it, whether or
// not the sysop looks: the sysop's display switched off (F9) blanks what
// terminals show of it, never the cells. While the status lines are kept,
// rows 24 and 25 are theirs alone: text through Write() and the line ends act
// on rows 1-23 only, whatever the window says.
//
// The console paints nothing itself: a painter reads the cells (see
// terminal.h), and Version() tells it whether anything changed.
//
// Nobody may be looking: a headless node with no sysop attached and no dump
// asked reads no cell for the whole session. So every change is only noted,
// in order, and the emulator runs when something reads the console (a
// painter, the screen save, the dump, an attach); a screen file then costs
// the caller no more than its copy. What is noted is bounded: past
// kMostHeldBytes of text the console brings itself up to date at once.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kScreenCells = kScreenRows * kScreenCols;
constexpr int kStatusRow = 24;  // the first of the two status rows

// One cell: character in the low byte, attribute in the high byte.
using ScreenImage = std::array<uint16_t, kScreenCells>;

inline uint16_t MakeCell(uint8_t ch, uint8_t attr) { return static_cast<uint16_t>(ch | (attr << 8)); }
inline uint8_t CellChar(uint16_t cell) { return static_cast<uint8_t>(cell & 0xFF); }
inline uint8_t CellAttr(uint16_t cell) { return static_cast<uint8_t>(cell >> 8); }

class AnsiInterpreter;

class Console {
 public:
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Blank screen in grey on black, cursor (1, 1) shown, window rows 1-23,
  // colours 7 on 0, no partial escape sequence pending, not blanked, status
  // rows not kept.
  void Reset();

  // Text through the ANSI interpreter: CUP (H, f), CUU/CUD/CUF/CUB (A-D),
  // save/restore (s, u), SGR (0, 1, 5, 7, 30-37, 40-47), ED (J), EL (K),
  // ?25 l/h (hide, show the cursor), and CR, LF, BS, TAB, BEL; the other
  // bytes below 32 are glyphs. A sequence split across calls is taken whole;
  // unknown or malformed sequences are swallowed. Cursor moves stay inside
  // the window rows; a line feed on the window's last row scrolls it, below
  // the window it moves down to row 25 and stays.
  void Write(std::string_view text);
  // Write, for text that stays where it is until the block it lies in is
  // handed over with Keep: nothing is copied. Keep takes a block of more
  // than 15 bytes (on the heap, so that moving it moves none of its bytes),
  // and must come before the block goes away.
  void WriteLent(std::string_view text);
  void Keep(std::string block);
  // A block kept before and made since, emptied, for the next read: fresh
  // memory faulted in for every screen would cost more than the screen.
  std::string SpareBlock();

  // A line end as the console's own teletype makes it: column 1 of the next
  // row, scrolling the window when on its last row.
  void LineEnd();

  void PutCursor(int row, int col);  // clamped to the screen
  int CursorRow() const;
  int CursorCol() const;
  void SetCursorVisible(bool visible);
  bool CursorVisible() const;

  // The scrolling window: rows 1-23 normally, 1-25 when widened.
  void SetWindow(int top, int bottom);
  int WindowTop() const;
  int WindowBottom() const;

  // Rows 24 and 25 hold the status lines: Write() and LineEnd() leave them
  // alone (placed and cell writes still reach them).
  void KeepStatusRows(bool kept);
  bool StatusRowsKept() const;
  // The last row Write() and LineEnd() reach, and the last they scroll (above
  // the window's top when the window lies in the kept rows: then nothing
  // scrolls).
  int TextBottom() const;
  int ScrollBottom() const;

  // The sysop's display is off: terminals show a blank screen, the cells go
  // on as before.
  void SetBlanked(bool blanked);
  bool Blanked() const;

  // Current colours for later output: fg 0-15, 16-31 for blinking, bg 0-7.
  void SetColours(int fg, int bg);
  uint8_t Attribute() const;

  // A placed write of plain text (no interpretation, every byte a glyph) in
  // the given colours from (row, col); clips at column 80, never scrolls.
  // The cursor ends after the text, at most on column 80.
  void WriteAt(int row, int col, std::string_view text, int fg, int bg);

  // One cell, as it is; the cursor does not move.
  void PutCell(int row, int col, uint8_t ch, uint8_t attr);
  uint16_t Cell(int row, int col) const;
  const ScreenImage& Cells() const;

  // Clears the window rows (ClearWindow) or all 25 rows (ClearAll) in the
  // current colours; the cursor goes to the top-left of what was cleared.
  void ClearWindow();
  void ClearAll();

  // Asks for the terminal bell; the painter rings it once per request.
  void Beep();
  int PendingBeeps() const;
  void TakeBeeps();

  // Increases on every change of a cell, the cursor or its visibility.
  uint64_t Version() const;

  // Called after each Write(), so a painter can keep up while a long screen
  // file passes through; the hook decides how often it really paints.
  void SetWriteHook(std::function<void()> hook);

  // Text noted and not yet interpreted: 1.25 MiB holds the largest screen
  // files whole, and keeps the door's memory under 4 MiB.
  static constexpr size_t kMostHeldBytes = 1280 * 1024;
  // A door that waits for its caller with much held makes it then, once the
  // caller has had a moment to take the screen: the emulator runs while the
  // door is idle, never while the caller waits on it.
  static constexpr size_t kIdleHeldBytes = 64 * 1024;
  bool HoldsMuch() const { return held_bytes_ > kIdleHeldBytes; }
  // Makes what is held and gives its memory back, which Settle keeps for
  // the next screen (fresh memory faulted in costs more than the copy): an
  // attach calls it before it builds its terminal, so the two never add up.
  void Release();
  // Makes every change noted; each reader calls it first. The console is
  // the same whether this runs after every change or once at the end.
  void Settle() const;
  // Changes noted and not yet made, for the benchmarks and tests.
  size_t HeldBytes() const { return held_bytes_; }
  size_t HeldChanges() const { return held_.size(); }

 private:
  friend class AnsiInterpreter;
  void Touch();

  // A change noted: what it is and its arguments, already clamped; Write and
  // WriteAt take their text, `length` bytes, from the text noted, in order.
  // clang-format off
  enum class Change : uint8_t {
    kWrite, kLineEnd, kPutCursor, kCursorVisible, kWindow, kStatusRows, kBlanked,
    kColours, kWriteAt, kPutCell, kClearWindow, kClearAll, kBeep
  };
  // clang-format on
  struct Held {
    Change change;
    uint8_t attr;
    uint8_t ch;  // a cell's character
    int16_t a;
    int16_t b;
    uint32_t length;
    const char* lent = nullptr;  // a Write's text where it lies, when lent
  };
  void Note(Held held, std::string_view text = {});
  void Make(const Held& held, std::string_view text);
  // The text rows' bottom and the scroll bottom of the state as made.
  int MadeTextBottom() const { return status_rows_kept_ ? kStatusRow - 1 : kScreenRows; }
  int MadeScrollBottom() const { return std::min(window_bottom_, MadeTextBottom()); }

  ScreenImage cells_{};
  int row_ = 1;
  int col_ = 1;
  bool cursor_visible_ = true;
  int window_top_ = 1;
  int window_bottom_ = 23;
  bool status_rows_kept_ = false;
  bool blanked_ = false;
  uint8_t attr_ = 0x07;
  int beeps_ = 0;
  uint64_t version_ = 0;
  std::function<void()> write_hook_;
  std::unique_ptr<AnsiInterpreter> interpreter_;
  // The changes noted, and their text in pieces of kTextPiece bytes so that
  // holding much never copies what is held.
  std::vector<Held> held_;
  std::vector<std::string> held_text_;
  size_t held_pieces_ = 0;  // of held_text_, the ones in use
  // The blocks lent text lies in, until it is made.
  std::vector<std::string> kept_blocks_;
  std::vector<std::string> spare_blocks_;
  void Spare(std::string block);
  size_t held_bytes_ = 0;
};

}  // namespace platform
