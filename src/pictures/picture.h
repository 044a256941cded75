// The picture library's own words, below every module of it: a decoded
// picture (rgba_image), the sixteen-colour screen it becomes (screen_indices)
// and the limits every reader keeps. Nothing here does anything; the modules
// that read, fit and reduce pictures share these types instead of taking
// them from each other.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace qelto::pictures {

// The limits of image input (image_input.h), each named in its refusal.
inline constexpr std::uint64_t kMaxImagePixels = 50'000'000;       // e.g. 8660 x 5773
inline constexpr std::uint64_t kMaxImageFileBytes = 256ull << 20;  // 256 MiB
inline constexpr int kMaxJpegScans = 100;  // ordinary encoders write 1 to about 10
// A decoder that must hold the whole image before its first row comes out
// (an interlaced PNG; a progressive JPEG's coefficients, 2 bytes a sample)
// gets a lower pixel limit: this many bytes of it, over its bytes a pixel,
// so that such a file peaks well below 256 MiB (what such decoders peaked at
// without it: bench/prepare/README.md, "Figures behind the code"), while a
// 24 MP progressive JPEG at 4:4:4 (6000 x 4000, 137 MiB of coefficients) is
// still read.
inline constexpr std::uint64_t kMaxWholeImageBytes = 144ull << 20;

struct rgba_image {
  int width = 0;                     // 1..
  int height = 0;                    // 1.., width * height <= kMaxImagePixels
  std::vector<std::uint8_t> pixels;  // width * height * 4: red, green, blue, alpha
};

// A 320 x 200 picture as indices 0..15 of the fixed colours, row by row.
using screen_indices = std::array<std::uint8_t, platform::kSurfaceBytes>;

}  // namespace qelto::pictures
