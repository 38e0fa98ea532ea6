// The console's ANSI parser and what each sequence does to the screen, as the
// PC console with an ANSI driver does it for BBS screen files. Every state is
// a table of byte ranges (action, next state), expanded at compile time into
// a 256-entry lookup, so a byte costs two loads and one call. The rule for
// CAN, SUB and ESC inside a sequence is written once and laid over every
// state but the ground.
#include "platform/ansi_interpreter.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/byte_table.h"
#include "platform/console.h"

namespace platform {

using State = AnsiInterpreter::State;

struct AnsiInterpreter::Parser {
  using Action = void (*)(AnsiInterpreter&, uint8_t);
  // The actions by name; kActions below gives each its function. Names, not
  // pointers, fill the tables, so they can be compared while building them.
  // clang-format off
  enum class Do : uint8_t {
    kIgnore, kPrint, kBell, kBackspace, kTab, kLineFeed, kCarriageReturn,
    kExecute, kClear, kMarker, kDigit, kSeparator, kDispatch, kCount
  };
  // clang-format on
  using Tables = ByteTable<Do, State>;
  using Range = Tables::Range;
  using Transition = Tables::Transition;
  using Table = Tables::Table;

  static constexpr int kStates = 6;
  static constexpr uint8_t kCan = 0x18;
  static constexpr uint8_t kSub = 0x1A;
  static constexpr uint8_t kEsc = 0x1B;

  // --- the screen -------------------------------------------------------

  static int Index(int row, int col) { return (row - 1) * kScreenCols + (col - 1); }
  static uint16_t Blank(const Console& c) { return MakeCell(' ', c.attr_); }

  static void Fill(Console& c, int from_row, int from_col, int to_row, int to_col) {
    uint16_t* cells = c.cells_.data();
    std::fill(cells + Index(from_row, from_col), cells + Index(to_row, to_col) + 1, Blank(c));
  }

  // A line feed: scrolls on the window's last row; below the window it moves
  // down to row 25 (23 while the status rows are kept) and stays there.
  static void Down(AnsiInterpreter& ai) {
    Console& c = ai.console_;
    if (c.row_ == c.MadeScrollBottom() && c.row_ >= c.window_top_) {
      ai.ScrollUp();
    } else if (c.row_ < c.MadeTextBottom()) {
      ++c.row_;
    }
  }

  // Stores a run of printable bytes; stops at the first byte that is not.
  // A character in column 80 sends the cursor on at once, with no pending
  // wrap as on a VT terminal.
  static const uint8_t* PrintRun(AnsiInterpreter& ai, const uint8_t* p, const uint8_t* end) {
    Console& c = ai.console_;
    const uint16_t attr = static_cast<uint16_t>(c.attr_ << 8);
    if (c.row_ > c.MadeTextBottom()) c.row_ = c.MadeTextBottom();  // text placed on a kept status row
    while (p < end && kPrintable[*p]) {
      uint16_t* row = c.cells_.data() + Index(c.row_, 1);
      int col = c.col_;
      const int room = kScreenCols - col + 1;
      const int run = static_cast<int>(std::min<ptrdiff_t>(end - p, room));
      int n = 0;
      while (n < run && kPrintable[p[n]]) {
        row[col - 1 + n] = static_cast<uint16_t>(p[n] | attr);
        ++n;
      }
      p += n;
      ai.changed_ = true;
      if (n == room) {
        c.col_ = 1;
        Down(ai);
      } else {
        c.col_ = col + n;
      }
    }
    return p;
  }

  // Takes the digits and separators of a sequence's parameters in one step,
  // as the kCsiParam table would one by one; stops at any other byte.
  static const uint8_t* ParamRun(AnsiInterpreter& ai, const uint8_t* p, const uint8_t* end) {
    for (; p < end; ++p) {
      if (*p >= '0' && *p <= '9') {
        Digit(ai, *p);
      } else if (*p == ';') {
        Separator(ai, *p);
      } else {
        break;
      }
    }
    return p;
  }

  // --- actions ----------------------------------------------------------

  static void Ignore(AnsiInterpreter&, uint8_t) {}

