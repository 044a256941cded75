#include "pictures/dither.h"

#include <algorithm>
#include <vector>

#include "pictures/colour_space.h"
#include "pictures/fixed_colour_match.h"
#include "pictures/gamut_hull.h"
#include "pictures/mix_simplex.h"
#include "pictures/pattern_dither.h"
#include "pictures/refine.h"

namespace qelto::pictures {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;
constexpr int kHeight = platform::kSurfaceHeight;
constexpr int kUnforced = -1;

// What each pixel must become: the index it must have whatever the dithering
// (or kUnforced), and its colour in linear light, laid over black.
struct pixel_wants {
  std::vector<int> forced;
  std::vector<linear_rgb> light;
};

pixel_wants read_pixels(const rgba_image& picture, const fixed_colour_table& table) {
  pixel_wants w;
  w.forced.resize(platform::kSurfaceBytes);
  w.light.resize(platform::kSurfaceBytes);
  for (std::size_t i = 0; i < w.forced.size(); ++i) {
    const std::uint8_t* px = picture.pixels.data() + 4 * i;
    w.forced[i] = px[3] == 0     ? 0
                  : px[3] == 255 ? exact_index(table, px[0], px[1], px[2])
                                 : kUnforced;
    linear_rgb c = to_linear(px[0], px[1], px[2]);
    if (px[3] != 255) {
      const float a = static_cast<float>(px[3]) / 255.0f;
      c = {c.red * a, c.green * a, c.blue * a};
    }
    w.light[i] = c;
  }
  return w;
}

// Carried error can push a colour beyond what any colour shows. Held a
// little outside 0..1 (linear light), a long run of too-dark or too-bright
// pixels cannot build up an error that smears far across the picture
// (bench/prepare/README.md has the margins tried).
constexpr float kCarryMargin = 0.1f;

// A colour this near a fixed colour (CIE76) starts the search as that colour.
constexpr float kAsGoodAsExact = 2.5f;

linear_rgb within_margin(const linear_rgb& c) {
  return {std::clamp(c.red, -kCarryMargin, 1 + kCarryMargin),
          std::clamp(c.green, -kCarryMargin, 1 + kCarryMargin),
          std::clamp(c.blue, -kCarryMargin, 1 + kCarryMargin)};
}

void map_nearest(const pixel_wants& w, const fixed_colour_table& table, screen_indices& out) {
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>(w.forced[i] != kUnforced ? w.forced[i]
                                                                : nearest_index(table, to_lab(w.light[i])));
}

// Floyd-Steinberg's weights, serpentine: 7/16 ahead, 3/16, 5/16 and 1/16 on
// the next row. This is only the start of the search (refine.h), which mends
// what a greedy pass in light gets wrong. Each pixel takes the colour nearest
// on linear opponent axes (nearest_in_opponent), linear in light as the
// carried error is, so that the error is spent. The kernels, spaces and
// starts tried are in bench/prepare/README.md.
void map_diffused(const std::vector<linear_rgb>& target, const std::vector<int>& forced,
                  const std::vector<colour_set>& allowed, const fixed_colour_table& table, screen_indices& out) {
  std::vector<linear_rgb> light = target;
  auto carry = [&](int x, int y, const linear_rgb& error, float weight) {
    if (x < 0 || x >= kWidth || y >= kHeight) return;
    linear_rgb& c = light[std::size_t(y) * kWidth + x];
    c.red += error.red * weight;
    c.green += error.green * weight;
    c.blue += error.blue * weight;
  };
  for (int y = 0; y < kHeight; ++y) {
    const bool forward = y % 2 == 0;
    const int step = forward ? 1 : -1;
    for (int n = 0; n < kWidth; ++n) {
      const int x = forward ? n : kWidth - 1 - n;
      const std::size_t i = std::size_t(y) * kWidth + x;
      if (forced[i] != kUnforced) {
        // An exact pixel is right as it is; what was carried to it ends here.
        out[i] = static_cast<std::uint8_t>(forced[i]);
        continue;
      }
      const linear_rgb want = within_margin(light[i]);
      const int index = nearest_in_opponent(table, want, allowed[i]);
      out[i] = static_cast<std::uint8_t>(index);
      const linear_rgb& got = table.linear[index];
      const linear_rgb error{want.red - got.red, want.green - got.green, want.blue - got.blue};
      carry(x + step, y, error, 7.0f / 16);
      carry(x - step, y + 1, error, 3.0f / 16);
      carry(x, y + 1, error, 5.0f / 16);
      carry(x + step, y + 1, error, 1.0f / 16);
    }
  }
}

}  // namespace

screen_indices map_to_fixed_colours(const rgba_image& picture, dither_mode mode) {
  const fixed_colour_table& table = fixed_colour_set();
  const pixel_wants w = read_pixels(picture, table);
  screen_indices out{};
  if (mode == dither_mode::none) {
    map_nearest(w, table, out);
    return out;
  }
  if (mode == dither_mode::diffusion) {
    // No mix is lighter than the lightest fixed colour (white 243): a lighter
    // colour (white at 255) is taken down to it first, so that the search
    // does not try to make up the difference in the pixels around it.
    float white = 0;
    for (const linear_rgb& c : table.linear) white = std::max(white, luminance(c));
    std::vector<linear_rgb> target = w.light;
    for (linear_rgb& c : target)
      if (const float y = luminance(c); y > white) c = {c.red * white / y, c.green * white / y, c.blue * white / y};
    // Each pixel mixes from the colours nearest its own (mix_simplex.h),
    // found once for each colour of 6 bits a component.
    std::vector<colour_set> allowed(target.size());
    std::vector<colour_set> found(std::size_t{1} << 18, 0);  // 0: not yet
    for (std::size_t i = 0; i < target.size(); ++i) {
      const unsigned r = to_srgb8(target[i].red) >> 2u;
      const unsigned g = to_srgb8(target[i].green) >> 2u;
      const unsigned b = to_srgb8(target[i].blue) >> 2u;
      colour_set& set = found[r << 12u | g << 6u | b];
      if (set == 0)
        set = calm_colours(to_linear(std::uint8_t(r << 2u | 2u), std::uint8_t(g << 2u | 2u), std::uint8_t(b << 2u | 2u)));
      allowed[i] = set;
    }
    map_diffused(target, w.forced, allowed, table, out);
    // The search starts from the nearest colour where that is as good as
    // exact: a flat field a step off a fixed colour is that colour, not a
    // diffusion pattern the search could only partly undo.
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (w.forced[i] != kUnforced) continue;
      const lab c = to_lab(target[i]);
      const int nearest = nearest_index(table, c);
      if (distance_squared(c, table.lab_colours[nearest]) <= kAsGoodAsExact * kAsGoodAsExact)
        out[i] = static_cast<std::uint8_t>(nearest);
    }
    std::vector<char> fixed(w.forced.size());
    for (std::size_t i = 0; i < fixed.size(); ++i) fixed[i] = w.forced[i] != kUnforced;
    refine_by_search(target, fixed, allowed, table, out);
    return out;
  }
  // Ordered: the plan's colours average to the colour brought into the
  // hull, so that what no mix can show is not sought.
  const gamut_hull& hull = fixed_colour_hull();
  std::vector<linear_rgb> target(w.light.size());
  for (std::size_t i = 0; i < target.size(); ++i)
    target[i] = w.forced[i] != kUnforced ? w.light[i] : hull.fit_into_hull(w.light[i]);
  map_by_pattern(target, w.forced, table, within_margin, out);
  return out;
}

}  // namespace qelto::pictures
