// An embedded ICC profile applied after the shrink: to the few pixels shown,
// not to every pixel of the image, which took much longer on large images
// (bench/prepare/README.md, "Figures behind the code"). The shrink has then averaged the values as if
// they were sRGB-coded; for the usual RGB profiles (Display P3, Adobe RGB,
// their curves near sRGB's) the difference is a fraction of a level.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/image_input.h"
#include "pictures/resample.h"

namespace qelto::pictures {

// The shrunk pixels in 8-bit sRGB: from the colour space of `icc` (an RGB or
// grey profile) by lcms2, relative colorimetric, or, without a profile,
// taken as sRGB already. A profile lcms2 cannot read, or of another colour
// space, adds to `notes` "its colour profile could not be read; its colours
// were taken as sRGB" and the pixels are taken as sRGB.
rgba_image profile_to_srgb(const rgba16_image& shrunk, std::span<const std::uint8_t> icc,
                           std::vector<std::string>& notes);

// The same for pixels at their own size (8-bit, in place).
void profile_to_srgb(rgba_image& pixels, std::span<const std::uint8_t> icc, std::vector<std::string>& notes);

}  // namespace qelto::pictures
