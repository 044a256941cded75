#include "pictures/dither.h"

#include <algorithm>
#include <vector>

#include "pictures/colour_space.h"
#include "pictures/fixed_colour_match.h"

namespace qelto::movingdat {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;
constexpr int kHeight = platform::kSurfaceHeight;
constexpr int kUnforced = -1;

// The index a pixel must have whatever the dithering, or kUnforced.
int forced_index(const fixed_colour_table& table, const std::uint8_t* px) {
  if (px[3] == 0) return 0;
  if (px[3] == 255) return exact_index(table, px[0], px[1], px[2]);
  return kUnforced;
}

// The pixel's colour in linear light, laid over black.
linear_rgb pixel_light(const std::uint8_t* px) {
  linear_rgb c = to_linear(px[0], px[1], px[2]);
  if (px[3] != 255) {
    const float a = static_cast<float>(px[3]) / 255.0f;
    c = {c.red * a, c.green * a, c.blue * a};
  }
  return c;
}

void map_nearest(const rgba_image& picture, const fixed_colour_table& table, screen_indices& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t* px = picture.pixels.data() + 4 * i;
    const int forced = forced_index(table, px);
    out[i] = static_cast<std::uint8_t>(
        forced != kUnforced ? forced : nearest_index(table, to_lab(pixel_light(px))));
  }
}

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

// How far the threshold moves a component (sRGB, 0..255 scale): about the
// usual gap between neighbouring fixed colours.
constexpr float kOrderedSpread = 64.0f;

void map_ordered(const rgba_image& picture, const fixed_colour_table& table, screen_indices& out) {
  const auto& to_light = srgb_to_linear_table();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t i = std::size_t(y) * kWidth + x;
      const std::uint8_t* px = picture.pixels.data() + 4 * i;
      const int forced = forced_index(table, px);
      if (forced != kUnforced) {
        out[i] = static_cast<std::uint8_t>(forced);
        continue;
      }
      const float offset = ((kBayer8[y % 8][x % 8] + 0.5f) / 64.0f - 0.5f) * kOrderedSpread;
      const float alpha = static_cast<float>(px[3]) / 255.0f;
      auto component = [&](std::uint8_t v) {
        // Over black in linear light, then the threshold in sRGB steps.
        const float shifted = static_cast<float>(to_srgb8(to_light[v] * alpha)) + offset;
        return to_light[static_cast<std::size_t>(std::clamp(shifted + 0.5f, 0.0f, 255.0f))];
      };
      const linear_rgb c{component(px[0]), component(px[1]), component(px[2])};
      out[i] = static_cast<std::uint8_t>(nearest_index(table, to_lab(c)));
    }
  }
}

// How far beyond 0..1 the carried light may go (linear light).
constexpr float kCarryMargin = 0.1f;

// Floyd-Steinberg's weights: 7/16 ahead, 3/16, 5/16 and 1/16 on the next row
// (Jarvis-Judice-Ninke's and Sierra's wider kernels came out up to 23 %
// farther from the source on the benchmark's photographs, one of four 3 %
// nearer).
void map_diffused(const rgba_image& picture, const fixed_colour_table& table, screen_indices& out) {
  // The light still to be placed at each pixel: its own plus the error carried to it.
  std::vector<linear_rgb> light(out.size());
  std::vector<int> forced(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t* px = picture.pixels.data() + 4 * i;
    forced[i] = forced_index(table, px);
    light[i] = pixel_light(px);
  }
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
      // Carried error can push a colour beyond what any colour shows. Held a
      // little outside 0..1, a long run of too-dark or too-bright pixels
      // cannot build up an error that smears far across the picture (on the
      // prepare benchmark, without a bound the blurred distance rose by up to
      // 65 %; held at exactly 0..1 it was 1 to 16 % greater than with this
      // margin).
      const linear_rgb want{std::clamp(light[i].red, -kCarryMargin, 1 + kCarryMargin),
                            std::clamp(light[i].green, -kCarryMargin, 1 + kCarryMargin),
                            std::clamp(light[i].blue, -kCarryMargin, 1 + kCarryMargin)};
      const linear_rgb shown{std::clamp(want.red, 0.0f, 1.0f), std::clamp(want.green, 0.0f, 1.0f),
                             std::clamp(want.blue, 0.0f, 1.0f)};
      const int index = nearest_index(table, to_lab(shown));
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
  screen_indices out{};
  switch (mode) {
    case dither_mode::diffusion: map_diffused(picture, table, out); break;
    case dither_mode::ordered: map_ordered(picture, table, out); break;
    case dither_mode::none: map_nearest(picture, table, out); break;
  }
  return out;
}

}  // namespace qelto::movingdat
