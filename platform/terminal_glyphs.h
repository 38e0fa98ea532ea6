// How each CP437 character is drawn on a sysop's terminal, by the charset of
// the terminal's locale: a UTF-8 terminal gets the character's Unicode form;
// any other gets the nearest drawing in the terminal's own line-drawing set
// (terminfo acsc) or in plain ASCII. Only printable ASCII reaches a terminal
// that is not UTF-8, so no byte of 0x80-0x9F (C1, which an 8-bit terminal
// reads as a control) is ever sent there.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class Charset : uint8_t { kUtf8, kOther };

// The charset a locale's codeset name (nl_langinfo(CODESET)) stands for.
Charset CharsetOfCodeset(std::string_view codeset);

struct GlyphForm {
  std::string bytes;
  bool alternate = false;  // drawn in the line-drawing set (smacs ... rmacs)
};
using GlyphForms = std::array<GlyphForm, 256>;

// `acsc` is the terminal's line-drawing map (pairs of a VT100 drawing letter
// and what this terminal takes for it); empty, or `alternate_set` false, when
// the terminal has none.
GlyphForms GlyphFormsFor(Charset charset, std::string_view acsc, bool alternate_set);

}  // namespace platform
