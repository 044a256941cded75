// Ordered dithering over the palette (pattern dithering in the manner of
// Knoll): for each pixel a plan of kPlanSize fixed colours whose average, in
// linear light, is the pixel's colour (each picked as the nearest, on
// opponent axes linear in light (nearest_in_opponent), to the colour plus
// the error of the picks so far; picked as the nearest in CIELAB, dark
// colours took lighter, unrelated hues, a coarse purplish grid; in linear
// light alone a pale sky took green: bench/prepare/README.md), sorted by
// lightness; an 8 x 8 Bayer threshold picks one of them. Unlike a threshold
// added to the components, the mix may be of any colours, not only lighter
// and darker steps along the grey axis, so a greyish blue is dithered from
// blues and greys instead of posterised. The pattern is fixed to the screen:
// similar pictures get the same pattern, and a flat colour gets a regular
// one.
#pragma once

#include <vector>

#include "pictures/fixed_colour_match.h"
#include "pictures/picture.h"

namespace qelto::pictures {

inline constexpr int kPlanSize = 16;

// `target`: the 320 x 200 colours in linear light; pixels whose `forced` is
// not negative get that index. `bound` limits a colour plus the error of the
// picks so far (as the diffusion's margin does).
void map_by_pattern(const std::vector<linear_rgb>& target, const std::vector<int>& forced,
                    const fixed_colour_table& table, linear_rgb (*bound)(const linear_rgb&),
                    screen_indices& out);

}  // namespace qelto::pictures
