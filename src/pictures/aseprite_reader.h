// Aseprite's .ase / .aseprite files: the first frame as Aseprite shows it,
// its visible layers composited, read by a strict reader of our own (the
// format is openly documented: aseprite's docs/ase-file-specs.md).
// Little-endian throughout.
//
//   header   128 bytes: +0 u32 file size, +4 u16 0xA5E0, +6 u16 frames,
//            +8 u16 width, +10 u16 height, +12 u16 bits a pixel (32 RGBA,
//            16 grey and alpha, 8 indexed), +14 u32 flags (1: the layers'
//            opacity is valid, 2: so are the groups'), +28 u8 the
//            transparent index (indexed), +32 u16 colours
//   frame    +0 u32 its bytes, +4 u16 0xF1FA, +6 u16 chunks (0xFFFF: see
//            +12), +8 u16 duration, +12 u32 chunks; then the chunks, each
//            +0 u32 its bytes, +4 u16 type, its data
//   chunks   0x2004 layer, 0x2005 cel, 0x2019 palette (0x0004 and 0x0011,
//            older palettes, where it is absent); the others are skipped
//
// Composited: the first frame's cels of visible layers (a layer shows when
// it and every group above it is visible; reference layers never do), in
// layer order and by each cel's z-index, with normal blending at the cel's
// opacity times its layer's (the layer's only where the header says it is
// valid), onto a clear canvas. Cels raw or zlib-compressed (inflated to the
// size the cel declares and no further), RGBA, grey or indexed (the
// transparent index clear but in the background layer). The colour profile
// chunk is not applied: the pixels are taken as sRGB.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pictures/picture.h"

namespace qelto::pictures {

// The compressed and raw cels of the first frame may hold this many pixels
// in all (each cel's width x height, before it is clipped to the canvas).
inline constexpr std::uint64_t kMaxAsepriteCelPixels = kMaxImagePixels;

// Throws operation_error "NAME: <reason>":
//   "the Aseprite file is damaged: <why>" (a magic number, depth, chunk size
//   or cel no Aseprite file has, a cel before its layer, compressed data
//   that does not make its cel, a linked cel in the first frame);
//   "truncated (the Aseprite file ends inside its <header, first frame>)";
//   "an Aseprite colour index (N) outside its palette (M colours)";
//   "an Aseprite file with <a blend mode, a group's opacity, a tilemap>,
//   which movingdat does not composite", with how to export a PNG;
//   more than kMaxImagePixels, or cels of more than kMaxAsepriteCelPixels.
rgba_image read_aseprite(std::span<const std::uint8_t> bytes, const std::string& name);

}  // namespace qelto::pictures
