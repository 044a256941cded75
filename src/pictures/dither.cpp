#include "pictures/dither.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pictures/colour_space.h"
#include "pictures/fixed_colour_match.h"
#include "pictures/gamut_hull.h"
#include "pictures/pattern_dither.h"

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

// An sRGB colour as encoded values (0..255 each), which may hold a carried
// error and so lie a little outside the range.
struct encoded_rgb {
  float red = 0;
  float green = 0;
  float blue = 0;
};

encoded_rgb encoded(const linear_rgb& c) {
  const auto encode = [](float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return 255.0f * (v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f);
  };
  return {encode(c.red), encode(c.green), encode(c.blue)};
}

// The distance between two encoded colours: the plain sum of squares of the
// values, linear in the space the error is carried in, so that the choice
// spends the error it is given. (Tried on the prepare benchmark: CIELAB
// took grey 178 for a pale sky rather than light blue and white, 0.13 of
// the sky's chroma kept; the opponent axes of the encoded values, weighted
// 3, 1, 2 as fixed_colour_match.h weighs them, took greys for a pale pink,
// and weighted evenly, greys for the sky: 0.30 of its chroma kept; the
// values themselves keep 0.84. bench/prepare/README.md has the figures.)
float encoded_distance(const encoded_rgb& x, const encoded_rgb& y) {
  const float dr = x.red - y.red;
  const float dg = x.green - y.green;
  const float db = x.blue - y.blue;
  return dr * dr + dg * dg + db * db;
}

// One step of the display's 6 bits a component, in 8-bit values (and a
// little for rounding).
constexpr float kOneStep = 4.5f;

// The carried error held this far outside 0..255: a long run of pixels
// darker or brighter than any colour cannot build up an error that smears
// across the picture.
constexpr float kEncodedMargin = 24.0f;

// Floyd-Steinberg's weights, serpentine: 7/16 ahead, 3/16, 5/16 and 1/16 on
// the next row, the error carried in encoded sRGB values (as the image
// viewers and the peers that blind reviewers preferred carry it) and each
// pixel taking the fixed colour nearest (encoded_distance) to its colour
// plus the error: calm, even dots of the nearby hues, black kept black.
// Nothing runs after it (the search in light that ran after it made a
// maze-like texture in smooth areas and odd-hued speckle;
// bench/prepare/README.md).
void map_diffused(const std::vector<encoded_rgb>& target, const std::vector<int>& forced,
                  const std::array<encoded_rgb, kColours>& palette, screen_indices& out) {
  std::vector<encoded_rgb> value = target;
  auto carry = [&](int x, int y, const encoded_rgb& error, float weight) {
    if (x < 0 || x >= kWidth || y >= kHeight) return;
    encoded_rgb& c = value[std::size_t(y) * kWidth + x];
    c.red += error.red * weight;
    c.green += error.green * weight;
    c.blue += error.blue * weight;
  };
  const auto bound = [](float v) { return std::clamp(v, -kEncodedMargin, 255.0f + kEncodedMargin); };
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
      const encoded_rgb want{bound(value[i].red), bound(value[i].green), bound(value[i].blue)};
      int index = 0;
      for (int k = 1; k < kColours; ++k)
        if (encoded_distance(palette[k], want) < encoded_distance(palette[index], want)) index = k;
      out[i] = static_cast<std::uint8_t>(index);
      const encoded_rgb& got = palette[index];
      const encoded_rgb error{want.red - got.red, want.green - got.green, want.blue - got.blue};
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
    // colour (white at 255) is taken down to it first, so that the error of a
    // white field does not darken the pixels around it.
    float white = 0;
    for (const linear_rgb& c : table.linear) white = std::max(white, luminance(c));
    std::vector<linear_rgb> target = w.light;
    std::array<encoded_rgb, kColours> encoded_fixed{};
    for (int k = 0; k < kColours; ++k) encoded_fixed[k] = encoded(table.linear[k]);
    for (linear_rgb& c : target)
      if (const float y = luminance(c); y > white) c = {c.red * white / y, c.green * white / y, c.blue * white / y};
    // A colour within one step of the display's 6 bits of a fixed colour
    // (each value at most 4 from it) takes that colour and, like an exact
    // one, carries no error: a flat field a step off a fixed colour stays
    // that colour, not a sparse pattern (a red field at 230, 20, 20 is red
    // 227, 16, 16; a grey 118 still mixes greys 113 and 130).
    std::vector<int> forced = w.forced;
    std::vector<encoded_rgb> values(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
      values[i] = encoded(target[i]);
      if (forced[i] != kUnforced) continue;
      for (int k = 0; k < kColours; ++k)
        if (const encoded_rgb& c = encoded_fixed[k]; std::abs(values[i].red - c.red) <= kOneStep &&
                                                     std::abs(values[i].green - c.green) <= kOneStep &&
                                                     std::abs(values[i].blue - c.blue) <= kOneStep)
          forced[i] = k;
    }
    map_diffused(values, forced, encoded_fixed, out);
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
