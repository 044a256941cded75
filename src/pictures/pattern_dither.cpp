/*
 * Dithers without passing error between pixels: map_by_pattern keeps forced indices and otherwise
 * lets the pixel's place in the Bayer matrix pick from a plan that make_plan builds. The plan
 * depends only on the colour, so a run of equal colours shares one.
 */
#include "pictures/pattern_dither.h"

#include <algorithm>
#include <array>

#include "pictures/gamut_hull.h"

namespace qelto::pictures {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;

// The classic recursive 8 x 8 Bayer matrix, values 0..63.
constexpr std::array<std::array<std::uint8_t, 8>, 8> kBayer8 = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

using plan = std::array<std::uint8_t, kPlanSize>;

plan make_plan(const linear_rgb& colour, const fixed_colour_table& table,
               linear_rgb (*bound)(const linear_rgb&)) {
  plan p{};
  linear_rgb error{};
  for (int n = 0; n < kPlanSize; ++n) {
    const linear_rgb want = bound(
        {colour.red + error.red, colour.green + error.green, colour.blue + error.blue});
    const int index = nearest_in_opponent(table, want);
    p[n] = static_cast<std::uint8_t>(index);
    const linear_rgb& got = table.linear[index];
    // Measured from the colour itself, not from the bounded want, so what bound cuts off stays in
    // the error for later picks.
    error = {error.red + colour.red - got.red, error.green + colour.green - got.green,
             error.blue + colour.blue - got.blue};
  }
  // Sorted from dark to light, so that low thresholds pick dark entries and high ones light
  // entries.
  std::sort(p.begin(), p.end(), [&](std::uint8_t a, std::uint8_t b) {
    return luminance(table.linear[a]) < luminance(table.linear[b]);
  });
  return p;
}

}  // namespace

void map_by_pattern(const std::vector<linear_rgb>& target, const std::vector<int>& forced,
                    const fixed_colour_table& table, linear_rgb (*bound)(const linear_rgb&),
                    screen_indices& out) {
  // Neighbouring pixels often share a colour: the last plan is kept.
  linear_rgb last{-1, -1, -1};
  // last starts at -1, so the first colour within 0..1 differs from it and replaces this empty
  // plan.
  plan last_plan{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (forced[i] >= 0) {
      out[i] = static_cast<std::uint8_t>(forced[i]);
      continue;
    }
    const linear_rgb& c = target[i];
    if (c.red != last.red || c.green != last.green || c.blue != last.blue) {
      last = c;
      last_plan = make_plan(c, table, bound);
    }
    const int x = static_cast<int>(i % kWidth);
    const int y = static_cast<int>(i / kWidth);
    // Scales 0..63 to 0..15, four cells to each plan entry: at x 7, y 0 the threshold 42 gives 42
    // * 16 / 64 = 10.
    out[i] = last_plan[kBayer8[y % 8][x % 8] * kPlanSize / 64];
  }
}

}  // namespace qelto::pictures