  static void Print(AnsiInterpreter& ai, uint8_t byte) { PrintRun(ai, &byte, &byte + 1); }

  static void Bell(AnsiInterpreter& ai, uint8_t) { ++ai.console_.beeps_; }

  static void Backspace(AnsiInterpreter& ai, uint8_t) {
    Console& c = ai.console_;
    c.col_ = std::max(c.col_ - 1, 1);
    ai.changed_ = true;
  }

  static void Tab(AnsiInterpreter& ai, uint8_t) {
    Console& c = ai.console_;
    c.col_ = std::min((c.col_ - 1) / 8 * 8 + 9, kScreenCols);
    ai.changed_ = true;
  }

  static void LineFeed(AnsiInterpreter& ai, uint8_t) {
    Down(ai);
    ai.changed_ = true;
  }

  static void CarriageReturn(AnsiInterpreter& ai, uint8_t) {
    ai.console_.col_ = 1;
    ai.changed_ = true;
  }

  // Inside a sequence a control acts as it does on the ground, but a byte
  // the ground shows as a glyph is dropped.
  static void Execute(AnsiInterpreter& ai, uint8_t byte) {
    const Do action = kTables[static_cast<int>(State::kGround)][byte].action;
    if (action != Do::kPrint) Act(action, ai, byte);
  }

  static void Clear(AnsiInterpreter& ai, uint8_t) {
    ai.param_count_ = 0;
    ai.marker_ = 0;
  }

  static void Marker(AnsiInterpreter& ai, uint8_t byte) { ai.marker_ = byte; }

  // Begins the next parameter, empty until a digit comes.
  static void Begin(AnsiInterpreter& ai) {
    if (ai.param_count_ > kMaxParams) return;
    if (ai.param_count_ < kMaxParams) ai.params_[ai.param_count_] = kMissing;
    ++ai.param_count_;
  }

  static void Digit(AnsiInterpreter& ai, uint8_t byte) {
    if (ai.param_count_ == 0) Begin(ai);
    const int i = ai.param_count_ - 1;
    if (i >= kMaxParams) return;
    uint16_t& value = ai.params_[i];
    const int digit = byte - '0';
    value = static_cast<uint16_t>(value == kMissing ? digit : std::min(value * 10 + digit, int{kMaxValue}));
  }

  // A leading ';' ends an empty first parameter.
  static void Separator(AnsiInterpreter& ai, uint8_t) {
    if (ai.param_count_ == 0) Begin(ai);
    Begin(ai);
  }

  // Parameter i, or def when it is missing; never below min, so ESC[0A moves.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): index, floor, default, as ECMA-48 has them
  static int Param(const AnsiInterpreter& ai, int i, int min, int def) {
    const int stored = std::min(ai.param_count_, kMaxParams);
    const int value = (i < stored && ai.params_[i] != kMissing) ? ai.params_[i] : def;
    return std::max(value, min);
  }

  static void Dispatch(AnsiInterpreter& ai, uint8_t final_byte) {
    const Run run = kRuns[CommandIndex(ai.marker_, final_byte)];
    if (run == nullptr) return;
    run(ai);
    ai.changed_ = true;
  }

  // Every action name and its function.
  struct Named {
    Do name;
    Action action;
  };
  static constexpr Named kNamedActions[] = {
      {Do::kIgnore, Ignore},
      {Do::kPrint, Print},
      {Do::kBell, Bell},
      {Do::kBackspace, Backspace},
      {Do::kTab, Tab},
      {Do::kLineFeed, LineFeed},
      {Do::kCarriageReturn, CarriageReturn},
      {Do::kExecute, Execute},
      {Do::kClear, Clear},
      {Do::kMarker, Marker},
      {Do::kDigit, Digit},
      {Do::kSeparator, Separator},
      {Do::kDispatch, Dispatch},
  };

  // --- the sequences ----------------------------------------------------

  using Run = void (*)(AnsiInterpreter&);

