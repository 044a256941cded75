// GIF: the first image, read by a reader of our own over the file's bytes,
// so that a picture costs what its pixels cost (libvips' loader, under the
// centre crop, decoded a tall GIF of a few hundred bytes once for every strip
// asked of it). The converter's own decoder cannot serve here: it draws into a
// DOS display of 16-bit coordinates through a line buffer 1,536 pixels wide
// and reads its file by path; this reader shares its block layout
// (gif/gif_blocks.h) and is fuzzed with the rest of the image input.
//
//   header "GIF87a" or "GIF89a"; logical screen descriptor (section 18):
//     +0 u16 width, +2 u16 height, +4 packed, +5 background, +6 aspect
//   global colour table; extensions (a graphic control extension, section
//   23, gives the transparent index of the image after it); the first image
//   descriptor (section 20): +0 u16 left, +2 u16 top, +4 u16 width, +6 u16
//   height, +8 packed; its local colour table; then the LZW minimum code size
//   and the data sub-blocks (section 22, appendix F); interlaced rows come in
//   four passes (appendix E).
//
// The result is the logical screen grown to hold the first image, the image
// on it, the rest transparent; a screen far beyond its image (more than
// kMaxEmptyScreenFactor times the image's extent and above a megapixel) is
// not used: the image's extent is. An index outside the colour table is
// opaque black; the transparent index has alpha 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pictures/picture.h"

namespace qelto::pictures {

inline constexpr std::uint64_t kMaxEmptyScreenFactor = 4;

// Throws operation_error "NAME: <reason>": "truncated (the GIF ends inside
// its ...)" when the bytes end before the first image's data is whole; "the
// GIF's first image data ends after 3 of its 64,000 pixels" when the data
// ends (its end code or its zero-length block) before the last pixel; no
// image before the trailer, a block of an unknown type, no colour table, a
// damaged LZW code; the image has no pixels; more than the pixel limit; more
// pixels than the image data could hold (told before any is decoded).
rgba_image read_gif(std::span<const std::uint8_t> bytes, const std::string& name);

}  // namespace qelto::pictures
