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
#include <string_view>
#include <vector>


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

// Why a file is cut short, or empty when it is whole: "the PNG ends inside
// its IDAT chunk", "the PNG ends before its IEND chunk" (a PNG's chunks
// walked by their lengths to IEND); "the WebP holds 1,000 of the 2,000 bytes
// its header declares"; "the HEIC ends inside its mdat box" (an ISO media
// file's top-level boxes walked to its end, 16 bytes read a step; `name` is
// the format's, "HEIC" or "AVIF"). JPEG and GIF are told by their own walks;
// TIFF tells nothing (libtiff refuses a missing part).
std::string png_cut_short(const byte_reader& read, std::uint64_t size);
std::string webp_cut_short(const byte_reader& read, std::uint64_t size);
std::string iso_media_cut_short(const byte_reader& read, std::uint64_t size, std::string_view name);

}  // namespace qelto::pictures
