// Photoshop's PSD (and its large form, PSB): the flattened image a file
// carries beside its layers (the image data section), read by a strict
// reader of our own. The layers themselves are not read.
//
//   header          +0 "8BPS", +4 u16 version (1 PSD, 2 PSB), +6 6 zero
//                   bytes, +12 u16 channels (1..56), +14 u32 height, +18 u32
//                   width (1..30,000; PSB 300,000), +22 u16 bits a channel,
//                   +24 u16 colour mode
//   colour mode data, image resources, layer and mask information: each a
//                   u32 length (the last u64 in a PSB) and that many bytes
//   image data      u16 compression (0 raw, 1 PackBits), then for PackBits
//                   every row's byte count (u16; u32 in a PSB), channel by
//                   channel; then the channels one after the other, rows top
//                   to bottom, samples big-endian
//
// Read: grey (mode 1), RGB (3) and CMYK (4), 8 or 16 bits, and indexed colour
// (2: its 768-byte table in the colour mode data, its transparent entry from
// resource 1047), 8 bits; raw or PackBits.
// The channel after the colour channels is the transparency where the layer
// section says the flattened image has one (a negative layer count), else
// extra channels (masks, spot colours) are ignored. CMYK is stored inverted
// (255 is no ink) and is converted without its profile: red = (1 - cyan) x
// (1 - black), and so on, as ImageMagick and most viewers do without colour
// management. 16-bit samples are rounded to 8 bits. A flattened image the
// file marks as not real (Photoshop's "maximize compatibility" off) is
// refused, not shown blank.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pictures/picture.h"

namespace qelto::pictures {

// Throws operation_error "NAME: <reason>":
//   "the PSD header is damaged: <why>" (a version, channel count or size no
//   PSD has, a PackBits row that does not make its row);
//   "truncated (the PSD ends inside its <section>)";
//   "a PSD of <mode, bits, compression>, which movingdat does not read" and
//   "the PSD holds no flattened image", each with a command that converts it;
//   more than kMaxImagePixels (from the header, before the pixels are read).
rgba_image read_psd(std::span<const std::uint8_t> bytes, const std::string& name);

}  // namespace qelto::pictures
