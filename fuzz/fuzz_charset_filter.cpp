// The charset filter (--charset utf8) on any bytes, both ways. To the
// caller: fed byte by byte it gives what it gives fed whole, what it sends
// is always well-formed UTF-8, and decoding what it sends gives back every
// byte the door sent. From the caller: fed byte by byte it gives what it
// gives fed whole, and never more bytes than it took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/charset_filter.h"

namespace {

// Well-formed UTF-8 by its definition (RFC 3629), written out apart from
// the decoder under test: no stray or missing continuation byte, no
// overlong form, no surrogate, nothing past U+10FFFF.
bool WellFormedUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The sequence's length and the least code point that needs it.
    size_t length = 4;
    char32_t least = 0x10000;
    if (lead >= 0xC0 && lead < 0xE0) {
      length = 2;
      least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      least = 0x800;
    } else if (lead < 0xF0 || lead >= 0xF8) {
      return false;
    }
    if (i + length > text.size()) return false;
    char32_t code_point = lead & (0x7FU >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto tail = static_cast<uint8_t>(text[i + k]);
      if ((tail & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (tail & 0x3FU);
    }
    if (code_point < least || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The door's bytes out.
  platform::CharsetFilter whole;
  std::string sent;
  whole.ToCaller(bytes, sent);
  platform::CharsetFilter pieces;
  std::string sent_in_pieces;
  for (size_t i = 0; i < bytes.size(); ++i) pieces.ToCaller(bytes.substr(i, 1), sent_in_pieces);
  if (sent != sent_in_pieces) std::abort();
  if (!WellFormedUtf8(sent)) std::abort();
  platform::CharsetFilter caller;
  std::string decoded;
  caller.FromCaller(sent, decoded);
  if (decoded != bytes) std::abort();

  // The same bytes as what a caller typed.
  platform::CharsetFilter typed_whole;
  std::string got;
  typed_whole.FromCaller(bytes, got);
  if (got.size() > bytes.size()) std::abort();
  platform::CharsetFilter typed_pieces;
  std::string got_in_pieces;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t before = got_in_pieces.size();
    typed_pieces.FromCaller(bytes.substr(i, 1), got_in_pieces);
    if (got_in_pieces.size() > before + 1) std::abort();
  }
  if (got != got_in_pieces) std::abort();
  return 0;
}
