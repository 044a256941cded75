// How far a picture in sixteen colours is from its source as the eye sees it
// at viewing distance, after both are blurred alike (edges extended):
//
//   blurred_delta_e       Gaussian of sigma 1 pixel in linear light (pixels
//                         adding up as light does), then the mean CIE76
//                         colour difference (CIELAB, D65)
//   srgb_blurred_delta_e  Gaussian of sigma 1.5 pixels over the 8-bit sRGB
//                         values (pixels averaged as a viewer, a thumbnail
//                         or a smoothly scaled emulator window does), then
//                         the same mean CIE76 difference
//   blurred_shift         the mean shift of L*, a* and b* after a wide
//                         blur (sigma 4) in either averaging: a cast
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qelto::bench {

struct rgb_picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // sRGB, 3 per pixel
};

// Reads a PNG or GIF (first image) as sRGB; throws std::runtime_error.
rgb_picture read_picture(const std::filesystem::path& path);

enum class averaging { light, srgb_values };

struct lab_shift {
  double l = 0;
  double a = 0;
  double b = 0;
};

// Both pictures must have the same size.
double blurred_delta_e(const rgb_picture& source, const rgb_picture& result);
double srgb_blurred_delta_e(const rgb_picture& source, const rgb_picture& result);
lab_shift blurred_shift(const rgb_picture& source, const rgb_picture& result, averaging how);

}  // namespace qelto::bench
