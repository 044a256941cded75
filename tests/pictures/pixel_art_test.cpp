// Pixel art through the prepare chain: art of flat blocks at any whole scale
// is found, coloured a block at a time and shown with whole blocks and no
// fringe colours; photographs and smooth pictures are never taken for art.
//
// What is checked of each screen pixel over the art, with the art known to
// the test as drawn (not as the chain found it):
//   - whole blocks: it has the index of every other pixel of its block;
//   - coloured at block size: that index is the one the reduction gives the
//     art's pixel when the art itself, one pixel a block, is reduced (laid on
//     a screen of colour 0, as prepare.h says), so that nothing of a blend
//     with the neighbouring blocks, nor a per-pixel dither, gets in;
//   - no fringe colours, where a colour's mix is defined without neighbours
//     (the ordered dither and the nearest colour): the index is one of those
//     the reduction gives a flat 320 x 200 field of the block's colour. A
//     resampled edge takes indices of the blend (orange and brown between
//     yellow and black) that are in neither colour's mix. (The diffusion
//     spends a small fill's error in colours its flat field does not need,
//     grey in a 4 x 3 box of yellow; the check above covers it.)
// The test art keeps its off-palette fills apart with outlines of a fixed
// colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "pictures/fixed_colours.h"
#include "pictures/image_input.h"
#include "pictures/pixel_art.h"
#include "pictures/prepare.h"

