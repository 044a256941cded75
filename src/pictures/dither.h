// Turning a 320 x 200 RGBA picture into the sixteen fixed colour indices.
//
// Every pixel first: a transparent one (alpha 0) becomes index 0; an opaque
// one whose colour is one of the fixed colours (fixed_colour_match.h) keeps
// that colour's index exactly, and takes no part in dithering. A partly
// transparent pixel is laid over black. (Whether a picture all but in the
// fixed colours already is dithered at all is the prepare chain's choice,
// prepare.h.) The rest, by `mode`:
//
//   diffusion  each pixel mixed only from the fixed colours nearest its own
//              that can make it (mix_simplex.h: the least contrast, the hue
//              kept inside the mix): Floyd-Steinberg error diffusion,
//              serpentine, in linear light, each pixel taking the allowed
//              colour nearest (on opponent axes linear in light) to its
//              colour plus the error carried to it; then a few sweeps of
//              direct binary search (refine.h) towards the source as it
//              looks whether pixels add up as light or as sRGB values, and
//              magnified: calm mixes, true means, no odd-hued speckle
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
