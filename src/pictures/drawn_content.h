// Whether a picture fitted to the screen looks drawn (a screenshot, text,
// line art, a flat drawing) rather than photographed: such pictures are
// shrunk in sRGB, not linear light.
//
// Shrunk in linear light, a thin dark stroke on a light ground averages to
// the light grey it is physically, and the dithering then scatters it: text
// goes. An average of the sRGB values keeps it dark, as the eye reads text,
// and is what paint programs do. A photograph keeps linear light, which
// keeps the light of its fine detail.
//
// Drawn: at least kDrawnFlatShare of the pixels equal all four neighbours
// exactly (flat grounds and panels stay exactly flat when shrunk; a
// photograph's noise and shading leave almost no two neighbours alike: the
// shares measured on photographs, screenshots and drawings are in
// bench/prepare/README.md, "Figures behind the code").
#pragma once

#include "pictures/picture.h"

namespace qelto::pictures {

inline constexpr double kDrawnFlatShare = 0.2;

bool looks_drawn(const rgba_image& picture);

}  // namespace qelto::pictures
