// The PC character set: code page 437 mapped to Unicode by the project's own
// 256-entry table, with the PC glyphs for the control codes 1-31 and 127 (a PC
// screen shows them as pictures: the help bar draws its arrows with 24-27).
// Both directions live here, for every side that meets a UTF-8 terminal: the
// painter and the console dump turn cells into UTF-8, the keyboard (and a
// caller's line that speaks UTF-8) turns typed characters back into PC bytes.
// The incremental UTF-8 decoder that feeds the way back is utf8_decoder.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What becomes of the bytes below 32 and 127.
enum class ControlBytes : uint8_t {
  // Every byte is a picture, as on the PC screen; 0 and 255 are blanks.
  kGlyphs,
  // For a stream a terminal interprets: NUL, BEL, BS, TAB, LF, VT, FF, CR,
  // Ctrl-Z and ESC stay controls, so every ANSI sequence passes unchanged; the
  // other controls, which CP437 art uses as pictures and no terminal acts on,
  // and 127 are their glyphs; 255 is the no-break space it is.
  kTerminalControls,
};

// The Unicode code point that stands for `ch`.
char32_t Cp437ToUnicode(uint8_t ch, ControlBytes rule = ControlBytes::kGlyphs);

// The UTF-8 form of `ch`, from a table built at compile time.
std::string_view Cp437Utf8(uint8_t ch, ControlBytes rule = ControlBytes::kGlyphs);
void AppendCp437AsUtf8(std::string& out, uint8_t ch, ControlBytes rule = ControlBytes::kGlyphs);
// The same for a whole text at once: a screen file's worth costs little more
// than its copy.
void AppendCp437AsUtf8(std::string& out, std::string_view text, ControlBytes rule = ControlBytes::kGlyphs);

// The PC byte for a code point, when it has one: ASCII (controls included) as
// itself, and every code point Cp437ToUnicode gives under kTerminalControls,
// so the 256 bytes make the round trip. The glyphs of the controls that stay
// controls have no byte: a typed arrow picture never becomes ESC.
std::optional<uint8_t> UnicodeToCp437(char32_t code_point);

// Appends a code point as UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace platform
