/*
 * Builds one shared table of the fixed colours on first use and searches it by linear scan. Its
 * linear-light, Lab and packed six-bit entries share one index, so a result from any search names
 * the same colour.
 */
#include "pictures/fixed_colour_match.h"

#include <limits>

#include "pictures/fixed_colours.h"

namespace qelto::movingdat {
namespace {

// Each component must be below 64, or its bits spill into its neighbour: 63, 0, 1 packs to 258049.
std::uint32_t pack6(unsigned red, unsigned green, unsigned blue) {
  return red << 12 | green << 6 | blue;
}

}  // namespace

const fixed_colour_table& fixed_colour_set() {
  static const fixed_colour_table table = [] {
    fixed_colour_table t;
    const auto palette6 = fixed_palette();
    const std::vector<gif::rgb8> colours = fixed_colours();
    for (int i = 0; i < kColours; ++i) {
      const gif::rgb8 c = colours[static_cast<std::size_t>(i)];
      t.linear[i] = to_linear(c.red, c.green, c.blue);
      t.lab_colours[i] = to_lab(t.linear[i]);
      t.packed6[i] = pack6(palette6[i].red, palette6[i].green, palette6[i].blue);
    }
    return t;
  }();
  return table;
}

int exact_index(const fixed_colour_table& table, std::uint8_t red, std::uint8_t green,
                std::uint8_t blue) {
  // Dropping the low two bits makes 200 to 203 all compare as 50.
  const std::uint32_t key = pack6(red >> 2u, green >> 2u, blue >> 2u);
  for (int i = 0; i < kColours; ++i)
    if (table.packed6[i] == key) return i;
  // Dither's forced_index passes this -1 on as its kUnforced.
  return -1;
}

int nearest_index(const fixed_colour_table& table, const lab& colour) {
  int best = 0;
  float best_distance = std::numeric_limits<float>::max();
  for (int i = 0; i < kColours; ++i) {
    const float d = distance_squared(colour, table.lab_colours[i]);
    // Strictly less, so the lowest index wins a tie.
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

int nearest_in_light(const fixed_colour_table& table, const linear_rgb& colour) {
  int best = 0;
  float best_distance = std::numeric_limits<float>::max();
  for (int i = 0; i < kColours; ++i) {
    const linear_rgb& c = table.linear[i];
    const float dr = c.red - colour.red;
    const float dg = c.green - colour.green;
    const float db = c.blue - colour.blue;
    // Left squared, since a root would not change the order.
    const float d = dr * dr + dg * dg + db * db;
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace qelto::movingdat
