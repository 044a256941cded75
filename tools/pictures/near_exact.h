// Whether a picture is already, all but, in the fixed colours: pixel art or a
// drawing saved by a paint program whose palette is a little off (each colour
// within a few steps of a fixed one). Such a picture is mapped to the nearest
// colour, undithered: dithering would scatter noise over what the nearest
// colour gives back exactly.
//
// Near-exact: of the opaque pixels that are not exactly a fixed colour, there
// are at most kNearExactColours distinct colours, and at least
// kNearExactShare of these pixels lie within kNearExactDistance (CIE76) of a
// fixed colour. A flat field between two fixed colours (grey 200: 8.4 from
// grey 178) must stay dithered, which bounds the distance: a colour 7 to 9
// steps off in each component can lie 9 to 11 away and is dithered too. A
// photograph, even a dark one, has far more colours.
#pragma once

#include "pictures/fixed_colour_match.h"
#include "pictures/image_input.h"

namespace qelto::movingdat {

inline constexpr int kNearExactColours = 256;
inline constexpr float kNearExactDistance = 8.0f;
inline constexpr double kNearExactShare = 0.99;

bool is_near_exact(const rgba_image& picture, const fixed_colour_table& table);

}  // namespace qelto::movingdat
