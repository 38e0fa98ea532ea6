// The PC character set: code page 437 mapped to Unicode by the project's own
// 256-entry table, with the PC glyphs for the control codes 1-31 and 127 (a PC
// screen shows them as pictures: the help bar draws its arrows with 24-27).
// Codes 0 and 255 show as blanks. Both directions live here: the painter
// turns cells into UTF-8, the keyboard turns what a UTF-8 terminal types back
// into PC characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The Unicode code point a PC screen shows for `ch`.
char32_t Cp437ToUnicode(uint8_t ch);

// Appends `ch` as UTF-8.
void AppendCp437AsUtf8(std::string& out, uint8_t ch);

// The PC character for a code point, when the table has one (codes 128-254 and
// the plain ASCII range); the control glyphs map back to nothing, so a typed
// arrow picture never becomes a control character.
std::optional<uint8_t> UnicodeToCp437(char32_t code_point);

// Appends a code point as UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace platform
