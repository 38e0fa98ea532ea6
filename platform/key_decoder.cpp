// The key sequence tables and the decoder that matches bytes against them.
#include "platform/key_decoder.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace platform {

namespace {

constexpr char kEsc = '\x1b';
// Line noise or a paste must not hold keys back as one endless sequence.
constexpr size_t kLongestSequence = 32;

using F = TerminalFamily;

const std::vector<KnownSequence> kBuiltIn = {
    // Every family: xterm, the Linux console, screen, tmux and rxvt alike.
    {F::kAnsi, "\x1bOA", scan::kUp},
    {F::kAnsi, "\x1bOB", scan::kDown},
    {F::kAnsi, "\x1bOC", scan::kRight},
    {F::kAnsi, "\x1bOD", scan::kLeft},
    {F::kAnsi, "\x1b[17~", scan::kF6},
    {F::kAnsi, "\x1b[18~", scan::kF7},
    {F::kAnsi, "\x1b[19~", scan::kF8},
    {F::kAnsi, "\x1b[20~", scan::kF9},
    {F::kAnsi, "\x1b[21~", scan::kF10},
    {F::kAnsi, "\x1b[23~", scan::kF11},
    {F::kAnsi, "\x1b[24~", scan::kF12},
    {F::kAnsi, "\x1b[2~", scan::kInsert},
    {F::kAnsi, "\x1b[3~", scan::kDelete},
    {F::kAnsi, "\x1b[5~", scan::kPageUp},
    {F::kAnsi, "\x1b[6~", scan::kPageDown},
    {F::kAnsi, "\x1b[A", scan::kUp},
    {F::kAnsi, "\x1b[B", scan::kDown},
    {F::kAnsi, "\x1b[C", scan::kRight},
    {F::kAnsi, "\x1b[D", scan::kLeft},
    // xterm and the terminals that follow it (screen and tmux for F1-F5).
    {F::kXterm, "\x1bOF", scan::kEnd},
    {F::kXterm, "\x1bOH", scan::kHome},
    {F::kXterm, "\x1bOP", scan::kF1},
    {F::kXterm, "\x1bOQ", scan::kF2},
    {F::kXterm, "\x1bOR", scan::kF3},
    {F::kXterm, "\x1bOS", scan::kF4},
    {F::kXterm, "\x1b[15~", scan::kF5},
    {F::kXterm, "\x1b[F", scan::kEnd},
    {F::kXterm, "\x1b[H", scan::kHome},
    // The Linux console.
    {F::kLinuxConsole, "\x1b[1~", scan::kHome},
    {F::kLinuxConsole, "\x1b[4~", scan::kEnd},
    {F::kLinuxConsole, "\x1b[[A", scan::kF1},
    {F::kLinuxConsole, "\x1b[[B", scan::kF2},
    {F::kLinuxConsole, "\x1b[[C", scan::kF3},
    {F::kLinuxConsole, "\x1b[[D", scan::kF4},
    {F::kLinuxConsole, "\x1b[[E", scan::kF5},
    // screen and tmux.
    {F::kScreen, "\x1b[1~", scan::kHome},
    {F::kScreen, "\x1b[4~", scan::kEnd},
    // rxvt: lower-case arrows are the shifted (ESC [) and control (ESC O) ones.
    {F::kRxvt, "\x1bOa", scan::kUp},
    {F::kRxvt, "\x1bOb", scan::kDown},
    {F::kRxvt, "\x1bOc", scan::kRight},
    {F::kRxvt, "\x1bOd", scan::kLeft},
    {F::kRxvt, "\x1b[11~", scan::kF1},
    {F::kRxvt, "\x1b[12~", scan::kF2},
    {F::kRxvt, "\x1b[13~", scan::kF3},
    {F::kRxvt, "\x1b[14~", scan::kF4},
    {F::kRxvt, "\x1b[7~", scan::kHome},
    {F::kRxvt, "\x1b[8~", scan::kEnd},
    {F::kRxvt, "\x1b[a", scan::kUp},
    {F::kRxvt, "\x1b[b", scan::kDown},
    {F::kRxvt, "\x1b[c", scan::kRight},
    {F::kRxvt, "\x1b[d", scan::kLeft},
};

// clang-format off
const std::vector<AltLetter> kAltLetters = {
    {'A', 0x1E}, {'B', 0x30}, {'C', 0x2E}, {'D', 0x20}, {'E', 0x12}, {'F', 0x21}, {'G', 0x22},
    {'H', 0x23}, {'I', 0x17}, {'J', 0x24}, {'K', 0x25}, {'L', 0x26}, {'M', 0x32}, {'N', 0x31},
    {'O', 0x18}, {'P', 0x19}, {'Q', 0x10}, {'R', 0x13}, {'S', 0x1F}, {'T', 0x14}, {'U', 0x16},
    {'V', 0x2F}, {'W', 0x11}, {'X', 0x2D}, {'Y', 0x15}, {'Z', 0x2C},
};
// clang-format on

bool IsParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// How long the escape sequence at the start of `bytes` is by the syntax of
// escape sequences alone; 0 while it is incomplete.
size_t SyntaxLength(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  unsigned char second = static_cast<unsigned char>(bytes[1]);
  // Esc and then another control: the Esc key, then that control.
  if (second < 0x20 || second == 0x7F) return 1;
  size_t i = 2;
  if (second == '[') {
    // The Linux console's function keys: ESC [ [ and one letter.
    if (bytes.size() > 2 && bytes[2] == '[') return bytes.size() >= 4 ? 4 : 0;
    while (i < bytes.size() && IsParameter(static_cast<unsigned char>(bytes[i]))) ++i;
    // rxvt ends its shifted keys with '$', which is otherwise an intermediate.
    if (i > 2 && i < bytes.size() && bytes[i] == '$') return i + 1;
    while (i < bytes.size() && IsIntermediate(static_cast<unsigned char>(bytes[i]))) ++i;
  } else if (second == 'O') {
    while (i < bytes.size() && (IsParameter(static_cast<unsigned char>(bytes[i])))) ++i;
  } else {
    return 2;  // Alt and a key
  }
  if (i >= kLongestSequence) return i;
  if (i >= bytes.size()) return 0;
  // A byte that cannot end a sequence ends it unfinished.
  return IsFinal(static_cast<unsigned char>(bytes[i])) ? i + 1 : i;
}

// The same key without its modifiers: xterm's ESC [ 1 ; m X and ESC [ n ; m ~,
// rxvt's ESC [ n ^ (Control), ESC [ n @ and ESC [ n $ (Shift), and ESC O m X.
std::string WithoutModifiers(std::string_view seq) {
  if (seq.size() < 3) return {};
  char final_byte = seq.back();
  std::string_view params = seq.substr(2, seq.size() - 3);
  if (seq[1] == 'O') {
    if (params.empty() || params.find_first_not_of("0123456789;") != std::string_view::npos) return {};
    return std::string("\x1bO") + final_byte;
  }
  if (seq[1] != '[' || params.empty() || params.find_first_not_of("0123456789;") != std::string_view::npos) {
    return {};
  }
  std::string_view number = params.substr(0, params.find(';'));
  if (final_byte == '~' || final_byte == '^' || final_byte == '@' || final_byte == '$') {
    if (number.empty()) return {};
    return "\x1b[" + std::string(number) + "~";
  }
  if (number != "1" || params.size() == 1) return {};
  // F1-F4 are SS3 sequences when unmodified.
  if (std::string_view("PQRS").find(final_byte) != std::string_view::npos) return std::string("\x1bO") + final_byte;
  return std::string("\x1b[") + final_byte;
}

}  // namespace

