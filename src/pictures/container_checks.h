// Checks of an image file's outer structure that need no decoding: a JPEG's
// scans counted (kMaxJpegScans), and whether the file is whole. A file cut
// short is refused before decoding: the decoders would show the part they
// have, the rest made up (libjpeg-turbo fills it grey), and tell it, if at
// all, as a warning that may come from any of libvips' threads.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "pictures/image_format.h"

namespace qelto::pictures {

struct jpeg_structure {
  int scans = 0;              // start-of-scan markers seen, counted to kMaxJpegScans + 1
  bool reached_end = false;   // the end-of-image marker was found
};

// Walks the JPEG's markers from its start (FF D8), over each segment's length
// and each scan's entropy-coded data; stops at the end-of-image marker, at
// the end of the bytes, at a length that runs past them, or once more than
// kMaxJpegScans scans were seen. Every step moves forward.
jpeg_structure walk_jpeg(std::span<const std::uint8_t> bytes);

// Reads up to n bytes of the file at an offset (fewer at its end).
using byte_reader = std::function<std::vector<std::uint8_t>(std::uint64_t offset, std::size_t n)>;

// Why a file of this format is cut short: "the PNG ends inside its IDAT
// chunk", "the PNG ends before its IEND chunk", "the WebP holds 1,000 of the
// 2,000 bytes its header declares", "the HEIC ends inside its mdat box";
// empty when it is whole or the format tells nothing (TIFF: libtiff refuses a
// missing part). A PNG's chunks are walked by their lengths to IEND, a HEIF
// file's top-level boxes to its end (16 bytes read a step); JPEG and GIF are
// told by their own walks.
std::string cut_short_sign(image_format format, const byte_reader& read, std::uint64_t size);

}  // namespace qelto::pictures
