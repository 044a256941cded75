// Checks of an image file's outer structure that need no decoding: a JPEG's
// scans counted (kMaxJpegScans), and the signs of a file cut short, which make
// a decoder's vaguer failure ("libpng read error") a plain "truncated".
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pictures/image_format.h"

namespace qelto::movingdat {

struct jpeg_structure {
  int scans = 0;              // start-of-scan markers seen, counted to kMaxJpegScans + 1
  bool reached_end = false;   // the end-of-image marker was found
};

// Walks the JPEG's markers from its start (FF D8), over each segment's length
// and each scan's entropy-coded data; stops at the end-of-image marker, at
// the end of the bytes, at a length that runs past them, or once more than
// kMaxJpegScans scans were seen. Every step moves forward.
jpeg_structure walk_jpeg(std::span<const std::uint8_t> bytes);

// Why a file of this format looks cut short, from its first and last bytes
// and its size: "the PNG ends before its IEND chunk", "the WebP holds 1,000
// of the 2,000 bytes its header declares"; empty when nothing says so (or
// the format gives no such sign). JPEG and GIF are told by their own walks.
std::string cut_short_sign(image_format format, std::span<const std::uint8_t> head,
                           std::span<const std::uint8_t> tail, std::uint64_t size);

}  // namespace qelto::movingdat
