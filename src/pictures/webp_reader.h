// WebP through libwebp, decoded at the scale needed (its own scaled decode)
// and handed on a row at a time: lossy and lossless, with or without alpha;
// its ICC profile and EXIF orientation read from the extended format's
// chunks. An animation is left to the general loader (webp_info::animated).
//
// Refused, as "NAME: cannot read the WebP: <what libwebp said>": a bitstream
// libwebp cannot decode whole (damaged or cut short). The caller checks the
// RIFF size first (container_checks.h) and the pixel limit before decode_webp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/row_sink.h"

namespace qelto::pictures {

struct webp_info {
  int width = 0;                  // 1..16383
  int height = 0;
  bool animated = false;          // not decoded here
  int orientation = 1;            // from an EXIF chunk, 1..8
  std::vector<std::uint8_t> icc;  // the ICCP chunk, or empty
};

webp_info read_webp_info(std::span<const std::uint8_t> bytes, const std::string& name);

// Decodes the image scaled to width x height (at most its own size), RGBA,
// giving `into` the rows and columns it asks for (of the scaled size).
void decode_webp(std::span<const std::uint8_t> bytes, int width, int height, row_sink& into,
                 const std::string& name);

}  // namespace qelto::pictures
