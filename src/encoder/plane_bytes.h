// Splitting colour indices into the four bit-planes of the data file.
//
// Eight pixels (a group) give four plane bytes: byte j has bit 7 - k equal to
// bit j of pixel k's colour index, pixel 0 in the most significant bit. Bits 4
// to 7 of an index are not stored. These are the same bytes the digit-string
// routines give (bit_digits of each pixel, then digits_value of each plane's
// eight digits), computed without texts.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace qelto::encoder {

inline constexpr int kPlanes = 4;
inline constexpr int kGroupPixels = 8;

namespace detail {

// Eight pixels as one word, pixel k in byte k. On a little-endian machine
// that is a plain load (the shifting loop is not turned into one, and packs
// measurably slower: bench/README.md, "Figures behind the code").
inline std::uint64_t group_word(const std::uint8_t* pixels) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, pixels, sizeof word);
  } else {
    for (int k = 0; k < kGroupPixels; ++k) word |= std::uint64_t{pixels[k]} << (8 * k);
  }
  return word;
}

// Bit 0 of every byte of `bits` (pixel k's bit at 8k) gathered into one byte,
// pixel 0 in bit 7: the product moves bit 8k to bit 63 - k, and no two of its
// partial products meet, so nothing carries into the top byte.
inline std::uint8_t gather_plane(std::uint64_t bits) {
  return static_cast<std::uint8_t>((bits * 0x8040201008040201ull) >> 56);
}

}  // namespace detail

// The four plane bytes of one group of eight colour indices, packed as
// plane j in bits 8j .. 8j + 7.
inline std::uint32_t group_planes(const std::uint8_t* pixels) {
  constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
  const std::uint64_t word = detail::group_word(pixels);
  std::uint32_t planes = 0;
  for (int j = 0; j < kPlanes; ++j) planes |= std::uint32_t{detail::gather_plane((word >> j) & kLowBits)} << (8 * j);
  return planes;
}

inline std::uint8_t plane_byte(std::uint32_t planes, int j) {
  return static_cast<std::uint8_t>(planes >> (8 * j));
}

}  // namespace qelto::encoder
