/*
 * Counts the distinct colours that miss the fixed ones, then measures each once, weighted by its
 * pixels, so that at most kNearExactColours colours need the conversion to Lab.
 */
#include "pictures/near_exact.h"

#include <bitset>
#include <cmath>
#include <unordered_map>

namespace qelto::pictures {

bool is_near_exact(const rgba_image& picture, const fixed_colour_table& table) {
  // Colour (r << 16 | g << 8 | b) to its number of pixels; alpha must be 255.
  std::unordered_map<std::uint32_t, std::size_t> counts;
  std::bitset<kColours> near_to;  // the fixed colours the picture uses or lies near
  for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
    const std::uint8_t* px = picture.pixels.data() + i;
    if (px[3] == 0) continue;
    // One partly transparent pixel rules the picture out; fully transparent ones count for
    // nothing.
    if (px[3] != 255) return false;
    if (const int exact = exact_index(table, px[0], px[1], px[2]); exact >= 0) {
      near_to.set(static_cast<std::size_t>(exact));
      continue;
    }
    ++counts[std::uint32_t{px[0]} << 16 | std::uint32_t{px[1]} << 8 | px[2]];
    if (counts.size() > kNearExactColours) return false;
  }
  std::size_t total = 0;
  std::size_t near = 0;
  for (const auto& [key, count] : counts) {
    const lab c = to_lab(to_linear(std::uint8_t(key >> 16), std::uint8_t(key >> 8), std::uint8_t(key)));
    const int nearest = nearest_index(table, c);
    total += count;
    if (std::sqrt(distance_squared(c, table.lab_colours[nearest])) <= kNearExactDistance) {
      near += count;
      near_to.set(static_cast<std::size_t>(nearest));
    }
  }
  // Of 200 inexact pixels at least 198 must lie near. With none, both sums are 0, the share test
  // holds, and the number of fixed colours alone decides.
  return static_cast<double>(near) >= kNearExactShare * static_cast<double>(total) &&
         static_cast<int>(near_to.count()) >= kNearExactMinFixed;
}

}  // namespace qelto::pictures
