// Splitting colour indices into the four bit-planes of the data file.
//
// Eight pixels (a group) give four plane bytes: byte j has bit 7 - k equal to
// bit j of pixel k's colour index, pixel 0 in the most significant bit. Bits 4
// to 7 of an index are not stored. These are the same bytes the digit-string
// routines give (bit_digits of each pixel, then digits_value of each plane's
// eight digits), computed without texts.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qelto::encoder {

inline constexpr int kPlanes = 4;
inline constexpr int kGroupPixels = 8;

namespace detail {

// Colour index -> bit j of the index at bit 8j + 7, one byte lane per plane:
// shifting right by the pixel's place in its group (0..7) moves the bit to
// that place without leaving its lane.
inline constexpr std::array<std::uint32_t, 256> kPlaneSpread = [] {
  std::array<std::uint32_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    for (unsigned j = 0; j < kPlanes; ++j) table[c] |= ((c >> j) & 1u) << (8 * j + 7);
  }
  return table;
}();

}  // namespace detail

// The four plane bytes of one group of eight colour indices, packed as
// plane j in bits 8j .. 8j + 7.
inline std::uint32_t group_planes(const std::uint8_t* pixels) {
  std::uint32_t planes = 0;
  for (int k = 0; k < kGroupPixels; ++k) planes |= detail::kPlaneSpread[pixels[k]] >> k;
  return planes;
}

inline std::uint8_t plane_byte(std::uint32_t planes, int j) {
  return static_cast<std::uint8_t>(planes >> (8 * j));
}

}  // namespace qelto::encoder
