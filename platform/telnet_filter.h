// Telnet on a raw connection (--telnet), for a BBS that hands the door the
// caller's telnet socket itself. From the caller: every command is taken out
// (the two-byte ones such as NOP, WILL/WONT/DO/DONT with their option, and
// a subnegotiation SB ... IAC SE of any length, however split across reads),
// IAC IAC is one 0xFF, and CR NUL and CR LF are one CR. To the caller: every
// 0xFF is doubled. The door sends no negotiation of its own.
#pragma once

#include <cstdint>

#include "platform/line_filter.h"

namespace platform {

class TelnetFilter : public LineFilter {
 public:
  enum class State : uint8_t { kData, kCarriageReturn, kCommand, kOption, kSub, kSubCommand };

  void FromCaller(std::string_view bytes, std::string& out) override;
  void ToCaller(std::string_view bytes, std::string& out) override;

  struct Parser;

 private:
  State state_ = State::kData;
};

}  // namespace platform
