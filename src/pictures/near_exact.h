// Whether a picture is already, all but, in the fixed colours: pixel art or a
// drawing saved by a paint program whose palette is a little off (each colour
// within a few steps of a fixed one). Such a picture is mapped to the nearest
// colour, undithered: dithering would scatter noise over what the nearest
// colour gives back exactly.
//
// Near-exact: of the opaque pixels that are not exactly a fixed colour, there
// are at most kNearExactColours distinct colours; at least kNearExactShare of
// these pixels lie within kNearExactDistance (CIE76) of a fixed colour (art 7
// to 9 steps off in each component lies up to 11 away); and the picture uses
// or lies near at least kNearExactMinFixed different fixed colours. A photograph, even a dark
// one, has far more colours; a flat field of one colour between two fixed
// ones (grey 200, 8 from grey 178) is a colour to mix, not a palette a little
// off, and stays dithered.
#pragma once

#include "pictures/fixed_colour_match.h"
#include "pictures/picture.h"

namespace qelto::pictures {

inline constexpr int kNearExactColours = 256;
inline constexpr float kNearExactDistance = 12.0f;
inline constexpr int kNearExactMinFixed = 3;
inline constexpr double kNearExactShare = 0.99;

bool is_near_exact(const rgba_image& picture, const fixed_colour_table& table);

}  // namespace qelto::pictures
