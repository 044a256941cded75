/*
 * Builds one table holding each fixed colour in four forms, then answers lookups against it. The
 * exact lookup compares packed 6-bit keys; the two nearest lookups share one scan and differ in
 * the points and the distance they hand it. A query has to be in the same form as the stored
 * points, which is why opponent_axes serves both the table and the search.
 */
#include "pictures/fixed_colour_match.h"

#include <array>
#include <limits>

#include "pictures/fixed_colours.h"

namespace qelto::pictures {
namespace {

// Each component must be below 64, or it spills into the next one's bits.
std::uint32_t pack6(unsigned red, unsigned green, unsigned blue) {
  return red << 12 | green << 6 | blue;
}

// The index of the nearest of the sixteen points (squared Euclidean distance).
template <typename Point>
int nearest_point(const std::array<Point, kColours>& points, const Point& p,
                  float (*distance)(const Point&, const Point&), std::uint16_t among = 0xFFFF) {
  int best = 0;
  float best_distance = std::numeric_limits<float>::max();
  for (int i = 0; i < kColours; ++i) {
    // With no bit set every colour is skipped and the result is 0.
    if (!(among >> i & 1u)) continue;
    const float d = distance(points[i], p);
    // Strictly less, so the lower index wins a tie.
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

float axes_distance(const std::array<float, 3>& x, const std::array<float, 3>& y) {
  const float d0 = x[0] - y[0];
  const float d1 = x[1] - y[1];
  const float d2 = x[2] - y[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

}  // namespace

const fixed_colour_table& fixed_colour_set() {
  // Built on the first call, once even if threads race for it; the reference stays good until the
  // program exits.
  static const fixed_colour_table table = [] {
    fixed_colour_table t;
    const auto palette6 = fixed_palette();
    const std::vector<gif::rgb8> colours = fixed_colours();
    for (int i = 0; i < kColours; ++i) {
      const gif::rgb8 c = colours[static_cast<std::size_t>(i)];
      t.linear[i] = to_linear(c.red, c.green, c.blue);
      t.lab_colours[i] = to_lab(t.linear[i]);
      t.packed6[i] = pack6(palette6[i].red, palette6[i].green, palette6[i].blue);
      t.opponent[i] = opponent_axes(t.linear[i]);
    }
    return t;
  }();
  return table;
}

int exact_index(const fixed_colour_table& table, std::uint8_t red, std::uint8_t green,
                std::uint8_t blue) {
  // Dropping two bits takes both 227 (round(56 * 255 / 63)) and 224 (4 * 56) to 56.
  const std::uint32_t key = pack6(red >> 2u, green >> 2u, blue >> 2u);
  for (int i = 0; i < kColours; ++i)
    if (table.packed6[i] == key) return i;
  return -1;
}

int nearest_index(const fixed_colour_table& table, const lab& colour) {
  return nearest_point(table.lab_colours, colour, distance_squared);
}

std::array<float, 3> opponent_axes(const linear_rgb& c) {
  const xyz_over_white w = to_xyz_over_white(c);
  return {3 * 116.0f * w.y, 500.0f * (w.x - w.y), 2 * 200.0f * (w.y - w.z)};
}

int nearest_in_opponent(const fixed_colour_table& table, const linear_rgb& colour, std::uint16_t among) {
  return nearest_point(table.opponent, opponent_axes(colour), axes_distance, among);
}

}  // namespace qelto::pictures
