// Matching colours to the converter's sixteen fixed colours.
//
// exact_index: a colour is one of the fixed colours when its components,
// taken to the display's 6 bits as the converter's decoder does (the top six
// bits of each 8-bit component), equal that colour's. The GIFs movingdat
// unpack writes (round(v * 255 / 63)) and ones that store 4 * v both match.
//
// nearest_index: the fixed colour nearest in CIELAB (CIE76), which is how a
// difference looks, not how far apart the numbers are.
//
// nearest_in_opponent: the fixed colour nearest on linear opponent axes
// weighted as the eye weighs them (opponent_axes). They are linear in light,
// the space an error carried from pixel to pixel is kept in, so the choice
// spends the error it is given; and unlike plain linear light a pale blue
// takes light blue and white rather than green.
#pragma once

#include <array>
#include <cstdint>

#include "common/palette_table.h"
#include "pictures/colour_space.h"

namespace qelto::pictures {

inline constexpr int kColours = common::kFixedColours;

struct fixed_colour_table {
  std::array<linear_rgb, kColours> linear{};  // the fixed colours in linear light
  std::array<lab, kColours> lab_colours{};    // and in CIELAB
  // A 6-bit colour packed as r << 12 | g << 6 | b, for each index.
  std::array<std::uint32_t, kColours> packed6{};
  std::array<std::array<float, 3>, kColours> opponent{};  // opponent_axes of each
};

// Linear light to three linear opponent axes: lightness 3 * 116 Y, red-green
// 500 (X/Xn - Y), blue-yellow 2 * 200 (Y - Z/Zn) (CIELAB's axes before its
// cube root). The weights 3, 1, 2 came out nearest the source on the prepare
// benchmark's photographs, a pale sky's chroma kept; the weights tried and
// their figures are in bench/prepare/README.md ("Quality").
std::array<float, 3> opponent_axes(const linear_rgb& c);

// Built once from the converter's palette table.
const fixed_colour_table& fixed_colour_set();

// The fixed colour index of an 8-bit sRGB colour, or -1.
int exact_index(const fixed_colour_table& table, std::uint8_t red, std::uint8_t green,
                std::uint8_t blue);

int nearest_index(const fixed_colour_table& table, const lab& colour);

// Of the colours in `among` (bit i: fixed colour i; at least one).
int nearest_in_opponent(const fixed_colour_table& table, const linear_rgb& colour,
                        std::uint16_t among = 0xFFFF);

}  // namespace qelto::pictures
