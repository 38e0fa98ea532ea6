// The UTF-8 decoder's states. Each state is a table of byte ranges with an
// action and a next state, expanded at compile time into a 256-entry lookup
// with a check that every byte is covered exactly once. The ranges that allow
// the second byte after E0, ED, F0 and F4 are what keeps out overlong forms,
// surrogates and code points beyond U+10FFFF.
#include "platform/utf8_decoder.h"

#include <array>
#include <span>

#include "platform/byte_table.h"
#include "platform/cp437.h"

namespace platform {

using State = Utf8Decoder::State;

struct Utf8Decoder::Parser {
  enum class Do : uint8_t {
    kEmit,     // an ASCII byte: a character of its own
    kDrop,     // a byte no character starts with
    kLead2,    // the first of two bytes
    kLead3,    // the first of three
    kLead4,    // the first of four
    kTail,     // a continuation byte, more to come
    kLast,     // the continuation byte that completes the character
    kRestart,  // not the continuation the sequence needed: drop the sequence
               // and read this byte afresh
  };
  using Tables = ByteTable<Do, State>;
  using Range = Tables::Range;
  using Transition = Tables::Transition;
  using Table = Tables::Table;
  static constexpr int kStates = 8;

  static constexpr Range kGround[] = {
      {0x00, 0x7F, Do::kEmit, State::kGround},
      {0x80, 0xBF, Do::kDrop, State::kGround},  // a stray continuation byte
      {0xC0, 0xC1, Do::kDrop, State::kGround},  // always overlong
      {0xC2, 0xDF, Do::kLead2, State::kLastTail},
      {0xE0, 0xE0, Do::kLead3, State::kAfterE0},
      {0xE1, 0xEC, Do::kLead3, State::kTwoTails},
      {0xED, 0xED, Do::kLead3, State::kAfterED},
      {0xEE, 0xEF, Do::kLead3, State::kTwoTails},
      {0xF0, 0xF0, Do::kLead4, State::kAfterF0},
      {0xF1, 0xF3, Do::kLead4, State::kThreeTails},
      {0xF4, 0xF4, Do::kLead4, State::kAfterF4},
      {0xF5, 0xFF, Do::kDrop, State::kGround},  // beyond U+10FFFF
  };

  // The states inside a sequence differ only in which continuation bytes
  // they take and where those lead; every other byte restarts.
  template <uint8_t kFirst, uint8_t kLastByte, Do kAction, State kNext>
  static constexpr Range kInside[] = {
      {0x00, static_cast<uint8_t>(kFirst - 1), Do::kRestart, State::kGround},
      {kFirst, kLastByte, kAction, kNext},
      {static_cast<uint8_t>(kLastByte + 1), 0xFF, Do::kRestart, State::kGround},
  };

  static const std::array<Table, kStates> kTables;
};

// In the order of State; defined once the class, and so Expand, is complete.
// clang-format off
constexpr std::array<Utf8Decoder::Parser::Table, Utf8Decoder::Parser::kStates> Utf8Decoder::Parser::kTables =
    Tables::InStateOrder({
      {State::kGround,     Tables::Expand(kGround)},
      {State::kLastTail,   Tables::Expand(kInside<0x80, 0xBF, Do::kLast, State::kGround>)},
      {State::kTwoTails,   Tables::Expand(kInside<0x80, 0xBF, Do::kTail, State::kLastTail>)},
      {State::kThreeTails, Tables::Expand(kInside<0x80, 0xBF, Do::kTail, State::kTwoTails>)},
      {State::kAfterE0,    Tables::Expand(kInside<0xA0, 0xBF, Do::kTail, State::kLastTail>)},  // no overlong form
      {State::kAfterED,    Tables::Expand(kInside<0x80, 0x9F, Do::kTail, State::kLastTail>)},  // no surrogate
      {State::kAfterF0,    Tables::Expand(kInside<0x90, 0xBF, Do::kTail, State::kTwoTails>)},  // no overlong form
      {State::kAfterF4,    Tables::Expand(kInside<0x80, 0x8F, Do::kTail, State::kTwoTails>)},  // not past U+10FFFF
    });
// clang-format on

template <typename Emit>
void Utf8Decoder::Run(std::string_view bytes, Emit emit) {
  using Do = Parser::Do;
  State state = state_;
  char32_t partial = partial_;
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    const Parser::Transition t = Parser::kTables[static_cast<int>(state)][byte];
    switch (t.action) {
      case Do::kEmit: emit(byte); break;
      case Do::kDrop: break;
      case Do::kLead2: partial = byte & 0x1F; break;
      case Do::kLead3: partial = byte & 0x0F; break;
      case Do::kLead4: partial = byte & 0x07; break;
      case Do::kTail: partial = (partial << 6) | (byte & 0x3F); break;
      case Do::kLast: emit((partial << 6) | (byte & 0x3F)); break;
      case Do::kRestart: state = State::kGround; continue;  // the same byte, in the ground state
    }
    state = t.next;
    ++i;
  }
  state_ = state;
  partial_ = partial;
}

void Utf8Decoder::Feed(std::string_view bytes, std::u32string& out) {
  Run(bytes, [&out](char32_t cp) { out += cp; });
}

void Utf8Decoder::FeedAsCp437(std::string_view bytes, std::string& out) {
  Run(bytes, [&out](char32_t cp) {
    if (std::optional<uint8_t> ch = UnicodeToCp437(cp)) out += static_cast<char>(*ch);
  });
}

void Utf8Decoder::Reset() {
  state_ = State::kGround;
  partial_ = 0;
}

}  // namespace platform