const std::vector<KnownSequence>& BuiltInSequences() { return kBuiltIn; }
const std::vector<AltLetter>& AltLetters() { return kAltLetters; }

KeyDecoder::KeyDecoder(const std::vector<KeyString>& terminfo_keys, int erase_char, Charset charset)
    : charset_(charset) {
  for (const auto& [bytes, key] : terminfo_keys) {
    // A broken entry must not take over a letter or a digit.
    if (bytes.empty() || (bytes.size() == 1 && bytes[0] >= 0x20 && bytes[0] != 0x7F)) continue;
    Add(bytes, key);
  }
  if (erase_char > 0 && (erase_char < 0x20 || erase_char == 0x7F))
    Add(std::string(1, static_cast<char>(erase_char)), "\b");
  Add("\x7f", "\b");
  for (const KnownSequence& known : kBuiltIn) Add(std::string(known.bytes), ExtendedKey(known.scan));
  for (const AltLetter& alt : kAltLetters) {
    Add(std::string{kEsc, alt.letter}, ExtendedKey(alt.scan));
    Add(std::string{kEsc, static_cast<char>(alt.letter - 'A' + 'a')}, ExtendedKey(alt.scan));
  }
}

// The first to claim a sequence keeps it: terminfo before the built-in table.
void KeyDecoder::Add(std::string bytes, std::string key) { sequences_.emplace(std::move(bytes), std::move(key)); }