  // Vertical moves stop at the window's edge, or at the screen's when the
  // cursor already stands outside the window.
  static void CursorUp(AnsiInterpreter& ai) {
    Console& c = ai.console_;
    const int top = c.row_ >= c.window_top_ ? c.window_top_ : 1;
    c.row_ = std::max(c.row_ - Param(ai, 0, 1, 1), top);
  }

  static void CursorDown(AnsiInterpreter& ai) {
    Console& c = ai.console_;
    const int bottom = c.row_ <= c.MadeScrollBottom() ? c.MadeScrollBottom() : c.MadeTextBottom();
    c.row_ = std::min(c.row_ + Param(ai, 0, 1, 1), bottom);
  }

  static void CursorForward(AnsiInterpreter& ai) {
    Console& c = ai.console_;
    c.col_ = std::min(c.col_ + Param(ai, 0, 1, 1), kScreenCols);
  }

  static void CursorBack(AnsiInterpreter& ai) {
    Console& c = ai.console_;
    c.col_ = std::max(c.col_ - Param(ai, 0, 1, 1), 1);
  }

  static void CursorPosition(AnsiInterpreter& ai) {
    Console& c = ai.console_;
    const int bottom = c.MadeScrollBottom();
    c.row_ = std::clamp(Param(ai, 0, 1, 1), std::min(c.window_top_, bottom), bottom);
    c.col_ = std::min(Param(ai, 1, 1, 1), kScreenCols);
  }

  static void SaveCursor(AnsiInterpreter& ai) {
    ai.saved_row_ = ai.console_.row_;
    ai.saved_col_ = ai.console_.col_;
  }

  static void RestoreCursor(AnsiInterpreter& ai) {
    ai.console_.row_ = ai.saved_row_;
    ai.console_.col_ = ai.saved_col_;
  }

  static void EraseDisplay(AnsiInterpreter& ai) {
    Console& c = ai.console_;
    const int bottom = c.MadeTextBottom();
    switch (Param(ai, 0, 0, 0)) {
      case 0:
        if (c.row_ <= bottom) Fill(c, c.row_, c.col_, bottom, kScreenCols);
        break;
      case 1:
        if (c.row_ <= bottom) Fill(c, 1, 1, c.row_, c.col_);
        else Fill(c, 1, 1, bottom, kScreenCols);
        break;
      case 2:
        Fill(c, 1, 1, bottom, kScreenCols);
        c.row_ = 1;
        c.col_ = 1;
        break;
      default: break;
    }
  }

  static void EraseLine(AnsiInterpreter& ai) {
    Console& c = ai.console_;
    if (c.row_ > c.MadeTextBottom()) return;
    switch (Param(ai, 0, 0, 0)) {
      case 0: Fill(c, c.row_, c.col_, c.row_, kScreenCols); break;
      case 1: Fill(c, c.row_, 1, c.row_, c.col_); break;
      case 2: Fill(c, c.row_, 1, c.row_, kScreenCols); break;
      default: break;
    }
  }

  static void SetCursorShown(AnsiInterpreter& ai, bool shown) {
    for (int i = 0; i < std::min(ai.param_count_, kMaxParams); ++i) {
      if (Param(ai, i, 0, 0) == 25) ai.console_.cursor_visible_ = shown;
    }
  }
  static void ShowCursor(AnsiInterpreter& ai) { SetCursorShown(ai, true); }
  static void HideCursor(AnsiInterpreter& ai) { SetCursorShown(ai, false); }

  // --- SGR --------------------------------------------------------------

  // ANSI colour order (black, red, green, yellow, blue, magenta, cyan,
  // white) to the PC's (blue is bit 0, red bit 2).
  static constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

  using Apply = uint8_t (*)(uint8_t attr, int code);
  struct SgrPiece {
    int first;
    int last;
    Apply apply;
  };

