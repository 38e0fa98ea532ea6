// The banner font: every printable code drawn, the blanks blank, and spot
// checks on shapes that a table shifted by a code or a row would break.
#include <gtest/gtest.h>

#include "platform/font.h"

namespace {

int Pixels(const platform::Glyph& glyph) {
  int n = 0;
  for (uint8_t row : glyph) n += __builtin_popcount(row);
  return n;
}

uint8_t Mirrored(uint8_t row) {
  uint8_t out = 0;
  for (int x = 0; x < 8; ++x) {
    if (row & (1 << x)) out = static_cast<uint8_t>(out | (0x80 >> x));
  }
  return out;
}

TEST(FontGlyphs, PrintableCodesAreDrawnAndBlanksAreBlank) {
  for (int code = 33; code <= 126; ++code) {
    EXPECT_GT(Pixels(platform::FontGlyph(static_cast<unsigned char>(code))), 0) << code;
  }
  for (int code : {0, 32, 128, 200, 255}) {
    EXPECT_EQ(Pixels(platform::FontGlyph(static_cast<unsigned char>(code))), 0) << code;
  }
}

TEST(FontGlyphs, NoTwoPrintableGlyphsAlike) {
  for (int a = 33; a <= 126; ++a) {
    for (int b = a + 1; b <= 126; ++b) {
      EXPECT_NE(platform::FontGlyph(static_cast<unsigned char>(a)), platform::FontGlyph(static_cast<unsigned char>(b)))
          << static_cast<char>(a) << " " << static_cast<char>(b);
    }
  }
}

TEST(FontGlyphs, ShapesSitWhereTheyBelong) {
  // Symmetric letters mirror onto themselves in the cell.
  for (char c : {'I', 'T', '|', '-', '+', '=', '_', '*'}) {
    const platform::Glyph& glyph = platform::FontGlyph(static_cast<unsigned char>(c));
    for (int row = 0; row < 8; ++row) EXPECT_EQ(glyph[row], Mirrored(glyph[row])) << c << " row " << row;
  }
  // '.' and '_' lie low, quotes and '^' high.
  for (char c : {'.', '_'}) {
    const platform::Glyph& glyph = platform::FontGlyph(static_cast<unsigned char>(c));
    for (int row = 0; row < 5; ++row) EXPECT_EQ(glyph[row], 0) << c << " row " << row;
  }
  for (char c : {'\'', '"', '^', '`'}) {
    const platform::Glyph& glyph = platform::FontGlyph(static_cast<unsigned char>(c));
    for (int row = 5; row < 8; ++row) EXPECT_EQ(glyph[row], 0) << c << " row " << row;
  }
  // Capitals and digits stand on row 6; descenders reach row 7.
  for (char c : {'A', 'E', 'R', 'O', '0', '8'}) {
    const platform::Glyph& glyph = platform::FontGlyph(static_cast<unsigned char>(c));
    EXPECT_NE(glyph[0], 0) << c;
    EXPECT_NE(glyph[6], 0) << c;
    EXPECT_EQ(glyph[7], 0) << c;
  }
  for (char c : {'g', 'j', 'p', 'q', 'y'}) EXPECT_NE(platform::FontGlyph(static_cast<unsigned char>(c))[7], 0) << c;
  // 'L' has its stem on the left and its foot as the bottom row; '/' rises to the right.
  const platform::Glyph& l = platform::FontGlyph('L');
  for (int row = 0; row < 6; ++row) EXPECT_EQ(l[row], 0xC0) << row;
  EXPECT_EQ(l[6], 0xFE);
  const platform::Glyph& slash = platform::FontGlyph('/');
  EXPECT_EQ(slash[0] & 0x01, 0x01);
  EXPECT_EQ(slash[6] & 0x80, 0x80);
}

}  // namespace
