// The window's icon: the key of the victory at 64x64, made at build time by tools/icongen.
#pragma once

#include <array>
#include <cstdint>

namespace dim {

inline constexpr int kWindowIconSize = 64;
// Row by row, each pixel 0xRRGGBBAA.
extern const std::array<std::uint32_t, std::size_t{kWindowIconSize} * kWindowIconSize> kWindowIcon;

}  // namespace dim
