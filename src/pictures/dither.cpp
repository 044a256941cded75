#include "pictures/dither.h"

#include <algorithm>
#include <vector>

#include "pictures/colour_space.h"
#include "pictures/fixed_colour_match.h"
#include "pictures/gamut_hull.h"
#include "pictures/pattern_dither.h"
#include "pictures/refine.h"

namespace qelto::pictures {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;
constexpr int kHeight = platform::kSurfaceHeight;
constexpr int kUnforced = -1;

const gamut_hull& fixed_colour_hull(const fixed_colour_table& table) {
  static const gamut_hull hull(std::vector<linear_rgb>(table.linear.begin(), table.linear.end()));
  return hull;
}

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
// (without a bound the blurred distance rose by up to 65 %; held at exactly
// 0..1 it was 1 to 16 % greater than with this margin).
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
// the next row (Jarvis-Judice-Ninke's and Sierra's wider kernels came out up
// to 23 % farther from the source on the benchmark's photographs). This is
// the start of the search (refine.h), which mends what a greedy single pass
// gets wrong, such as trails where an error no colour could spend ran on.
//
// Each pixel takes the colour nearest on linear opponent axes
// (nearest_in_opponent): linear in light as the carried error is, so the
// error is spent, and weighted as the eye sees a difference. Chosen in
// CIELAB instead, a pale sky's blue error was seldom spent (grey 178 was
// nearer than light blue) and was clipped away: the diffusion gave a sky
// mostly grey, from which the search kept 4 % grey pixels; the darkened
// photographs were 0.88 to 1.16 of the best peer's distance (0.81 to 1.05
// on the opponent axes), and the photographs' median distance 0.66 (0.62),
// worst 1.02 (0.93), opponent 0.76 (0.64) and 1 - SSIM 0.75 (0.62). Chosen
// in linear light alone, the sky was bluer (chroma kept 0.84 against 0.81)
// but the photographs' median distance 0.69 and the speckle greater (1 -
// SSIM 0.75).
//
// Tried and rejected as the start: the wanted colour brought into the fixed
// colours' hull (gamut_hull.h) instead of clamped per component. An error
// pushing a colour on the hull's edge outwards was then dropped at once, so
// a colour on the edge never changed its pick: a pale sky came out all grey
// 178, and after the search greyer than from this start (chroma kept 0.64
// against 0.71; photographs' median distance 0.87 against 0.84 of the best
// peer's).
void map_diffused(const std::vector<linear_rgb>& target, const std::vector<int>& forced,
                  const fixed_colour_table& table, screen_indices& out) {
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
      const int index = nearest_in_opponent(table, want);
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
    map_diffused(target, w.forced, table, out);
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
    refine_by_search(target, fixed, table, out);
    return out;
  }
  // Ordered: the plan's colours average to the colour brought into the
  // hull, so that what no mix can show is not sought.
  const gamut_hull& hull = fixed_colour_hull(table);
  std::vector<linear_rgb> target(w.light.size());
  for (std::size_t i = 0; i < target.size(); ++i)
    target[i] = w.forced[i] != kUnforced ? w.light[i] : hull.fit_into_hull(w.light[i]);
  map_by_pattern(target, w.forced, table, within_margin, out);
  return out;
}

}  // namespace qelto::pictures
