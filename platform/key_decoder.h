// Key decoding: the bytes a terminal sends for its keys, turned into keys as a
// PC keyboard gives them (keyboard.h). Pure: bytes and the time go in, keys
// come out, so every terminal family can be tested without one.
//
// Sequences come from terminfo first, then from one built-in table of what
// the common terminal families send beyond it. The longest match wins; an
// escape sequence nobody knows is swallowed whole; Esc alone is the Esc key
// once no further byte has followed it for kEscapeWaitMs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal.h"
#include "platform/terminal_glyphs.h"
#include "platform/utf8_decoder.h"

namespace platform {

constexpr int64_t kEscapeWaitMs = 25;

enum class TerminalFamily : uint8_t { kAnsi, kXterm, kLinuxConsole, kScreen, kRxvt };

// One row of the built-in table: a sequence and the scan code of its key.
struct KnownSequence {
  TerminalFamily family;
  std::string_view bytes;
  unsigned char scan;
};

// The built-in table, grouped by family and sorted by bytes within each group.
const std::vector<KnownSequence>& BuiltInSequences();

// Alt and a letter (ESC, then the letter in either case): the letters in
// alphabetical order and their scan codes.
struct AltLetter {
  char letter;
  unsigned char scan;
};
const std::vector<AltLetter>& AltLetters();

class KeyDecoder {
 public:
  // `erase_char` is the terminal's erase key (termios VERASE); it and DEL
  // both give Backspace. A UTF-8 terminal's characters are decoded whole;
  // any other terminal's bytes beyond ASCII are not PC characters and are
  // dropped.
  KeyDecoder(const std::vector<KeyString>& terminfo_keys, int erase_char, Charset charset = Charset::kUtf8);

  void Feed(std::string_view bytes, int64_t now_ms);
  // The next key: "" when none is complete yet.
  std::string Next(int64_t now_ms);
  // A partial sequence is held, to be decided by WaitUntil() at the latest.
  bool Waiting() const { return !buffer_.empty(); }
  int64_t WaitUntil() const { return last_byte_ms_ + kEscapeWaitMs; }
  // Lets go of what is held and not yet a key, as the decoder keeps it
  // (ASCII and PC characters), for another reader to take from the start.
  std::string TakeHeld();

 private:
  enum class Outcome { kWait, kKey, kSwallowed };
  Outcome Decode(bool timed_out, std::string& key);
  Outcome DecodeEscape(bool timed_out, std::string& key);
  Outcome Discard();
  void Add(std::string bytes, std::string key);
  const std::string* Find(std::string_view bytes) const;
  bool ExtendsBeyond(std::string_view bytes) const;
  const std::string* LongestMatch(std::string_view bytes, size_t& length) const;
  Outcome Take(size_t length, std::string& key, std::string value);

  std::map<std::string, std::string, std::less<>> sequences_;
  Charset charset_;
  Utf8Decoder utf8_;
  std::u32string typed_;  // what one Feed decoded, kept for its capacity
  std::string buffer_;    // ASCII and PC characters
  int64_t last_byte_ms_ = 0;
  bool discarding_ = false;  // inside a sequence too long to be a key
};

}  // namespace platform