const std::string* KeyDecoder::Find(std::string_view bytes) const {
  auto it = sequences_.find(bytes);
  return it == sequences_.end() ? nullptr : &it->second;
}

bool KeyDecoder::ExtendsBeyond(std::string_view bytes) const {
  auto it = sequences_.upper_bound(bytes);
  return it != sequences_.end() && it->first.size() > bytes.size() && it->first.compare(0, bytes.size(), bytes) == 0;
}

const std::string* KeyDecoder::LongestMatch(std::string_view bytes, size_t& length) const {
  for (length = std::min(bytes.size(), kLongestSequence); length > 0; --length) {
    if (const std::string* key = Find(bytes.substr(0, length))) return key;
  }
  return nullptr;
}

void KeyDecoder::Feed(std::string_view bytes, int64_t now_ms) {
  if (bytes.empty()) return;
  if (charset_ == Charset::kUtf8) {
    typed_.clear();
    utf8_.Feed(bytes, typed_);
    for (char32_t cp : typed_) {
      if (cp < 0x80) {
        buffer_ += static_cast<char>(cp);
        continue;
      }
      // A typed picture of a control (an arrow, the house) is not that
      // control: only the upper half of the PC set is taken.
      std::optional<uint8_t> ch = UnicodeToCp437(cp);
      if (ch && *ch >= 0x80) buffer_ += static_cast<char>(*ch);
    }
  } else {
    for (char b : bytes) {
      if (static_cast<unsigned char>(b) < 0x80) buffer_ += b;
    }
  }
  last_byte_ms_ = now_ms;
}

std::string KeyDecoder::Next(int64_t now_ms) {
  std::string key;
  while (!buffer_.empty()) {
    bool timed_out = now_ms - last_byte_ms_ >= kEscapeWaitMs;
    switch (Decode(timed_out, key)) {
      case Outcome::kWait: return {};
      case Outcome::kKey: return key;
      case Outcome::kSwallowed: break;
    }
  }
  return {};
}

KeyDecoder::Outcome KeyDecoder::Take(size_t length, std::string& key, std::string value) {
  buffer_.erase(0, length);
  key = std::move(value);
  return key.empty() ? Outcome::kSwallowed : Outcome::kKey;
}

KeyDecoder::Outcome KeyDecoder::Decode(bool timed_out, std::string& key) {
  if (discarding_) return Discard();
  std::string_view bytes = buffer_;
  if (bytes[0] == kEsc) return DecodeEscape(timed_out, key);
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (ExtendsBeyond(bytes) && !timed_out) return Outcome::kWait;
  size_t length = 0;
  if (const std::string* known = LongestMatch(bytes, length)) return Take(length, key, *known);
  // NUL would read as the start of an extended key.
  if (first == 0) return Take(1, key, {});
  return Take(1, key, std::string(1, static_cast<char>(first)));
}

KeyDecoder::Outcome KeyDecoder::DecodeEscape(bool timed_out, std::string& key) {
  std::string_view bytes = buffer_;
  if (ExtendsBeyond(bytes) && !timed_out) return Outcome::kWait;
  size_t extent = bytes.size() == 1 ? 1 : SyntaxLength(bytes);
  if (extent == 0 || (extent == 1 && bytes.size() == 1)) {
    if (!timed_out) return Outcome::kWait;
    extent = bytes.size();
  }
  size_t length = 0;
  const std::string* known = LongestMatch(bytes, length);
  if (known != nullptr && length >= extent) return Take(length, key, *known);
  if (extent == 1) return Take(1, key, "\x1b");
  discarding_ = extent >= kLongestSequence && !IsFinal(static_cast<unsigned char>(bytes[extent - 1]));
  std::string plain = WithoutModifiers(bytes.substr(0, extent));
  known = plain.empty() ? nullptr : Find(plain);
  return Take(extent, key, known != nullptr ? *known : std::string());
}

std::string KeyDecoder::TakeHeld() {
  discarding_ = false;
  return std::exchange(buffer_, {});
}

// The rest of a runaway sequence, up to and with its final byte.
KeyDecoder::Outcome KeyDecoder::Discard() {
  size_t i = 0;
  while (i < buffer_.size() && (IsParameter(static_cast<unsigned char>(buffer_[i])) ||
                                IsIntermediate(static_cast<unsigned char>(buffer_[i])))) {
    ++i;
  }
  if (i < buffer_.size()) {
    discarding_ = false;
    if (IsFinal(static_cast<unsigned char>(buffer_[i]))) ++i;
  }
  buffer_.erase(0, i);
  return Outcome::kSwallowed;
}

}  // namespace platform