namespace qelto::pictures {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct rgba {
  std::uint8_t r, g, b, a;
  bool operator<(const rgba& o) const { return std::tie(r, g, b, a) < std::tie(o.r, o.g, o.b, o.a); }
  bool operator==(const rgba& o) const = default;
};

// Fills off the palette, and the outline: fixed colour 0 (black).
constexpr rgba kFills[] = {{236, 214, 40, 255}, {40, 150, 140, 255}, {120, 60, 170, 255}, {232, 180, 140, 255}};
constexpr rgba kOutline = {0, 0, 0, 255};

// Art of w x h pixels: boxes of the fills, outlined, one with a notch, on an
// outline-coloured ground; every fill at least 2 x 2 pixels.
std::vector<rgba> draw_art(int w, int h) {
  std::vector<rgba> art(std::size_t(w) * h, kOutline);
  int n = 0;
  for (int y0 = 1; y0 + 3 <= h; y0 += 4)
    for (int x0 = 1; x0 + 4 <= w; x0 += 5, ++n) {
      const rgba fill = kFills[(n * 7 + y0) % 4];
      for (int y = y0; y < y0 + 3; ++y)
        for (int x = x0; x < x0 + 4; ++x)
          if (!(n % 3 == 0 && x == x0 + 3 && y == y0)) art[std::size_t(y) * w + x] = fill;
    }
  return art;
}

// The art drawn at `scale` into a width x height image, its pixel (0, 0)'s
// block starting at (origin_x, origin_y) (at or before the image's corner).
rgba_image enlarge(const std::vector<rgba>& art, int art_w, int scale, int origin_x, int origin_y, int width,
                   int height) {
  rgba_image image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const rgba c = art[std::size_t((y - origin_y) / scale) * art_w + (x - origin_x) / scale];
      std::uint8_t* p = &image.pixels[(std::size_t(y) * width + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  return image;
}

// The indices the reduction gives a flat field of `c`.
std::set<int> mix_of(const rgba& c, dither_mode mode) {
  rgba_image field{kWidth, kHeight, {}};
  for (int i = 0; i < kWidth * kHeight; ++i) field.pixels.insert(field.pixels.end(), {c.r, c.g, c.b, c.a});
  const screen_indices out = reduce_colours(field, mode);
  return std::set<int>(out.begin(), out.end());
}

// The art reduced one pixel a block, laid on a screen of colour 0.
std::vector<int> reduced_at_block_size(const std::vector<rgba>& art, int w, int h, dither_mode mode) {
  rgba_image screen{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 4, 0)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const rgba c = art[std::size_t(y) * w + x];
      std::uint8_t* p = &screen.pixels[(std::size_t(y) * kWidth + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  const screen_indices out = reduce_colours(screen, mode);
  std::vector<int> indices;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) indices.push_back(out[std::size_t(y) * kWidth + x]);
  return indices;
}

struct art_case {
  std::string name;
  int art_w, art_h;  // the art as drawn
  int scale;         // as saved
  int origin_x, origin_y;
  int width, height;  // the image
  // Where the art's blocks land on the screen, for fill and for fit.
  int shown_scale_fill, left_fill, top_fill;
  int shown_scale_fit, left_fit, top_fit;
};

const std::vector<art_case> kArt = {
    // 2 x art in a 320 x 200 frame, its grid one pixel in: blocks cut at the edges.
    {"2 x art in a 320 x 200 frame", 161, 101, 2, -1, -1, 320, 200, 2, -1, -1, 2, -1, -1},
    {"3 x art in a 320 x 200 frame", 108, 67, 3, -2, -1, 320, 200, 3, -2, -1, 3, -2, -1},
    // The screen's art saved at 640 x 400: one pixel a block.
    {"a 640 x 400 copy of 320 x 200 art", 320, 200, 2, 0, 0, 640, 400, 1, 0, 0, 1, 0, 0},
    // 2 x art saved at 640 x 400 (4 x 4 blocks): coloured at 160 x 100, shown at 2 x.
    {"a 640 x 400 copy of 2 x art", 160, 100, 4, 0, 0, 640, 400, 2, 0, 0, 2, 0, 0},
    // A 64 x 32 sheet: fill covers the screen at 7 x (448 x 224, centred and
    // cut), fit lies inside at 5 x (320 x 160, centred).
    {"a 64 x 32 sprite sheet", 64, 32, 1, 0, 0, 64, 32, 7, -64, -12, 5, 0, 20},
    {"a 128 x 64 sheet of 2 x sprites", 64, 32, 2, 0, 0, 128, 64, 7, -64, -12, 5, 0, 20},
};

TEST(PixelArt, BlocksStayWholeWithoutFringes) {
  for (const art_case& c : kArt) {
    const std::vector<rgba> art = draw_art(c.art_w, c.art_h);
    const rgba_image image = enlarge(art, c.art_w, c.scale, c.origin_x, c.origin_y, c.width, c.height);
    for (fit_mode fit : {fit_mode::fill, fit_mode::fit})
      for (dither_mode mode : {dither_mode::diffusion, dither_mode::ordered, dither_mode::none}) {
        picture_settings s;
        s.fit = fit;
        s.dither = mode;
        const std::string what = c.name + (fit == fit_mode::fill ? ", fill" : ", fit") + ", dither " +
                                 std::to_string(int(mode));
        const prepared_picture p = prepare_picture(image_from_pixels(image, "art"), s);
        ASSERT_TRUE(p.kind == picture_kind::pixel_art) << what;
        const int k = fit == fit_mode::fill ? c.shown_scale_fill : c.shown_scale_fit;
        const int left = fit == fit_mode::fill ? c.left_fill : c.left_fit;
        const int top = fit == fit_mode::fill ? c.top_fill : c.top_fit;
        std::map<rgba, std::set<int>> mixes;
        const std::vector<int> at_block_size = reduced_at_block_size(art, c.art_w, c.art_h, mode);
        int broken = 0, blended = 0, fringes = 0, outside = 0;
        std::map<std::pair<int, int>, int> block_index;
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) {
            const int index = p.indices[std::size_t(y) * kWidth + x];
            const int i = (x - left) / k, j = (y - top) / k;
            if (x < left || y < top || i >= c.art_w || j >= c.art_h) {
              outside += index != 0;  // the rest of the screen is colour 0
              continue;
            }
            const rgba colour = art[std::size_t(j) * c.art_w + i];
            auto [it, fresh] = block_index.try_emplace({i, j}, index);
            broken += !fresh && it->second != index;
            blended += index != at_block_size[std::size_t(j) * c.art_w + i];
            if (mode == dither_mode::diffusion) continue;
            auto m = mixes.find(colour);
            if (m == mixes.end()) m = mixes.emplace(colour, mix_of(colour, mode)).first;
            fringes += m->second.count(index) == 0;
          }
        EXPECT_EQ(broken, 0) << what << ": screen pixels unlike the rest of their block";
        EXPECT_EQ(blended, 0) << what << ": screen pixels unlike their art pixel coloured at block size";
        EXPECT_EQ(fringes, 0) << what << ": screen pixels of an index outside their colour's mix";
        EXPECT_EQ(outside, 0) << what << ": pixels off the art not colour 0";
      }
  }
}

TEST(PixelArt, ASheetOnATransparentGroundOfHiddenNoise) {
  // The ground is transparent, its stored colours noise, as some paint
  // programs leave them: unseen, so no edges.
  const std::vector<rgba> art = draw_art(64, 32);
  rgba_image image = enlarge(art, 64, 2, 0, 0, 128, 64);
  std::uint32_t seed = 5;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    if (image.pixels[i] == 0 && image.pixels[i + 1] == 0 && image.pixels[i + 2] == 0) {
      seed = seed * 1664525u + 1013904223u;
      image.pixels[i] = std::uint8_t(seed >> 24), image.pixels[i + 1] = std::uint8_t(seed >> 16);
      image.pixels[i + 3] = 0;
    }
  picture_settings s;
  s.fit = fit_mode::fit;
  const prepared_picture p = prepare_picture(image_from_pixels(image, "sheet"), s);
  ASSERT_TRUE(p.kind == picture_kind::pixel_art);
  // At 5 x from (0, 20): whole blocks, the ground colour 0.
  int broken = 0, ground = 0;
  for (int y = 20; y < 180; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int index = p.indices[std::size_t(y) * kWidth + x];
      broken += index != p.indices[std::size_t(20 + (y - 20) / 5 * 5) * kWidth + x / 5 * 5];
      ground += art[std::size_t((y - 20) / 5) * 64 + x / 5] == kOutline && index != 0;
    }
  EXPECT_EQ(broken, 0);
  EXPECT_EQ(ground, 0);
}

// A picture of the art's scale must be told from photographs and smooth
// pictures of every size the art could have.
rgba_image made(int width, int height, const std::function<rgba(int, int)>& colour_at) {
  rgba_image image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const rgba c = colour_at(x, y);
      image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b, c.a});
    }
  return image;
}

