// Netpbm's PBM, PGM and PPM, plain (P1, P2, P3) and raw (P4, P5, P6): a strict
// reader of our own (libvips marks its PPM loader as not meant for untrusted
// files).
//
//   header  "P<n>", then width, height and (but for PBM) maxval in decimal,
//           separated by whitespace, '#' comments to the end of a line
//           anywhere between them, then one whitespace byte
//   raster  raw: 1 byte a sample for maxval < 256, else 2 (big-endian); PBM
//           rows 8 pixels a byte, padded to whole bytes, 1 is black.
//           plain: decimal samples separated by whitespace (PBM: '0' and '1',
//           spaces optional)
// Samples are scaled to 8 bits (v * 255 / maxval, rounded). Bytes after the
// raster are left (a file may hold several images: the first is read).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pictures/picture.h"

namespace qelto::pictures {

// Throws operation_error "NAME: <reason>": a bad header ("the PNM header is
// damaged: ..."), a width or height of 0, maxval 0 or above 65535, more than
// kMaxImagePixels (checked before the raster is read), a sample above
// maxval, a raster cut short ("truncated (...)").
rgba_image read_pnm(std::span<const std::uint8_t> bytes, const std::string& name);

}  // namespace qelto::pictures
