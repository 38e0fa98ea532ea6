// Control bytes out, character by character.
#include "platform/shown_text.h"

#include "platform/cp437.h"
#include "platform/terminal.h"

namespace platform {

namespace {

constexpr char kStandIn = '?';

bool IsAsciiControl(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// What a UTF-8 lead byte says: the sequence's length, and the least code
// point that needs that length (anything below is an overlong form).
struct Lead {
  uint8_t mask;
  uint8_t value;
  size_t length;
  char32_t least;
};
constexpr Lead kLeads[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};

// The length of the well-formed UTF-8 character `text` begins with, and its
// code point; 0 when it begins with none (a stray or cut-off byte, an
// overlong form, a surrogate, past U+10FFFF).
size_t CharacterLength(std::string_view text, char32_t& code_point) {
  const auto first = static_cast<uint8_t>(text[0]);
  for (const Lead& lead : kLeads) {
    if ((first & lead.mask) != lead.value) continue;
    if (text.size() < lead.length) return 0;
    code_point = first & static_cast<uint8_t>(~lead.mask);
    for (size_t i = 1; i < lead.length; ++i) {
      const auto tail = static_cast<uint8_t>(text[i]);
      if ((tail & 0xC0) != 0x80) return 0;
      code_point = (code_point << 6) | (tail & 0x3FU);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    return code_point < lead.least || code_point > 0x10FFFF || surrogate ? 0 : lead.length;
  }
  return 0;
}

}  // namespace

std::string ShownText(std::string_view text, TextKind kind, Charset charset) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte < 0x80) {
      out += IsAsciiControl(byte) ? kStandIn : text[at];
      ++at;
    } else if (kind == TextKind::kCp437) {
      if (charset == Charset::kUtf8) {
        AppendCp437AsUtf8(out, byte);
      } else {
        out += kStandIn;
      }
      ++at;
    } else {
      char32_t code_point = 0;
      const size_t length = CharacterLength(text.substr(at), code_point);
      // U+0080-U+009F are the C1 controls, which terminals act on in their
      // UTF-8 form too.
      if (length > 0 && code_point >= 0xA0 && charset == Charset::kUtf8) {
        out.append(text.substr(at, length));
      } else {
        out += kStandIn;
      }
      at += length > 0 ? length : 1;
    }
  }
  return out;
}

std::string ShownHere(std::string_view text, TextKind kind) {
  return ShownText(text, kind, CharsetOfCodeset(LocalCodeset()));
}

}  // namespace platform