TEST(PixelArt, PhotographsAndSmoothPicturesAreNotArt) {
  std::uint32_t seed = 7;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return int(seed >> 27) - 16;
  };
  auto clamp8 = [](int v) { return std::uint8_t(std::clamp(v, 0, 255)); };
  struct photo_case {
    std::string name;
    int width, height;
    std::function<rgba(int, int)> colour_at;
  };
  const std::vector<photo_case> cases = {
      {"a smooth gradient, 320 x 200", 320, 200,
       [](int x, int y) { return rgba{std::uint8_t(x * 255 / 319), std::uint8_t(y * 255 / 199), 128, 255}; }},
      {"a smooth gradient, 64 x 32", 64, 32,
       [](int x, int y) { return rgba{std::uint8_t(x * 4), std::uint8_t(y * 8), 90, 255}; }},
      {"a gradient in 2 x 2 steps with noise, 640 x 400", 640, 400,
       [&](int x, int y) { return rgba{clamp8(x / 4 + noise()), clamp8(y / 2 + noise()), 100, 255}; }},
      {"noise over a gradient, 1280 x 800", 1280, 800,
       [&](int x, int y) { return rgba{clamp8(x / 6 + noise()), clamp8(y / 4 + noise()), 128, 255}; }},
      {"a dark noisy photograph, 160 x 100", 160, 100,
       [&](int x, int y) { return rgba{clamp8(20 + noise()), clamp8(15 + x / 20 + noise()), clamp8(30 + y / 10), 255}; }},
      {"a blurred grey blob, 160 x 100 (fewer than 256 colours)", 160, 100,
       [](int x, int y) {
         const int d = (x - 80) * (x - 80) + (y - 50) * (y - 50) * 3;
         const std::uint8_t v = std::uint8_t(120 + 100 * 900 / (900 + d));
         return rgba{v, v, v, 255};
       }},
      {"a gently shaded sky, 960 x 600", 960, 600,
       [](int x, int y) { return rgba{std::uint8_t(120 + y / 10), std::uint8_t(160 + y / 12), std::uint8_t(230 - x / 40), 255}; }},
  };
  for (const photo_case& c : cases) {
    const rgba_image image = made(c.width, c.height, c.colour_at);
    EXPECT_FALSE(find_pixel_art(image).has_value()) << c.name;
    const prepared_picture p = prepare_picture(image_from_pixels(image, "photo"), picture_settings{});
    EXPECT_FALSE(p.kind == picture_kind::pixel_art) << c.name;
  }
}

}  // namespace
}  // namespace qelto::pictures