  static uint8_t SgrReset(uint8_t, int) { return 0x07; }
  static uint8_t SgrBright(uint8_t attr, int) { return attr | 0x08; }
  static uint8_t SgrBlink(uint8_t attr, int) { return attr | 0x80; }
  // Swaps the colours only: intensity and blink stay where they are.
  static uint8_t SgrReverse(uint8_t attr, int) {
    return static_cast<uint8_t>((attr & 0x88) | ((attr & 0x07) << 4) | ((attr >> 4) & 0x07));
  }
  static uint8_t SgrForeground(uint8_t attr, int code) {
    return static_cast<uint8_t>((attr & ~0x07) | kPcColour[code - 30]);
  }
  static uint8_t SgrBackground(uint8_t attr, int code) {
    return static_cast<uint8_t>((attr & ~0x70) | (kPcColour[code - 40] << 4));
  }

  // Every code not listed here is ignored.
  // clang-format off
  static constexpr SgrPiece kSgrPieces[] = {
      {0, 0, SgrReset},         {1, 1, SgrBright},         {5, 5, SgrBlink},
      {7, 7, SgrReverse},       {30, 37, SgrForeground},   {40, 47, SgrBackground},
  };
  // clang-format on

  static void SelectGraphicRendition(AnsiInterpreter& ai) {
    Console& c = ai.console_;
    const int count = std::clamp(ai.param_count_, 1, kMaxParams);  // ESC[m is ESC[0m
    for (int i = 0; i < count; ++i) {
      const int code = Param(ai, i, 0, 0);
      if (code < kSgrCodes && kSgrByCode[code] != nullptr) c.attr_ = kSgrByCode[code](c.attr_, code);
    }
  }

  // The sequences understood, by marker and final byte; every other one is
  // swallowed.
  struct Command {
    uint8_t marker;
    uint8_t final_byte;
    Run run;
  };
  static constexpr Command kCommands[] = {
      {0, 'm', SelectGraphicRendition},
      {0, 'H', CursorPosition},
      {0, 'f', CursorPosition},
      {0, 'A', CursorUp},
      {0, 'B', CursorDown},
      {0, 'C', CursorForward},
      {0, 'D', CursorBack},
      {0, 'J', EraseDisplay},
      {0, 'K', EraseLine},
      {0, 's', SaveCursor},
      {0, 'u', RestoreCursor},
      {'?', 'h', ShowCursor},
      {'?', 'l', HideCursor},
  };

  // --- the states -------------------------------------------------------

  // Outside a sequence CAN and SUB are glyphs like the other controls the PC
  // shows; only ESC leaves the ground.
  // clang-format off
  static constexpr Range kGround[] = {
      {0x00, 0x06, Do::kPrint, State::kGround},
      {0x07, 0x07, Do::kBell, State::kGround},
      {0x08, 0x08, Do::kBackspace, State::kGround},
      {0x09, 0x09, Do::kTab, State::kGround},
      {0x0A, 0x0A, Do::kLineFeed, State::kGround},
      {0x0B, 0x0C, Do::kPrint, State::kGround},
      {0x0D, 0x0D, Do::kCarriageReturn, State::kGround},
      {0x0E, 0x1A, Do::kPrint, State::kGround},
      {0x1B, 0x1B, Do::kIgnore, State::kEscape},
      {0x1C, 0xFF, Do::kPrint, State::kGround},
  };

  // In every other state: CAN and SUB cancel the sequence, ESC starts anew.
  static constexpr Range kInSequence[] = {
      {kCan, kCan, Do::kIgnore, State::kGround},
      {kSub, kSub, Do::kIgnore, State::kGround},
      {kEsc, kEsc, Do::kIgnore, State::kEscape},
  };

  // Only ESC [ begins a sequence; ESC and any other byte are swallowed.
  static constexpr Range kEscape[] = {
      {0x00, 0x17, Do::kIgnore, State::kGround},
      {0x19, 0x19, Do::kIgnore, State::kGround},
      {0x1C, 0x5A, Do::kIgnore, State::kGround},
      {0x5B, 0x5B, Do::kClear, State::kCsiEntry},
      {0x5C, 0xFF, Do::kIgnore, State::kGround},
  };

