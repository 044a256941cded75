// The colour reduction on the pictures where a greedy dither fails a modder:
// one table of cases, each a picture made here and what must hold for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "pictures/colour_space.h"
#include "pictures/dither.h"
#include "pictures/drawn_content.h"
#include "pictures/fixed_colours.h"
#include "pictures/pixel_art.h"
#include "pictures/prepare.h"
#include "pictures/screen_fit.h"

namespace qelto::pictures {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

rgba_image blank(int width, int height) {
  return {width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 255)};
}

void put(rgba_image& p, int x, int y, int r, int g, int b) {
  std::uint8_t* px = p.pixels.data() + (std::size_t(y) * p.width + x) * 4;
  px[0] = std::uint8_t(std::clamp(r, 0, 255));
  px[1] = std::uint8_t(std::clamp(g, 0, 255));
  px[2] = std::uint8_t(std::clamp(b, 0, 255));
  px[3] = 255;
}

// A drawing in the fixed colours: bands and blocks of six of them, indices
// as drawn.
screen_indices art_indices() {
  screen_indices a{};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      a[y * kWidth + x] = std::uint8_t(y > 150 ? 4 : (x / 40 + y / 25) % 3 == 0 ? 12 : x > 200 ? 11 : 8);
  a[0] = 1;  // and a white pixel
  return a;
}

// The art's pixels, each component moved by `off` (as a paint program with a
// slightly different palette saves it), at `scale` x.
rgba_image art_picture(const std::array<int, 3>& off, int scale) {
  const auto colours = fixed_colours();
  const screen_indices a = art_indices();
  rgba_image p = blank(kWidth * scale, kHeight * scale);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const gif::rgb8 c = colours[a[(y / scale) * kWidth + x / scale]];
      put(p, x, y, c.red + off[0], c.green + off[1], c.blue + off[2]);
    }
  return p;
}

// The mean chroma of a picture's 16 x 16 blocks, each averaged in linear
// light: what is left of its colour at a distance.
double block_chroma(const std::function<linear_rgb(int x, int y)>& colour_at) {
  double sum = 0;
  int blocks = 0;
  for (int by = 0; by < kHeight; by += 16)
    for (int bx = 0; bx < kWidth; bx += 16) {
      linear_rgb mean{};
      int n = 0;
      for (int y = by; y < std::min(kHeight, by + 16); ++y)
        for (int x = bx; x < bx + 16; ++x, ++n) {
          const linear_rgb c = colour_at(x, y);
          mean = {mean.red + c.red, mean.green + c.green, mean.blue + c.blue};
        }
      const lab l = to_lab({mean.red / n, mean.green / n, mean.blue / n});
      sum += std::hypot(l.a, l.b);
      ++blocks;
    }
  return sum / blocks;
}

// The chroma a reduction keeps of a picture, as a fraction of the source's.
double chroma_kept(const rgba_image& source, const screen_indices& out) {
  const auto colours = fixed_colours();
  const double want = block_chroma([&](int x, int y) {
    const std::uint8_t* px = source.pixels.data() + (std::size_t(y) * kWidth + x) * 4;
    return to_linear(px[0], px[1], px[2]);
  });
  const double have = block_chroma([&](int x, int y) {
    const gif::rgb8 c = colours[out[y * kWidth + x]];
    return to_linear(c.red, c.green, c.blue);
  });
  return have / want;
}

// A pale sky: light blue at the top to near white, as a photograph's sky.
rgba_image pale_sky() {
  rgba_image p = blank(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      put(p, x, y, 150 + 65 * y / kHeight, 190 + 45 * y / kHeight, 240 + 10 * y / kHeight);
  return p;
}

// A flat red a little off the fixed red, under lines of white strokes.
rgba_image red_field_with_text() {
  rgba_image p = blank(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool stroke = y % 24 >= 8 && y % 24 < 18 && x > 10 && x < 310 &&
                          (x % 7 == 0 || (y % 24 == 8 && x % 7 < 4));
      if (stroke) put(p, x, y, 255, 255, 255);
      else put(p, x, y, 230, 20, 20);
    }
  return p;
}

// A 1280 x 800 screenshot: a light ground with lines of thin black strokes
// (1 pixel wide, as small text is), and a blue title bar.
rgba_image screenshot() {
  rgba_image p = blank(1280, 800);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const bool bar = y < 40;
      const bool stroke = y >= 80 && y % 48 < 10 && x >= 40 && x < 1240 && (x % 5 == 0 || (y % 48 == 0 && x % 5 < 3));
      if (bar) put(p, x, y, 40, 80, 160);
      else if (stroke) put(p, x, y, 0, 0, 0);
      else put(p, x, y, 236, 236, 236);
    }
  return p;
}

// Pixels darker than mid grey.
int dark_pixels(const screen_indices& out) {
  const auto colours = fixed_colours();
  int n = 0;
  for (std::uint8_t i : out) n += colours[i].green < 100;
  return n;
}

struct reduction_case {
  const char* name;
  std::function<void()> check;
};

