#include "pictures/pixel_art.h"

#include <cstring>

#include "platform/display.h"

namespace qelto::pictures {

namespace {

constexpr int kWidth = platform::kSurfaceWidth;
constexpr int kHeight = platform::kSurfaceHeight;

}  // namespace

bool could_be_pixel_art(int width, int height) {
  const int k = width / kWidth;
  return k >= 2 && k <= kMaxPixelArtScale && width == k * kWidth && height == k * kHeight;
}

std::optional<rgba_image> pixel_art_reduced(const rgba_image& image) {
  if (!could_be_pixel_art(image.width, image.height) ||
      image.pixels.size() != std::size_t(image.width) * image.height * 4)
    return std::nullopt;
  const int k = image.width / kWidth;
  rgba_image out;
  out.width = kWidth;
  out.height = kHeight;
  out.pixels.resize(std::size_t{kWidth} * kHeight * 4);
  const std::size_t row_bytes = std::size_t(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.pixels.data() + std::size_t(y) * row_bytes;
    // Every row of a block equals the block's first row ...
    if (y % k != 0 && std::memcmp(row, row - row_bytes, row_bytes) != 0) return std::nullopt;
    if (y % k != 0) continue;
    // ... and within the first row every pixel of a block equals its first.
    for (int x = 0; x < image.width; ++x)
      if (x % k != 0 && std::memcmp(row + 4 * x, row + 4 * (x - 1), 4) != 0) return std::nullopt;
    for (int x = 0; x < kWidth; ++x)
      std::memcpy(out.pixels.data() + (std::size_t(y / k) * kWidth + x) * 4, row + 4 * x * k, 4);
  }
  return out;
}

}  // namespace qelto::pictures