  static constexpr Range kCsiEntry[] = {
      {0x00, 0x17, Do::kExecute, State::kCsiEntry},
      {0x19, 0x19, Do::kExecute, State::kCsiEntry},
      {0x1C, 0x1F, Do::kExecute, State::kCsiEntry},
      {0x20, 0x2F, Do::kIgnore, State::kCsiIntermediate},
      {0x30, 0x39, Do::kDigit, State::kCsiParam},
      {0x3A, 0x3A, Do::kIgnore, State::kCsiIgnore},
      {0x3B, 0x3B, Do::kSeparator, State::kCsiParam},
      {0x3C, 0x3F, Do::kMarker, State::kCsiParam},
      {0x40, 0x7E, Do::kDispatch, State::kGround},
      {0x7F, 0x7F, Do::kIgnore, State::kCsiEntry},
      {0x80, 0xFF, Do::kIgnore, State::kCsiIgnore},
  };

  static constexpr Range kCsiParam[] = {
      {0x00, 0x17, Do::kExecute, State::kCsiParam},
      {0x19, 0x19, Do::kExecute, State::kCsiParam},
      {0x1C, 0x1F, Do::kExecute, State::kCsiParam},
      {0x20, 0x2F, Do::kIgnore, State::kCsiIntermediate},
      {0x30, 0x39, Do::kDigit, State::kCsiParam},
      {0x3A, 0x3A, Do::kIgnore, State::kCsiIgnore},
      {0x3B, 0x3B, Do::kSeparator, State::kCsiParam},
      {0x3C, 0x3F, Do::kIgnore, State::kCsiIgnore},
      {0x40, 0x7E, Do::kDispatch, State::kGround},
      {0x7F, 0x7F, Do::kIgnore, State::kCsiParam},
      {0x80, 0xFF, Do::kIgnore, State::kCsiIgnore},
  };

  // No sequence with intermediate bytes is understood: it ends unread.
  static constexpr Range kCsiIntermediate[] = {
      {0x00, 0x17, Do::kExecute, State::kCsiIntermediate},
      {0x19, 0x19, Do::kExecute, State::kCsiIntermediate},
      {0x1C, 0x1F, Do::kExecute, State::kCsiIntermediate},
      {0x20, 0x2F, Do::kIgnore, State::kCsiIntermediate},
      {0x30, 0x3F, Do::kIgnore, State::kCsiIgnore},
      {0x40, 0x7E, Do::kIgnore, State::kGround},
      {0x7F, 0x7F, Do::kIgnore, State::kCsiIntermediate},
      {0x80, 0xFF, Do::kIgnore, State::kCsiIgnore},
  };

  // A malformed sequence: swallowed up to and with its final byte.
  static constexpr Range kCsiIgnore[] = {
      {0x00, 0x17, Do::kExecute, State::kCsiIgnore},
      {0x19, 0x19, Do::kExecute, State::kCsiIgnore},
      {0x1C, 0x1F, Do::kExecute, State::kCsiIgnore},
      {0x20, 0x3F, Do::kIgnore, State::kCsiIgnore},
      {0x40, 0x7E, Do::kIgnore, State::kGround},
      {0x7F, 0xFF, Do::kIgnore, State::kCsiIgnore},
  };
  // clang-format on

  static constexpr std::array<bool, 256> Printable(const Table& ground) {
    std::array<bool, 256> printable{};
    for (int b = 0; b < 256; ++b) printable[b] = ground[b].action == Do::kPrint;
    return printable;
  }

  static constexpr int kActionCount = static_cast<int>(Do::kCount);
  // A name without its function stops the build.
  static constexpr std::array<Action, kActionCount> ActionsByName() {
    std::array<Action, kActionCount> actions{};
    std::array<bool, kActionCount> named{};
    for (const Named& entry : kNamedActions) {
      named[static_cast<int>(entry.name)] = true;
      actions[static_cast<int>(entry.name)] = entry.action;
    }
    for (bool n : named) {
      if (!n) throw "action without a function";
    }
    return actions;
  }
  static void Act(Do action, AnsiInterpreter& ai, uint8_t byte) { kActions[static_cast<int>(action)](ai, byte); }