const std::vector<reduction_case> kCases = {
    {"a pale sky keeps its blue",
     [] {
       // A greedy pass clipped the blue part of the error: flat grey 178 with
       // white specks, about 30 % of the chroma lost.
       const rgba_image sky = pale_sky();
       const double kept = chroma_kept(sky, map_to_fixed_colours(sky, dither_mode::diffusion));
       EXPECT_GE(kept, 0.75) << "have " << kept << " of the chroma";
     }},
    {"a greyish blue keeps its colour in ordered dithering",
     [] {
       // A threshold along the grey axis posterised it into greys.
       rgba_image p = blank(kWidth, kHeight);
       for (int y = 0; y < kHeight; ++y)
         for (int x = 0; x < kWidth; ++x) put(p, x, y, 120 + x / 8, 140 + x / 16, 185);
       const double kept = chroma_kept(p, map_to_fixed_colours(p, dither_mode::ordered));
       EXPECT_GE(kept, 0.8) << "have " << kept << " of the chroma";
     }},
    {"a dark brown keeps its hue in ordered dithering",
     [] {
       // Each colour of the plan picked in CIELAB mixed the brown from dark
       // red, dark green and grey: a coarse grid of unrelated hues.
       rgba_image p = blank(kWidth, kHeight);
       for (int y = 0; y < kHeight; ++y)
         for (int x = 0; x < kWidth; ++x) put(p, x, y, 60, 38, 22);
       const auto colours = fixed_colours();
       int other_hues = 0;
       for (std::uint8_t i : map_to_fixed_colours(p, dither_mode::ordered)) {
         const gif::rgb8 c = colours[i];
         const bool grey = c.red == c.green && c.green == c.blue;
         const bool brown = c.red == 130 && c.green == 65 && c.blue == 0;
         other_hues += !grey && !brown;
       }
       EXPECT_EQ(other_hues, 0);
     }},
    {"a flat red field under text stays red",
     [] {
       // The error of the white strokes ran on along the rows: 83 % dark red.
       const rgba_image p = red_field_with_text();
       const screen_indices out = map_to_fixed_colours(p, dither_mode::diffusion);
       int field = 0;
       int red = 0;
       for (int i = 0; i < kWidth * kHeight; ++i)
         if (p.pixels[4 * i + 1] == 20) {
           ++field;
           red += out[i] == 6;
         }
       EXPECT_GE(red, field * 95 / 100) << "have " << red << " of " << field << " pixels the red";
     }},
    {"near-exact pixel art comes back exact",
     [] {
       for (dither_mode mode : {dither_mode::diffusion, dither_mode::ordered}) {
         const screen_indices out = reduce_colours(art_picture({7, -8, 8}, 1), mode);
         EXPECT_TRUE(out == art_indices()) << "dither mode " << int(mode);
       }
     }},
    {"pixel art at 2 x and 3 x comes back pixel for pixel",
     [] {
       for (int scale : {2, 3}) {
         const rgba_image picture = art_picture({0, 0, 0}, scale);
         const auto grid = find_pixel_art(picture);
         ASSERT_TRUE(grid.has_value()) << scale << " x";
         EXPECT_TRUE(map_to_fixed_colours(one_pixel_a_block(picture, *grid), dither_mode::diffusion) ==
                     art_indices())
             << scale << " x";
       }
       // And so through the prepare chain, whatever the fit and aspect.
       for (fit_mode fit : {fit_mode::fill, fit_mode::fit}) {
         picture_settings settings;
         settings.fit = fit;
         const prepared_picture p = prepare_picture(image_from_pixels(art_picture({0, 0, 0}, 2), "art"), settings);
         EXPECT_TRUE(p.kind == picture_kind::pixel_art);
         EXPECT_TRUE(p.indices == art_indices());
       }
       rgba_image not_flat = art_picture({0, 0, 0}, 2);
       put(not_flat, 101, 51, 0, 0, 0);  // one pixel of a block differs
       EXPECT_FALSE(find_pixel_art(not_flat).has_value());
       EXPECT_FALSE(find_pixel_art(blank(640, 480)).has_value());  // flat, and not 2 x the screen
     }},
};

