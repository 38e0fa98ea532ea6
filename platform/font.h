// The 8 x 8 font of the block-letter banner: one byte per glyph row, top row
// first, most significant bit the leftmost pixel, for codes 0 to 127.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

using Glyph = std::array<uint8_t, 8>;

// The glyph of a code; codes from 128 on have an empty glyph.
const Glyph& FontGlyph(unsigned char code);

}  // namespace platform
