// BMP through Wuffs' decoder (bmp_wuffs.h): libvips reads BMP only through
// ImageMagick, which is blocked. Builds without Wuffs' source refuse BMP.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pictures/picture.h"

namespace qelto::pictures {

// Throws operation_error "NAME: <reason>": more than kMaxImagePixels (from
// the header, before decoding), truncated, a damaged or unsupported BMP.
rgba_image read_bmp(std::span<const std::uint8_t> bytes, const std::string& name);

// Whether this build has the BMP reader (Wuffs' source was found beside the
// project when it was built).
bool bmp_readable();

}  // namespace qelto::pictures
