// An incremental UTF-8 decoder for what a UTF-8 terminal types: a character
// split across reads is joined, and malformed input (overlong forms,
// surrogates, code points past U+10FFFF, stray continuation bytes, a sequence
// cut short) is dropped whole, never passed on as stray bytes. The parser is
// a set of named states, each a table of byte ranges (utf8_decoder.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Utf8Decoder {
 public:
  enum class State : uint8_t { kGround, kLastTail, kTwoTails, kThreeTails, kAfterE0, kAfterED, kAfterF0, kAfterF4 };

  // Appends every character that `bytes` completes to `out`.
  void Feed(std::string_view bytes, std::u32string& out);
  // The same, each character as its PC byte (cp437.h); one without a PC byte
  // is dropped.
  void FeedAsCp437(std::string_view bytes, std::string& out);

  // Whether a sequence is begun and waits for the rest.
  bool Pending() const { return state_ != State::kGround; }
  // Drops a begun sequence: the input ended in the middle of it.
  void Reset();

  struct Parser;  // the state tables and their actions

 private:
  template <typename Emit>
  void Run(std::string_view bytes, Emit emit);

  State state_ = State::kGround;
  char32_t partial_ = 0;
};

}  // namespace platform
