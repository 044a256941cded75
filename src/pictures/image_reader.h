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
#include "pictures/vips_reader.h"

namespace qelto::pictures {

// Throws operation_error("NAME: too large to decode: W x H pixels, above the
// limit of 50,000,000 pixels") beyond kMaxImagePixels, and for 0 x 0.
void check_pixel_limit(std::uint64_t width, std::uint64_t height, const std::string& name);

// The same against the lower limit of a decoder that holds the whole image
// at `bytes_per_pixel` (kMaxWholeImageBytes): "... above the limit of
// 25,165,824 pixels for an interlaced PNG of 6 bytes a pixel".
void check_whole_image_limit(std::uint64_t width, std::uint64_t height, double bytes_per_pixel,
                             std::string_view what, const std::string& name);

struct image_reader {
  std::string name;
  common::image_format format = common::image_format::unknown;
  std::vector<std::uint8_t> bytes;  // the file, read whole where its reader asks (format_readers.h),
                                    // kept where it is decoded later (JPEG, WebP), else empty
  platform::unique_fd file{-1};     // the open file, when libvips reads it as it goes
  rgba_image pixels;                // decoded whole by our own readers (GIF, PNM, BMP, TGA), else empty
  int stored_width = 0;             // as stored, before the orientation
  int stored_height = 0;
  int orientation = 1;              // EXIF 1..8: how the stored image is turned to be shown
  // A HEIC's or AVIF's EXIF orientation, 1..8, which is not applied: HEIF
  // turns an image by its own boxes (irot, imir), which libheif applies, and
  // holds EXIF's for information only; 1 when there is none.
  int unapplied_orientation = 1;
  bool own_codec = false;           // JPEG (not CMYK), PNG (not interlaced) or WebP (not
                                    // animated), read by jpeg_reader.h, png_reader.h or
                                    // webp_reader.h
  std::vector<std::uint8_t> icc;    // its embedded profile, for own_render.h; else empty
  vips_image_handle vips;           // opened by the libvips reader (the other files), its
                                    // header read, nothing decoded; last, so that it goes
                                    // before the bytes and file it reads

  // Up to n bytes of the file from `offset` (fewer at its end), from the
  // open file or the bytes read. Throws operation_error on a read error.
  std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t n) const;

  // The message for a failure while decoding: "NAME: cannot read the PNG:
  // <reason>".
  std::string decoding_failure(const std::string& reason) const;
};

}  // namespace qelto::pictures
