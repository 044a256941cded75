// Inside the picture pipeline: an opened image as image_input.cpp leaves it
// for screen_fit.cpp. Not for other callers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/image_formats.h"
#include "platform/unique_fd.h"
#include "pictures/picture.h"
#include "pictures/vips_library.h"

namespace qelto::pictures {

// Throws operation_error("NAME: too large to decode: W x H pixels, above the
// limit of 50,000,000 pixels") beyond kMaxImagePixels, and for 0 x 0.
void check_pixel_limit(std::uint64_t width, std::uint64_t height, const std::string& name);

// The same against the lower limit of a decoder that holds the whole image
// at `bytes_per_pixel` (kMaxWholeImageBytes): "... above the limit of
// 22,369,621 pixels for an interlaced PNG of 6 bytes a pixel".
void check_whole_image_limit(std::uint64_t width, std::uint64_t height, double bytes_per_pixel,
                             std::string_view what, const std::string& name);

// The JPEG DCT scaling load() takes for a reduction: the largest of 8, 4 and
// 2 that it allows, else 1.
int jpeg_shrink(double reduce);

struct image_reader {
  std::string name;
  common::image_format format = common::image_format::unknown;
  std::vector<std::uint8_t> bytes;  // the file, read whole where its reader asks (format_readers.h),
                                    // kept where it is decoded later (JPEG), else empty
  platform::unique_fd file{-1};     // the open file, when libvips reads it as it goes
  rgba_image pixels;                // decoded whole by our own readers (GIF, PNM, BMP, TGA), else empty
  vips_image_ptr header;            // the image as stored, its header read, nothing decoded
                                    // (libvips' formats only)
  int stored_width = 0;             // as stored, before the orientation
  int stored_height = 0;
  int orientation = 1;              // EXIF 1..8: how the stored image is turned to be shown
  // A HEIC's or AVIF's EXIF orientation, 1..8, which is not applied: HEIF
  // turns an image by its own boxes (irot, imir), which libheif applies, and
  // holds EXIF's for information only; 1 when there is none.
  int unapplied_orientation = 1;
  bool own_jpeg = false;            // a JPEG read by jpeg_reader.h (not CMYK), `header` empty
  std::vector<std::uint8_t> icc;    // its embedded profile, for own_render.h; else empty

  // The pixels, decoded as they are asked for (sequentially, top to bottom),
  // reduced on load by about `reduce` (>= 1) where the format can (JPEG DCT
  // scaling by 2, 4 or 8; WebP's scaled decode); the image's size tells what
  // was done. Throws operation_error naming the file.
  vips_image_ptr load(double reduce) const;

  // Up to n bytes of the file from `offset` (fewer at its end), from the
  // open file or the bytes read. Throws operation_error on a read error.
  std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t n) const;

  // The message for a failure while decoding: "NAME: cannot read the PNG:
  // <reason>".
  std::string decoding_failure(const std::string& reason) const;
};

}  // namespace qelto::pictures
