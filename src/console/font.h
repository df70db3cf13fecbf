// The 8x8 font of code page 437, drawn as text in assets/font8x8.txt and turned into this table
// at build time. Row 0 is the top; bit 7 of a row is the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace dim {

using Glyph = std::array<std::uint8_t, 8>;
extern const std::array<Glyph, 256> kFont;

inline const Glyph& glyph(std::uint8_t code) { return kFont[code]; }

}  // namespace dim
