// Turning a 320 x 200 RGBA picture into the sixteen fixed colour indices.
//
// Every pixel first: a transparent one (alpha 0) becomes index 0; an opaque
// one whose colour is one of the fixed colours (fixed_colour_match.h) keeps
// that colour's index exactly, and takes no part in dithering. A partly
// transparent pixel is laid over black. (Whether a picture all but in the
// fixed colours already is dithered at all is the prepare chain's choice,
// prepare.h.) The rest, by `mode`:
//
//   diffusion  Floyd-Steinberg error diffusion, serpentine, the error
//              carried in sRGB values (0..255, held a little beyond), each
//              pixel taking the fixed colour nearest in those values to its
//              colour plus the error carried to it, nothing after it: calm,
//              even dots in the nearby hues, black kept black
//   ordered    pattern dithering over the palette (pattern_dither.h): an
//              8 x 8 Bayer threshold picks one of a mix of fixed colours
//              that averages to the colour brought into the colours' hull
//              (gamut_hull.h); a regular pattern that stays put between
//              similar pictures and keeps colour
//   none       the perceptually nearest colour
#pragma once

#include "pictures/picture.h"

namespace qelto::pictures {

enum class dither_mode { diffusion, ordered, none };

// `picture` must be 320 x 200.
screen_indices map_to_fixed_colours(const rgba_image& picture, dither_mode mode);

}  // namespace qelto::pictures
