// How far a picture in sixteen colours is from its source as the eye sees it
// at viewing distance: both blurred with a Gaussian of sigma 1 pixel in
// linear light, then the mean CIE76 colour difference (CIELAB, D65) of the
// blurred pixels.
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

// Both pictures must have the same size.
double blurred_delta_e(const rgb_picture& source, const rgb_picture& result);

}  // namespace qelto::bench
