// Truevision TGA: a strict reader of our own (libvips reads TGA only through
// ImageMagick, which is blocked), fuzzed with the rest of the image input.
//
//   header (18 bytes, little-endian)
//     +0 u8 ID length, +1 u8 colour map type (0, 1), +2 u8 image type
//     (1 colour-mapped, 2 true colour, 3 grey; 9, 10, 11 the same run-length
//     encoded), +3 u16 first map index, +5 u16 map length, +7 u8 map entry
//     bits (15, 16, 24, 32), +8 u16 x and +10 u16 y origin (unused), +12 u16
//     width, +14 u16 height, +16 u8 pixel bits, +17 u8 descriptor (bits 0-3
//     alpha bits, bit 4 right to left, bit 5 top to bottom)
//   then the ID, the colour map, the pixels (BGR, BGRA, or 5-5-5 with an
//   attribute bit; colour-mapped 8 or 16 bits; grey 8, or 8 and alpha)
//   run-length packets: u8 header, bit 7 set: one pixel repeated
//   (header & 0x7F) + 1 times, else that many pixels follow
// Alpha is used where the descriptor gives alpha bits; a 32-bit pixel with
// none is opaque (many writers leave its fourth byte 0).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pictures/picture.h"

namespace qelto::pictures {

// Throws operation_error "NAME: <reason>": a damaged header ("the TGA header
// is damaged: ..."), an image type or depth it does not read, more than
// kMaxImagePixels (from the header, before any pixel), a colour index
// outside the colour map, pixel data cut short ("truncated (...)").
rgba_image read_tga(std::span<const std::uint8_t> bytes, const std::string& name);

}  // namespace qelto::pictures
