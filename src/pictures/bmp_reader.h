// Windows and OS/2 BMP: a strict reader of our own (libvips reads BMP only
// through ImageMagick, which is blocked).
//
//   file header  +0 "BM", +2 u32 file size (not trusted), +6 u32 reserved,
//                +10 u32 offset of the pixels
//   info header  +14 u32 its size: 12 (BITMAPCOREHEADER, OS/2 1.x), 40
//                (BITMAPINFOHEADER), 52 or 56 (with the colour masks), 108
//                (V4), 124 (V5); other sizes (OS/2 2.x's 16 to 64) refused
//   masks        for BI_BITFIELDS (3 of them) or BI_ALPHABITFIELDS (4)
//                after a 40-byte header; inside the larger headers
//   colour table 4 bytes an entry (3 for the core header), blue green red;
//                as many as the header's count says (2^bits when 0)
//   pixels       at the offset: rows of whole 4-byte words, bottom-up, or
//                top-down when the height is negative; or RLE8 / RLE4
//
// Read: 1, 4 and 8 bits through the colour table; 16 bits (5-5-5 or masks),
// 24 bits, 32 bits (its fourth byte unused, or masks); BI_RGB, BI_BITFIELDS,
// BI_ALPHABITFIELDS, RLE8 and RLE4. Alpha only where the header gives an
// alpha mask (a BI_RGB pixel's fourth byte is padding). Pixels a run-length
// image skips (its deltas and line ends) are transparent. The colour space
// fields and a V5's profile are not applied: the pixels are taken as sRGB.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pictures/picture.h"

namespace qelto::pictures {

// Throws operation_error "NAME: <reason>":
//   "the BMP header is damaged: <why>" (a header size, planes, bits or
//   masks that no BMP has, a pixel offset inside the headers, a width or
//   height of 0 or below, a top-down run-length image, a run or delta past
//   the image's edge);
//   "truncated (the BMP ends inside its <header, colour table, pixels>)";
//   "a BMP colour index (N) outside its colour table (M entries)";
//   "the BMP holds a JPEG/PNG image ..." with a command that takes it out;
//   "a BMP of <kind>, which movingdat does not read" for other compressions;
//   more than kMaxImagePixels (from the header, before the pixels are read).
rgba_image read_bmp(std::span<const std::uint8_t> bytes, const std::string& name);

}  // namespace qelto::pictures
