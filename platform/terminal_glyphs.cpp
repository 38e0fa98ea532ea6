// The ASCII stand-ins and the VT100 line-drawing letters for CP437, and the
// choice between them and Unicode.
#include "platform/terminal_glyphs.h"

#include "platform/ascii_case.h"
#include "platform/cp437.h"

namespace platform {

namespace {

// The nearest ASCII character for every code, row n holding 16n to 16n+15:
// accents dropped, lines as - | = and corners as +, shades and blocks by
// weight, symbols by shape.
constexpr std::string_view kAscii =
    " oo****o#o#o+~~*"   // 00 smileys, suits, bullets, notes, sun
    "><|!PS_|^v><L-^v"   // 10 pointers, arrows, pilcrow, section
    " !\"#$%&'()*+,-./"  // 20
    "0123456789:;<=>?"   // 30
    "@ABCDEFGHIJKLMNO"   // 40
    "PQRSTUVWXYZ[\\]^_"  // 50
    "`abcdefghijklmno"   // 60
    "pqrstuvwxyz{|}~^"   // 70 and the house
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--//!<>"   // A0
    ".:#|++++++|+++++"   // B0 shades, then the box drawing
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0 and the blocks
    "aBGpSsutFOOd8oen"   // E0 Greek and mathematics
    "=+><()/~o..vn2# ";  // F0
static_assert(kAscii.size() == 256, "one stand-in per code");

constexpr bool AllPrintable(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}
static_assert(AllPrintable(kAscii), "stand-ins are printable ASCII");

// The VT100 drawing letter nearest to a code; double lines are drawn single.
struct Drawing {
  uint8_t ch;
  char letter;
};
// clang-format off
constexpr Drawing kDrawings[] = {
    {0x04, '`'}, {0x07, '~'}, {0x10, '+'}, {0x11, ','}, {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','},
    {0x1E, '-'}, {0x1F, '.'}, {0x9C, '}'}, {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'h'}, {0xB3, 'x'}, {0xB4, 'u'},
    {0xB5, 'u'}, {0xB6, 'u'}, {0xB7, 'k'}, {0xB8, 'k'}, {0xB9, 'u'}, {0xBA, 'x'}, {0xBB, 'k'}, {0xBC, 'j'},
    {0xBD, 'j'}, {0xBE, 'j'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xC1, 'v'}, {0xC2, 'w'}, {0xC3, 't'}, {0xC4, 'q'},
    {0xC5, 'n'}, {0xC6, 't'}, {0xC7, 't'}, {0xC8, 'm'}, {0xC9, 'l'}, {0xCA, 'v'}, {0xCB, 'w'}, {0xCC, 't'},
    {0xCD, 'q'}, {0xCE, 'n'}, {0xCF, 'v'}, {0xD0, 'v'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xD3, 'm'}, {0xD4, 'm'},
    {0xD5, 'l'}, {0xD6, 'l'}, {0xD7, 'n'}, {0xD8, 'n'}, {0xD9, 'j'}, {0xDA, 'l'}, {0xDB, '0'}, {0xDC, '0'},
    {0xDD, '0'}, {0xDE, '0'}, {0xDF, '0'}, {0xE3, '{'}, {0xF1, 'g'}, {0xF2, 'z'}, {0xF3, 'y'}, {0xF8, 'f'},
    {0xF9, '~'}, {0xFA, '~'}, {0xFE, '0'},
};
// clang-format on

// What the terminal sends for each VT100 letter; 0 where it has nothing safe
// to send. Only printable ASCII is taken: some entries map to C0 or C1
// bytes, which mean something else outside the terminal's own charset.
std::array<char, 128> ReadAcsc(std::string_view acsc) {
  std::array<char, 128> map{};
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const unsigned char letter = static_cast<unsigned char>(acsc[i]);
    const unsigned char sent = static_cast<unsigned char>(acsc[i + 1]);
    if (letter < 128 && sent >= 0x20 && sent <= 0x7E) map[letter] = static_cast<char>(sent);
  }
  return map;
}

}  // namespace

Charset CharsetOfCodeset(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    if (c != '-' && c != '_') name += LowerAscii(c);
  }
  return name == "utf8" ? Charset::kUtf8 : Charset::kOther;
}

GlyphForms GlyphFormsFor(Charset charset, std::string_view acsc, bool alternate_set) {
  GlyphForms forms;
  if (charset == Charset::kUtf8) {
    for (int ch = 0; ch < 256; ++ch) forms[ch].bytes = Cp437Utf8(static_cast<uint8_t>(ch));
    return forms;
  }
  for (int ch = 0; ch < 256; ++ch) forms[ch].bytes = std::string(1, kAscii[ch]);
  if (!alternate_set) return forms;
  const std::array<char, 128> sent = ReadAcsc(acsc);
  for (const Drawing& drawing : kDrawings) {
    const char c = sent[static_cast<unsigned char>(drawing.letter)];
    if (c != 0) forms[drawing.ch] = {std::string(1, c), true};
  }
  return forms;
}

}  // namespace platform
