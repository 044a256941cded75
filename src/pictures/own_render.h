// Rendering a window of an image with our own decoding path: JPEG (not CMYK)
// through jpeg_reader.h at the scale needed, and pixels decoded already (PNM,
// BMP, TGA, pictures given as pixels), each a strip at a time through
// resample.h, the embedded profile applied to the shrunk pixels
// (colour_profile.h), the EXIF orientation last.
#pragma once

#include <string>
#include <vector>

#include "pictures/image_input.h"

namespace qelto::pictures {

struct image_reader;  // pictures/image_reader.h

// A window of the image as stored (before its orientation), in stored
// pixels, and the size it is rendered at, in the stored frame too.
struct stored_window {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inside the stored image
  int out_width = 1, out_height = 1;      // 1..
};

// Whether the image is read by render_own (else by libvips).
bool has_own_decoder(const image_reader& r);

// The window rendered, 8-bit sRGB and alpha, the orientation applied
// (out_height x out_width for orientations 5 to 8). Resampled in linear
// light or in sRGB-coded values; a window of exactly its output size on
// whole pixels is copied. Throws operation_error naming the file on a
// decoding failure.
rgba_image render_own(const image_reader& r, const stored_window& w, bool linear,
                      std::vector<std::string>& notes);

// The shown image from the stored one: EXIF orientation o (1..8).
rgba_image turned_upright(const rgba_image& stored, int o);

}  // namespace qelto::pictures
