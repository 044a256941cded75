/*
 * Counts the inner pixels whose four RGBA bytes equal those of the pixels left, right, above and
 * below, and compares that count with a share of the inner area.
 */
#include "pictures/drawn_content.h"

#include <cstring>

namespace qelto::pictures {

bool looks_drawn(const rgba_image& picture) {
  const int w = picture.width;
  const int h = picture.height;
  // Below 3 x 3 there is no inner pixel to judge.
  if (w < 3 || h < 3 || picture.pixels.size() != std::size_t(w) * h * 4) return false;
  auto at = [&](int x, int y) { return picture.pixels.data() + (std::size_t(y) * w + x) * 4; };
  std::size_t flat = 0;
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      const std::uint8_t* p = at(x, y);
      flat += std::memcmp(p, at(x - 1, y), 4) == 0 && std::memcmp(p, at(x + 1, y), 4) == 0 &&
              std::memcmp(p, at(x, y - 1), 4) == 0 && std::memcmp(p, at(x, y + 1), 4) == 0;
    }
  // At 320 x 200 the inner area is 318 * 198 = 62964 pixels, so 12593 flat ones are enough.
  return static_cast<double>(flat) >= kDrawnFlatShare * static_cast<double>(w - 2) * (h - 2);
}

}  // namespace qelto::pictures
