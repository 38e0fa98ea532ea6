// The telnet filter's parser: each state a table of byte ranges with what to
// do and the next state, laid into a 256-entry lookup at compile time, where
// a byte covered twice or not at all stops the build.
#include "platform/telnet_filter.h"

#include <array>

#include "platform/byte_table.h"

namespace platform {

using State = TelnetFilter::State;

struct TelnetFilter::Parser {
  enum class Do : uint8_t {
    kPass,  // the byte is the caller's
    kDrop,  // part of a command, or the LF or NUL after a CR
    kByte,  // IAC IAC: one 0xFF
  };
  using Tables = ByteTable<Do, State>;
  using Range = Tables::Range;
  using Transition = Tables::Transition;
  using Table = Tables::Table;

  static constexpr uint8_t kIac = 0xFF;
  static constexpr int kStates = 6;

  // clang-format off
  static constexpr Range kData[] = {
      {0x00, 0x0C, Do::kPass, State::kData},
      {0x0D, 0x0D, Do::kPass, State::kCarriageReturn},
      {0x0E, 0xFE, Do::kPass, State::kData},
      {kIac, kIac, Do::kDrop, State::kCommand},
  };

  // A CR has gone to the door; a NUL or LF right after it is its pair.
  static constexpr Range kCarriageReturn[] = {
      {0x00, 0x00, Do::kDrop, State::kData},
      {0x01, 0x09, Do::kPass, State::kData},
      {0x0A, 0x0A, Do::kDrop, State::kData},
      {0x0B, 0x0C, Do::kPass, State::kData},
      {0x0D, 0x0D, Do::kPass, State::kCarriageReturn},
      {0x0E, 0xFE, Do::kPass, State::kData},
      {kIac, kIac, Do::kDrop, State::kCommand},
  };

  // After IAC: 0xF0-0xF9 are two-byte commands (SE, NOP, DM, BRK, IP, AO,
  // AYT, EC, EL, GA), SB opens a subnegotiation, WILL, WONT, DO and DONT
  // take an option byte. A byte that is no command is dropped with it.
  static constexpr Range kCommand[] = {
      {0x00, 0xF9, Do::kDrop, State::kData},
      {0xFA, 0xFA, Do::kDrop, State::kSub},
      {0xFB, 0xFE, Do::kDrop, State::kOption},
      {kIac, kIac, Do::kByte, State::kData},
  };

  static constexpr Range kOption[] = {
      {0x00, 0xFF, Do::kDrop, State::kData},
  };

  // Everything up to IAC SE is the subnegotiation's; IAC IAC inside it is
  // its own 0xFF.
  static constexpr Range kSub[] = {
      {0x00, 0xFE, Do::kDrop, State::kSub},
      {kIac, kIac, Do::kDrop, State::kSubCommand},
  };

  static constexpr Range kSubCommand[] = {
      {0x00, 0xEF, Do::kDrop, State::kSub},
      {0xF0, 0xF0, Do::kDrop, State::kData},
      {0xF1, 0xFF, Do::kDrop, State::kSub},
  };
  // clang-format on

  static const std::array<Table, kStates> kTables;
};

// In the order of State.
// clang-format off
constexpr std::array<TelnetFilter::Parser::Table, TelnetFilter::Parser::kStates> TelnetFilter::Parser::kTables =
    Tables::InStateOrder({
        {State::kData, Tables::Expand(kData)},   {State::kCarriageReturn, Tables::Expand(kCarriageReturn)},
        {State::kCommand, Tables::Expand(kCommand)}, {State::kOption, Tables::Expand(kOption)},
        {State::kSub, Tables::Expand(kSub)},     {State::kSubCommand, Tables::Expand(kSubCommand)},
    });
// clang-format on

void TelnetFilter::FromCaller(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    const Parser::Transition& step = Parser::kTables[static_cast<size_t>(state_)][byte];
    if (step.action != Parser::Do::kDrop) out += c;
    state_ = step.next;
  }
}

void TelnetFilter::ToCaller(std::string_view bytes, std::string& out) {
  size_t from = 0;
  for (size_t at = bytes.find('\xff'); at != std::string_view::npos; at = bytes.find('\xff', at + 1)) {
    out.append(bytes.substr(from, at + 1 - from));
    out += '\xff';
    from = at + 1;
  }
  out.append(bytes.substr(from));
}

}  // namespace platform
