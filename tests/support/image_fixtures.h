// Small images in every format movingdat reads, made with libvips' savers
// and small writers of our own, for the image-input tests and the fuzzer's
// seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vips_reader/vips_library.h"

namespace qelto::test {

using image_bytes = std::vector<std::uint8_t>;

// A width x height 8-bit sRGB picture: smooth ramps of moderate colour (inside
// the CMYK and sRGB gamuts) with a dark bar across the top quarter's middle.
pictures::vips_image_ptr gradient_picture(int width, int height);

// The image as a file of libvips' saver for `suffix`, options included
// (".png", ".jpg[Q=95]", ".webp[lossless]", ".gif", ".tif", ".heic", ".avif");
// throws std::runtime_error naming libvips' reason.
image_bytes encode_as(VipsImage* image, const std::string& suffix);

// Netpbm P6 (or P5 for a one-band image) with this maxval (255 or 65535).
image_bytes pnm_bytes(VipsImage* image, int maxval);

// A 24-bit bottom-up BMP (BITMAPINFOHEADER, BI_RGB).
image_bytes bmp_bytes(VipsImage* image);

// An uncompressed 24-bit TGA, top-left origin, with TGA 2.0's footer.
image_bytes tga_bytes(VipsImage* image);

// An 8-bit PSD of PackBits channels (RGB, or grey for a one-band image).
image_bytes psd_bytes(VipsImage* image);

// An RGBA Aseprite sprite of one layer and one zlib cel.
image_bytes aseprite_bytes(VipsImage* image);

struct named_file {
  std::string format;  // "PNG", "JPEG", ... as the format table (common/image_formats.h) names them
  std::string name;    // "picture.png"
  image_bytes bytes;
};

// One small file of every format (PNG, JPEG, WebP, GIF, TIFF, HEIC, AVIF,
// PNM, BMP, TGA, PSD, Aseprite) of `image`.
std::vector<named_file> one_of_each_format(VipsImage* image);

}  // namespace qelto::test