  // The commands by marker and final byte, for one load per sequence.
  static constexpr int kFinals = 0x7F - 0x40;
  static constexpr int CommandIndex(uint8_t marker, uint8_t final_byte) {
    return (marker == 0 ? 0 : marker - 0x3B) * kFinals + (final_byte - 0x40);
  }
  static constexpr std::array<Run, 5 * kFinals> RunsByCommand() {
    std::array<Run, 5 * kFinals> runs{};
    for (const Command& command : kCommands) runs[CommandIndex(command.marker, command.final_byte)] = command.run;
    return runs;
  }

  static constexpr int kSgrCodes = 48;  // past the last code understood
  static constexpr std::array<Apply, kSgrCodes> SgrByCode() {
    std::array<Apply, kSgrCodes> by_code{};
    for (const SgrPiece& piece : kSgrPieces) {
      for (int code = piece.first; code <= piece.last; ++code) by_code[code] = piece.apply;
    }
    return by_code;
  }

  // Defined below, once the actions they name are complete.
  static const std::array<Table, kStates> kTables;
  static const std::array<Run, 5 * kFinals> kRuns;
  static const std::array<Apply, kSgrCodes> kSgrByCode;
  static const std::array<bool, 256> kPrintable;  // bytes the ground stores as glyphs
  static const std::array<Action, kActionCount> kActions;
};

constexpr std::array<AnsiInterpreter::Parser::Table, AnsiInterpreter::Parser::kStates>
    AnsiInterpreter::Parser::kTables = {
        Tables::Expand(kGround),
        Tables::Expand(kEscape, kInSequence),
        Tables::Expand(kCsiEntry, kInSequence),
        Tables::Expand(kCsiParam, kInSequence),
        Tables::Expand(kCsiIntermediate, kInSequence),
        Tables::Expand(kCsiIgnore, kInSequence),
};

constexpr std::array<bool, 256> AnsiInterpreter::Parser::kPrintable = Printable(kTables[0]);
constexpr std::array<AnsiInterpreter::Parser::Action, AnsiInterpreter::Parser::kActionCount>
    AnsiInterpreter::Parser::kActions = ActionsByName();
constexpr std::array<AnsiInterpreter::Parser::Run, 5 * AnsiInterpreter::Parser::kFinals>
    AnsiInterpreter::Parser::kRuns = RunsByCommand();
constexpr std::array<AnsiInterpreter::Parser::Apply, AnsiInterpreter::Parser::kSgrCodes>
    AnsiInterpreter::Parser::kSgrByCode = SgrByCode();

void AnsiInterpreter::Reset() {
  state_ = State::kGround;
  param_count_ = 0;
  marker_ = 0;
  changed_ = false;
  saved_row_ = 1;
  saved_col_ = 1;
}

void AnsiInterpreter::ScrollUp() {
  Console& c = console_;
  uint16_t* cells = c.cells_.data();
  const int bottom = c.MadeScrollBottom();
  const int rows = bottom - c.window_top_;
  if (rows < 0) return;  // no window above the kept rows
  std::memmove(cells + Parser::Index(c.window_top_, 1), cells + Parser::Index(c.window_top_ + 1, 1),
               sizeof(uint16_t) * kScreenCols * rows);
  std::fill_n(cells + Parser::Index(bottom, 1), kScreenCols, Parser::Blank(c));
}

void AnsiInterpreter::LineEnd() {
  console_.col_ = 1;
  Parser::Down(*this);
}

void AnsiInterpreter::Feed(std::string_view bytes) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
  // The state stays in a register: no action changes it, and the next
  // byte's lookup then waits on nothing the action stored.
  State state = state_;
  while (p < end) {
    // Printable runs are the bulk of a screen file: store them without the
    // lookup.
    if (state == State::kGround) {
      p = Parser::PrintRun(*this, p, end);
      if (p == end) break;
    } else if (state == State::kCsiParam) {
      // And parameters are the bulk of a sequence.
      p = Parser::ParamRun(*this, p, end);
      if (p == end) break;
    }
    const Parser::Transition& t = Parser::kTables[static_cast<int>(state)][*p];
    Parser::Act(t.action, *this, *p);
    state = t.next;
    ++p;
  }
  state_ = state;
  if (changed_) {
    console_.Touch();
    changed_ = false;
  }
}

}  // namespace platform
