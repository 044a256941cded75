// Small writers of the files artists bring: a PSD of raw or PackBits
// channels and an Aseprite sprite of layers and cels (raw or zlib), for the
// readers' tests, the prepare tests and the fuzzer's seeds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qelto::test {

using file_bytes = std::vector<std::uint8_t>;

// A PSD: the header's fields, the sections as given (their lengths
// written), the compression field, then `data` as it is.
struct psd_spec {
  unsigned version = 1;  // 2: PSB
  unsigned channels = 3;
  std::uint32_t width = 2;
  std::uint32_t height = 1;
  unsigned bits = 8;
  unsigned mode = 3;  // 1 grey, 2 indexed, 3 RGB, 4 CMYK
  file_bytes colour_data{};  // indexed: 256 reds, 256 greens, 256 blues
  file_bytes resources{};
  file_bytes layers{};
  unsigned compression = 0;  // 0 raw, 1 PackBits
  file_bytes data{};         // the channels (PackBits: the row lengths first)
};
file_bytes psd_file(const psd_spec& spec);

struct ase_layer {
  unsigned flags = 1;  // 1 visible, 8 background, 64 reference
  unsigned kind = 0;   // 0 image, 1 group, 2 tilemap
  unsigned level = 0;  // the child level
  unsigned blend = 0;
  unsigned opacity = 255;
};

struct ase_cel {
  unsigned layer = 0;
  int x = 0;
  int y = 0;
  unsigned opacity = 255;
  int z = 0;
  unsigned kind = 0;  // 0 raw, 1 linked, 2 zlib, 3 tilemap
  unsigned width = 1;
  unsigned height = 1;
  file_bytes pixels{};  // width x height pixels of the sprite's depth (zlib: compressed by the writer)
};

struct ase_sprite {
  unsigned width = 1;
  unsigned height = 1;
  unsigned bits = 32;       // 32 RGBA, 16 grey, 8 indexed
  std::uint32_t flags = 1;  // 1: the layers' opacity is valid
  unsigned transparent = 0;
  std::vector<ase_layer> layers{};
  std::vector<ase_cel> cels{};  // in the first frame, after the layers
  std::vector<std::array<std::uint8_t, 4>> palette{};  // a 0x2019 chunk when not empty
  unsigned frames = 1;          // the frames after the first are empty
};
file_bytes aseprite_file(const ase_sprite& sprite);

// A width x height RGBA sprite of two shown layers and a hidden one: an
// opaque gradient (a raw cel), a hidden layer of red over it all, and a
// layer of opacity 160 holding a half-transparent rectangle (a zlib cel)
// placed partly off the canvas; with the picture it composites to, worked
// out here by normal blending.
struct layered_sprite {
  ase_sprite sprite;
  file_bytes picture;  // width x height RGBA
};
layered_sprite two_layer_sprite(unsigned width, unsigned height);

}  // namespace qelto::test