const reduction_case kShrinking = {
    "text survives shrinking: a screenshot is told from a photograph and shrunk in sRGB",
    [] {
      // Shrunk in linear light the strokes average to a light grey; in sRGB
      // they stay as dark as an sRGB area average, and so when dithered.
      fit_settings settings;
      settings.aspect = pixel_aspect::square;
      const rgba_image shot = screenshot();
      const screen_picture linear = fit_to_screen(image_from_pixels(shot, "shot"), settings);
      EXPECT_TRUE(looks_drawn(linear.pixels));
      settings.light = light_space::srgb;
      const screen_picture srgb = fit_to_screen(image_from_pixels(shot, "shot"), settings);
      rgba_image average = blank(kWidth, kHeight);  // 4 x 4 sRGB box average
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          int sum[3] = {0, 0, 0};
          for (int v = 0; v < 4; ++v)
            for (int u = 0; u < 4; ++u)
              for (int k = 0; k < 3; ++k) sum[k] += shot.pixels[((std::size_t(4 * y + v)) * 1280 + 4 * x + u) * 4 + k];
          put(average, x, y, sum[0] / 16, sum[1] / 16, sum[2] / 16);
        }
      const int want = dark_pixels(map_to_fixed_colours(average, dither_mode::diffusion));
      const int have = dark_pixels(map_to_fixed_colours(srgb.pixels, dither_mode::diffusion));
      EXPECT_GE(have, want * 9 / 10) << "have " << have << " dark pixels, want about " << want;
      auto off_average = [&](const rgba_image& shrunk) {
        long sum = 0;
        for (std::size_t i = 0; i < shrunk.pixels.size(); ++i)
          if (i % 4 != 3) sum += std::abs(int(shrunk.pixels[i]) - int(average.pixels[i]));
        return sum;
      };
      EXPECT_LT(3 * off_average(srgb.pixels), 2 * off_average(linear.pixels));
      // A photograph (here: noise over a gradient) keeps linear light.
      rgba_image photo = blank(1280, 800);
      std::uint32_t seed = 1;
      for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) {
          seed = seed * 1664525u + 1013904223u;
          const int n = int(seed >> 28) - 8;
          put(photo, x, y, x / 6 + n, y / 4 + n, 128 + n);
        }
      EXPECT_FALSE(looks_drawn(fit_to_screen(image_from_pixels(photo, "photo"), settings).pixels));
    }};

// Flat fields off the palette, as drawings and desktops have them. Each must
// be mixed from colours near its own: no black or white in a mid-tone (L*
// below 70), no colour far from the field's (black for olive, green or blue
// dots in skin), and its mean near the field's whether the pixels add up as
// light or as sRGB values. Mixed for light alone, olive came out 23 (light)
// and 27 (values) from its colour, made of green, black and yellow; tan and
// skin 14 and 15 off as values; the desktop blue took 18 % black and white.
// Teal and the desktop blue lie outside what the colours can mix: their hue
// is made with green beside blue, as every Floyd-Steinberg peer makes it.
struct calm_case {
  const char* name;
  std::array<int, 3> colour;
  float farthest;    // CIE76 from the field's colour that any pixel may lie
  float worst_mean;  // CIE76 of the mean from the colour, the worse averaging
};
const calm_case kCalmCases[] = {
    {"olive", {128, 128, 0}, 60, 10},          {"tan", {210, 180, 140}, 75, 10},
    {"skin", {240, 200, 170}, 75, 10.5},       {"teal", {0, 128, 128}, 90, 10.5},
    {"desktop blue", {58, 110, 165}, 90, 7},   {"mid grey", {118, 118, 118}, 8, 1.5},
    // One 6-bit step off red 227, 16, 16 (1.1 from it): that red, no pattern.
    {"red a step off", {230, 20, 20}, 1.5, 1.5},
};

TEST(ColourReduction, FlatFieldsMixFromNearColours) {
  const auto colours = fixed_colours();
  for (const calm_case& c : kCalmCases) {
    SCOPED_TRACE(c.name);
    rgba_image p = blank(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) put(p, x, y, c.colour[0], c.colour[1], c.colour[2]);
    const screen_indices out = map_to_fixed_colours(p, dither_mode::diffusion);
    const lab want = to_lab(to_linear(std::uint8_t(c.colour[0]), std::uint8_t(c.colour[1]), std::uint8_t(c.colour[2])));
    linear_rgb light{};
    std::array<double, 3> values{};
    int black_or_white = 0;
    float farthest = 0;
    for (std::uint8_t i : out) {
      const gif::rgb8 q = colours[i];
      const linear_rgb l = to_linear(q.red, q.green, q.blue);
      light = {light.red + l.red, light.green + l.green, light.blue + l.blue};
      values = {values[0] + q.red, values[1] + q.green, values[2] + q.blue};
      black_or_white += q.red == q.green && q.green == q.blue && (q.red == 0 || q.red > 240);
      farthest = std::max(farthest, std::sqrt(distance_squared(to_lab(l), want)));
    }
    const float n = float(out.size());
    const lab as_light = to_lab({light.red / n, light.green / n, light.blue / n});
    auto mean_value = [&](int k) { return std::uint8_t(std::lround(values[k] / n)); };
    const lab as_values = to_lab(to_linear(mean_value(0), mean_value(1), mean_value(2)));
    if (want.l < 70) {
      EXPECT_EQ(black_or_white, 0);
    }
    EXPECT_LE(farthest, c.farthest) << "have a pixel " << farthest << " from the field's colour";
    EXPECT_LE(std::sqrt(distance_squared(as_light, want)), c.worst_mean) << "averaged as light";
    EXPECT_LE(std::sqrt(distance_squared(as_values, want)), c.worst_mean) << "averaged as sRGB values";
  }
}

TEST(ColourReduction, FailureCases) {
  for (const reduction_case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
  SCOPED_TRACE(kShrinking.name);
  kShrinking.check();
}

}  // namespace
}  // namespace qelto::pictures
