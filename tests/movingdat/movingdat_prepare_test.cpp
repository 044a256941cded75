// movingdat prepare and pack run as programs: images of every kind to GIFs
// of the fixed colours and to the data file, the exact colours kept index for
// index, scaling, dithering, and the failures that must leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

// stb is a peer's code, built as it comes: its warnings are not ours. It
// writes the test images (stb_image_write) and reads movingdat's GIFs back as
// an independent decoder (stb_image).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wconversion"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "common/palette_table.h"
#include "gif/gif_writer.h"
#include "platform/surface_renderer.h"
#include "support/file_bytes.h"
#include "support/gif_codes.h"
#include "support/image_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qelto {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;
using test::random_bytes;
using test::read_file;
using test::write_file;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;

// ---------------------------------------------------------------------------
// Fixtures

// The fixed colours as the display holds them (6 bits) and in 8 bits as
// movingdat unpack writes them, round(v * 255 / 63).
std::array<platform::rgb6, 16> fixed6() {
  const auto entries = common::palette_entries();
  std::array<platform::rgb6, 16> c{};
  for (int i = 0; i < 16; ++i)
    c[i] = {std::uint8_t(entries[i] & 0xFF), std::uint8_t((entries[i] >> 8) & 0xFF),
            std::uint8_t((entries[i] >> 16) & 0xFF)};
  return c;
}

std::array<gif::rgb8, 16> fixed8() {
  std::array<gif::rgb8, 16> c{};
  const auto six = fixed6();
  for (int i = 0; i < 16; ++i) {
    const auto e = platform::to_rgb8(six[i]);
    c[i] = {e.red, e.green, e.blue};
  }
  return c;
}

std::vector<gif::rgb8> fixed_table() {
  const auto c = fixed8();
  return {c.begin(), c.end()};
}

// 320 x 200 indices using all sixteen colours, in no regular order.
bytes all_colours_picture() {
  std::mt19937 random(12);
  bytes p(kPixels);
  for (auto& v : p) v = static_cast<std::uint8_t>(random() % 16);
  return p;
}

// Indices as 8-bit RGB pixels with the given colours.
bytes to_rgb(const bytes& indices, const std::array<gif::rgb8, 16>& colours) {
  bytes rgb;
  for (std::uint8_t i : indices) rgb.insert(rgb.end(), {colours[i].red, colours[i].green, colours[i].blue});
  return rgb;
}

// A small PNG writer for what stb_image_write does not make: palette images
// and 16-bit samples. Deflate "stored" blocks, no filtering.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put32(bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void chunk(bytes& png, const char* type, const bytes& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  put32(png, crc32(body.data(), body.size()));
}

// colour_type 0 grey, 2 RGB, 3 palette, 6 RGBA; rows are the raw samples.
bytes make_png(int width, int height, int depth, int colour_type, const bytes& samples,
               const bytes& plte = {}) {
  bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  bytes ihdr;
  put32(ihdr, std::uint32_t(width));
  put32(ihdr, std::uint32_t(height));
  ihdr.insert(ihdr.end(), {std::uint8_t(depth), std::uint8_t(colour_type), 0, 0, 0});
  chunk(png, "IHDR", ihdr);
  if (!plte.empty()) chunk(png, "PLTE", plte);
  const std::size_t row = samples.size() / std::size_t(height);
  bytes raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), samples.begin() + y * row, samples.begin() + (y + 1) * row);
  }
  bytes z = {0x78, 0x01};
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    const bool last = at + n == raw.size();
    z.insert(z.end(), {std::uint8_t(last), std::uint8_t(n), std::uint8_t(n >> 8),
                       std::uint8_t(~n), std::uint8_t(~n >> 8)});
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
    if (last) break;
  }
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, b << 16 | a);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  return png;
}

void save_gif(const fs::path& path, const bytes& indices, std::vector<gif::rgb8> colours) {
  gif::save_gif(path, gif::make_gif_image(kWidth, kHeight, std::move(colours), indices));
}

// What movingdat wrote, read back by stb_image; indices found by colour.
struct read_back {
  bool ok = false;
  bytes header;  // the first 13 + 48 + 10 bytes of the file
  bytes indices;
};

read_back read_prepared(const fs::path& path) {
  read_back r;
  const bytes file = read_file(path);
  if (file.size() < 71) return r;
  r.header.assign(file.begin(), file.begin() + 71);
  int w = 0, h = 0, n = 0;
  stbi_uc* rgb = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 3);
  if (!rgb || w != kWidth || h != kHeight) return r;
  const auto colours = fixed8();
  for (std::size_t i = 0; i < kPixels; ++i) {
    const gif::rgb8 c{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    const auto at = std::find(colours.begin(), colours.end(), c);
    r.indices.push_back(static_cast<std::uint8_t>(at == colours.end() ? 255 : at - colours.begin()));
  }
  stbi_image_free(rgb);
  r.ok = true;
  return r;
}

test::program_result movingdat(const fs::path& cwd, const std::vector<std::string>& args) {
  return test::run_program(QELTO_MOVINGDAT, "", cwd, args);
}

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += a + " ";
  return s;
}

// ---------------------------------------------------------------------------
// The fixed colours come back index for index

TEST(MovingdatPrepare, FixedColoursKeepTheirIndexFromEveryFormat) {
  test::temp_dir dir;
  const bytes picture = all_colours_picture();
  const auto colours = fixed8();
  const bytes rgb = to_rgb(picture, colours);

  // A palette that lists the colours backwards, and one that stores 4 * v.
  std::vector<gif::rgb8> reversed(colours.rbegin(), colours.rend());
  bytes reversed_indices;
  for (std::uint8_t i : picture) reversed_indices.push_back(std::uint8_t(15 - i));
  std::vector<gif::rgb8> times_four;
  for (const auto& c : fixed6()) times_four.push_back({std::uint8_t(4 * c.red), std::uint8_t(4 * c.green), std::uint8_t(4 * c.blue)});
  bytes rgba, grey16;
  for (std::size_t i = 0; i < kPixels; ++i)
    rgba.insert(rgba.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255});
  bytes rgb16;  // each 8-bit value v as the 16-bit v * 257
  for (std::uint8_t v : rgb) rgb16.insert(rgb16.end(), {v, v});
  bytes plte;
  for (const auto& c : reversed) plte.insert(plte.end(), {c.red, c.green, c.blue});
  bytes ppm;
  const std::string ppm_head = "P6\n320 200\n255\n";
  ppm.assign(ppm_head.begin(), ppm_head.end());
  ppm.insert(ppm.end(), rgb.begin(), rgb.end());

  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> inputs = {
      {"unpacked.gif", [&](const fs::path& p) { save_gif(p, picture, fixed_table()); }},
      {"reordered.gif", [&](const fs::path& p) { save_gif(p, reversed_indices, reversed); }},
      {"times-four.gif", [&](const fs::path& p) { save_gif(p, picture, times_four); }},
      {"rgb.png", [&](const fs::path& p) { stbi_write_png(p.c_str(), kWidth, kHeight, 3, rgb.data(), kWidth * 3); }},
      {"rgba.png", [&](const fs::path& p) { stbi_write_png(p.c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4); }},
      {"palette.png", [&](const fs::path& p) { test::write_file(p, make_png(kWidth, kHeight, 8, 3, reversed_indices, plte)); }},
      {"rgb16.png", [&](const fs::path& p) { test::write_file(p, make_png(kWidth, kHeight, 16, 2, rgb16)); }},
      {"picture.bmp", [&](const fs::path& p) { stbi_write_bmp(p.c_str(), kWidth, kHeight, 3, rgb.data()); }},
      {"picture.ppm", [&](const fs::path& p) { test::write_file(p, ppm); }},
      {"picture.tga", [&](const fs::path& p) { stbi_write_tga(p.c_str(), kWidth, kHeight, 3, rgb.data()); }},
  };
  for (const auto& [name, make] : inputs) {
    make(dir / name);
    // Whatever the options: an image of 320 x 200 is never scaled, and exact
    // colours take no part in dithering.
    for (const char* dither : {"diffusion", "ordered", "none"}) {
      const auto r = movingdat(dir.path(), {"prepare", name, "-o", "out.gif", "--force",
                                            "--dither", dither, "--fit", "fit", "--aspect", "square"});
      ASSERT_EQ(r.exit_status, 0) << name << " " << dither << ": " << r.err;
      const read_back back = read_prepared(dir / "out.gif");
      ASSERT_TRUE(back.ok) << name;
      EXPECT_TRUE(back.indices == picture) << name << " " << dither << ": indices differ";
    }
  }
}

TEST(MovingdatPrepare, WritesAGifThatConvertsWithoutLoss) {
  test::temp_dir dir;
  bytes rgb(std::size_t{500} * 300 * 3);
  std::mt19937 random(3);
  for (auto& v : rgb) v = static_cast<std::uint8_t>(random());
  stbi_write_jpg((dir / "noise.jpg").c_str(), 500, 300, 3, rgb.data(), 90);
  const auto r = movingdat(dir.path(), {"prepare", "noise.jpg", "-o", "noise.gif"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("noise.gif"), std::string::npos) << r.out;

  const read_back back = read_prepared(dir / "noise.gif");
  ASSERT_TRUE(back.ok);
  // GIF89a, logical screen 320 x 200 with a 16-entry global table (flag,
  // size bits 3), the fixed colours, the image at (0, 0), 320 x 200.
  const bytes& h = back.header;
  EXPECT_EQ(std::string(h.begin(), h.begin() + 6), "GIF89a");
  EXPECT_EQ(h[6] | h[7] << 8, kWidth);
  EXPECT_EQ(h[8] | h[9] << 8, kHeight);
  EXPECT_EQ(h[10] & 0x87, 0x83);
  const auto colours = fixed8();
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ((gif::rgb8{h[13 + 3 * i], h[14 + 3 * i], h[15 + 3 * i]}), colours[i]) << "colour " << i;
  EXPECT_EQ(h[61], 0x2C);
  EXPECT_EQ(bytes(h.begin() + 62, h.begin() + 70), (bytes{0, 0, 0, 0, 64, 1, 200, 0}));
  EXPECT_EQ(std::count(back.indices.begin(), back.indices.end(), 255), 0);

  const auto check = movingdat(dir.path(), {"check", "noise.gif"});
  EXPECT_EQ(check.exit_status, 0) << check.out;
  EXPECT_TRUE(check.out.starts_with("noise.gif: converts without loss\n")) << check.out;
}

// ---------------------------------------------------------------------------
// Scaling, transparency and dithering

// The 320 x 200 indices movingdat makes of an RGBA image.
bytes prepared(const test::temp_dir& dir, int width, int height, const bytes& rgba,
               const std::vector<std::string>& options) {
  stbi_write_png((dir / "in.png").c_str(), width, height, 4, rgba.data(), width * 4);
  std::vector<std::string> args = {"prepare", "in.png", "-o", "out.gif", "--force"};
  args.insert(args.end(), options.begin(), options.end());
  const auto r = movingdat(dir.path(), args);
  EXPECT_EQ(r.exit_status, 0) << joined(args) << r.err;
  return read_prepared(dir / "out.gif").indices;
}

// The columns (in row 100) and rows (in column 160) that hold colour 1.
std::pair<int, int> white_span(const bytes& p, bool columns) {
  int first = -1, last = -1;
  const int n = columns ? kWidth : kHeight;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t v = columns ? p[100 * kWidth + i] : p[std::size_t(i) * kWidth + 160];
    if (v == 1) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return {first, last};
}

TEST(MovingdatPrepare, ScalesByFitAndAspect) {
  test::temp_dir dir;
  // A white (fixed colour 1) square on a transparent ground: its sides show
  // where it lands; flat parts keep their exact colour through scaling.
  const int n = 100;
  const auto white = fixed8()[1];
  bytes square;
  for (int i = 0; i < n * n; ++i) square.insert(square.end(), {white.red, white.green, white.blue, 255});

  struct scale_case {
    std::vector<std::string> options;
    std::pair<int, int> columns, rows;  // the white span, +-1 for the filter's edge
  };
  const std::vector<scale_case> cases = {
      // 4:3: the screen is 320 x 240 square units; a square fits at 240 x 240,
      // shown 240 pixels wide and 200 high.
      {{"--fit", "fit"}, {40, 279}, {0, 199}},
      {{"--fit", "fit", "--aspect", "square"}, {60, 259}, {0, 199}},
      {{"--fit", "stretch"}, {0, 319}, {0, 199}},
      {{"--fit", "fill"}, {0, 319}, {0, 199}},
  };
  for (const auto& c : cases) {
    const bytes p = prepared(dir, n, n, square, c.options);
    ASSERT_EQ(p.size(), kPixels);
    const auto cols = white_span(p, true);
    const auto rows = white_span(p, false);
    EXPECT_NEAR(cols.first, c.columns.first, 1) << joined(c.options);
    EXPECT_NEAR(cols.second, c.columns.second, 1) << joined(c.options);
    EXPECT_NEAR(rows.first, c.rows.first, 1) << joined(c.options);
    EXPECT_NEAR(rows.second, c.rows.second, 1) << joined(c.options);
    // The padding is colour 0.
    if (cols.first > 2) {
      EXPECT_EQ(p[100 * kWidth], 0) << joined(c.options);
    }
  }

  // fill crops the middle: a wide image of three bands (white, red, white)
  // at 4:3 shows the middle band's 320 x 240 units, all of it red (6) but
  // for the filter's reach into the white at the edges.
  const auto red = fixed8()[6];
  bytes bands;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 960; ++x) {
      const auto& c = x >= 320 && x < 640 ? red : white;
      bands.insert(bands.end(), {c.red, c.green, c.blue, 255});
    }
  const bytes p = prepared(dir, 960, 240, bands, {"--fit", "fill"});
  ASSERT_EQ(p.size(), kPixels);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 2; x < kWidth - 2; ++x) ASSERT_EQ(p[std::size_t(y) * kWidth + x], 6) << x << ", " << y;
}

TEST(MovingdatPrepare, TransparentPixelsBecomeColourZero) {
  test::temp_dir dir;
  bytes rgba;
  for (std::size_t i = 0; i < kPixels; ++i) {
    const bool clear = (i / kWidth) % 2 == 0;
    rgba.insert(rgba.end(), {255, 255, 255, std::uint8_t(clear ? 0 : 255)});
  }
  const bytes p = prepared(dir, kWidth, kHeight, rgba, {"--dither", "none"});
  ASSERT_EQ(p.size(), kPixels);
  for (int y = 0; y < kHeight; ++y) {
    ASSERT_EQ(p[std::size_t(y) * kWidth + 7], y % 2 == 0 ? 0 : 1) << "row " << y;
  }
}

// Pixel art read from PNG files (the first rows looked at, then the whole
// image) is said as such and shown in whole blocks; a photograph of the
// same size is not.
TEST(MovingdatPrepare, PixelArtFromFilesKeepsItsBlocks) {
  test::temp_dir dir;
  // Art of 64 x 40 pixels in two colours off the palette on black, with a
  // pixel of detail in each 8 x 8 cell.
  auto art_at = [](int x, int y) -> std::array<std::uint8_t, 3> {
    if (x % 8 == 3 && y % 8 == 5) return {0, 0, 0};
    return (x / 8 + y / 8) % 2 ? std::array<std::uint8_t, 3>{236, 214, 40}
                               : std::array<std::uint8_t, 3>{40, 150, 140};
  };
  struct art_case {
    int width, height, scale;  // the file, and the art's pixels in it
    int shown;                 // screen pixels a block with --fit fit
    std::string note;
  };
  const std::vector<art_case> cases = {
      {64, 40, 1, 5, "taken as pixel art of 64 x 40 pixels: shown at 5 x, a block for each pixel"},
      {512, 320, 8, 5, "taken as pixel art of 64 x 40 pixels drawn at 8 x: shown at 5 x, a block for each pixel"},
  };
  for (const art_case& c : cases) {
    bytes rgba;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const auto px = art_at(x / c.scale, y / c.scale);
        rgba.insert(rgba.end(), {px[0], px[1], px[2], 255});
      }
    stbi_write_png((dir / "art.png").c_str(), c.width, c.height, 4, rgba.data(), c.width * 4);
    const auto r = movingdat(dir.path(), {"prepare", "art.png", "-o", "out.gif", "--force", "--fit", "fit"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "movingdat: art.png: " + c.note + "\n");
    const bytes p = read_prepared(dir / "out.gif").indices;
    // 64 x 40 at 5 x is the whole screen: every 5 x 5 block one index.
    int broken = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        broken += p[std::size_t(y) * kWidth + x] !=
                  p[std::size_t(y / c.shown * c.shown) * kWidth + x / c.shown * c.shown];
    EXPECT_EQ(broken, 0) << c.width << " x " << c.height;
  }
  // Noise over a gradient of the same size as the large art: no note.
  std::mt19937 random(3);
  bytes photo;
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 512; ++x)
      photo.insert(photo.end(), {std::uint8_t(x / 3 + random() % 9), std::uint8_t(y / 2 + random() % 9), 90, 255});
  stbi_write_png((dir / "photo.png").c_str(), 512, 320, 4, photo.data(), 512 * 4);
  const auto r = movingdat(dir.path(), {"prepare", "photo.png", "-o", "out.gif", "--force", "--fit", "fit"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err.find("pixel art"), std::string::npos) << r.err;
}

TEST(MovingdatPrepare, DiffusionKeepsTheLightOfAnArea) {
  // A flat grey between the fixed greys 178 and 243: the diffusion mixes it
  // from those two alone, so that its mean is right whether the pixels add up
  // as light or as sRGB values; its mean light lies between what each
  // averaging asks (averaged as sRGB values the mix looks darker, so they ask
  // for more white, a lighter mean in light). None takes the one nearest
  // colour.
  test::temp_dir dir;
  const std::array<std::uint8_t, 3> grey = {200, 200, 200};
  bytes rgba;
  for (std::size_t i = 0; i < kPixels; ++i) rgba.insert(rgba.end(), {grey[0], grey[1], grey[2], 255});
  auto light = [](std::uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const auto colours = fixed8();
  const bytes diffused = prepared(dir, kWidth, kHeight, rgba, {});
  ASSERT_EQ(diffused.size(), kPixels);
  double sum = 0;
  for (std::uint8_t i : diffused) {
    ASSERT_TRUE(colours[i].green == 178 || colours[i].green == 243) << "have grey " << int(colours[i].green);
    sum += light(colours[i].green);
  }
  const double white_share_values = (200.0 - 178) / (243 - 178);
  const double values_mean = white_share_values * light(243) + (1 - white_share_values) * light(178);
  EXPECT_GE(sum / kPixels, light(200) - 0.005);
  EXPECT_LE(sum / kPixels, values_mean + 0.005);

  const bytes nearest = prepared(dir, kWidth, kHeight, rgba, {"--dither", "none"});
  ASSERT_EQ(nearest.size(), kPixels);
  EXPECT_EQ(std::count(nearest.begin(), nearest.end(), nearest[0]), std::ptrdiff_t(kPixels));
  EXPECT_EQ(nearest[0], 5);  // (44, 44, 44) = 178 is nearest to 200
  const bytes ordered = prepared(dir, kWidth, kHeight, rgba, {"--dither", "ordered"});
  ASSERT_EQ(ordered.size(), kPixels);
  // An 8 x 8 pattern: every row repeats after 8 pixels, every column after 8 rows.
  for (std::size_t i = 0; i + 8 * kWidth < kPixels; ++i) ASSERT_EQ(ordered[i], ordered[i + 8 * kWidth]);
  for (std::size_t i = 0; i + 8 < kWidth; ++i) ASSERT_EQ(ordered[i], ordered[i + 8]);
  EXPECT_GT(std::set<std::uint8_t>(ordered.begin(), ordered.end()).size(), 1u);
}

// ---------------------------------------------------------------------------
// Failures

TEST(MovingdatPrepare, BadInputFailsNamingTheFileAndLeavesNothing) {
  test::temp_dir dir;
  const auto white = fixed8()[1];
  bytes rgb;
  for (std::size_t i = 0; i < kPixels; ++i) rgb.insert(rgb.end(), {white.red, white.green, white.blue});
  stbi_write_png((dir / "good.png").c_str(), kWidth, kHeight, 3, rgb.data(), kWidth * 3);
  stbi_write_jpg((dir / "good.jpg").c_str(), kWidth, kHeight, 3, rgb.data(), 90);
  const bytes png = read_file(dir / "good.png");
  const bytes jpg = read_file(dir / "good.jpg");
  test::write_file(dir / "cut.png", bytes(png.begin(), png.begin() + long(png.size() / 2)));
  test::write_file(dir / "cut.jpg", bytes(jpg.begin(), jpg.begin() + long(jpg.size() / 2)));
  test::write_file(dir / "empty.png", bytes{});
  test::write_file(dir / "text.png", bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  // A PNG header announcing 20000 x 20000 pixels: refused before decoding.
  test::write_file(dir / "huge.png", make_png(20000, 20000, 8, 0, {}));
  fs::create_directory(dir / "folder.png");
  gif::save_gif(dir / "whole.gif", gif::make_gif_image(kWidth, kHeight, fixed_table(),
                                                      all_colours_picture()));
  const bytes gif = read_file(dir / "whole.gif");
  test::write_file(dir / "cut.gif", bytes(gif.begin(), gif.begin() + long(gif.size() / 2)));

  auto entries = [&] {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<fs::path> inputs = entries();

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cut.png", "truncated"},      {"cut.jpg", "truncated"},  {"cut.gif", "truncated"},
      {"empty.png", "empty"},        {"text.png", "not an image"},
      {"huge.png", "too large"},     {"folder.png", "directory"},
      {"missing.png", "No such file"},
  };
  for (const auto& [name, reason] : cases) {
    const auto r = movingdat(dir.path(), {"prepare", name, "-o", "out.gif"});
    EXPECT_EQ(r.exit_status, 1) << name;
    EXPECT_TRUE(r.err.starts_with("movingdat: " + name + ": ")) << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << name << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.gif")) << name;
  }
  // Nothing but the inputs in the directory: no temporary left behind.
  EXPECT_EQ(entries(), inputs);
}

TEST(MovingdatPrepare, KeepsAnExistingOutputUnlessForced) {
  test::temp_dir dir;
  save_gif(dir / "in.gif", all_colours_picture(), fixed_table());
  test::write_file(dir / "out.gif", bytes{'o', 'l', 'd'});
  const auto kept = movingdat(dir.path(), {"prepare", "in.gif", "-o", "out.gif"});
  EXPECT_EQ(kept.exit_status, 1);
  EXPECT_NE(kept.err.find("not overwriting out.gif"), std::string::npos) << kept.err;
  EXPECT_EQ(read_file(dir / "out.gif"), (bytes{'o', 'l', 'd'}));
  const auto forced = movingdat(dir.path(), {"prepare", "in.gif", "-o", "out.gif", "--force"});
  EXPECT_EQ(forced.exit_status, 0) << forced.err;
  EXPECT_EQ(read_prepared(dir / "out.gif").indices, all_colours_picture());
}

TEST(MovingdatPrepare, UsageAndHelp) {
  test::temp_dir dir;
  const std::vector<std::vector<std::string>> bad = {
      {"prepare", "a.png"},
      {"prepare", "a.png", "b.png", "-o", "x.gif"},
      {"prepare", "a.png", "-o", "x.gif", "--fit", "crop"},
      {"prepare", "a.png", "-o", "x.gif", "--aspect=16:9"},
      {"prepare", "a.png", "-o", "x.gif", "--dither"},
      {"pack", "a.png", "b.png", "-o", "M.DAT"},
      {"pack", "a", "b", "c", "d", "-o", "M.DAT"},
      {"pack", "a", "b", "c"},
      {"check", "a.gif", "--dither", "none"},
  };
  for (const auto& args : bad) {
    const auto r = movingdat(dir.path(), args);
    EXPECT_EQ(r.exit_status, 2) << joined(args);
    EXPECT_TRUE(r.err.starts_with("movingdat: ")) << joined(args) << r.err;
  }
  EXPECT_NE(movingdat(dir.path(), {"pack", "a", "b", "-o", "M.DAT"}).err.find("exactly three"),
            std::string::npos);

  for (const char* command : {"prepare", "pack"}) {
    const auto help = movingdat(dir.path(), {command, "--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_TRUE(help.out.starts_with(std::string("Usage: movingdat ") + command)) << help.out;
    for (const char* word : {"-o, --output", "--force", "--fit", "fill", "fit", "stretch",
                             "--aspect", "4:3", "square", "--dither", "diffusion", "ordered",
                             "none", "320 x 200"})
      EXPECT_NE(help.out.find(word), std::string::npos) << command << ": " << word;
  }
}

// ---------------------------------------------------------------------------
// pack

bytes qelto_data_file(const test::temp_dir& dir, const std::array<std::string, 3>& gifs) {
  fs::create_directories(dir / "qelto-out");
  const auto r = test::run_qelto("qelto-out/\n./\n" + gifs[0] + "\n" + gifs[1] + "\n" + gifs[2] + "\n",
                                 dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return read_file(dir / "qelto-out" / "MOVING.DAT");
}

TEST(MovingdatPack, IsWhatTheConverterWritesForTheSameGifs) {
  test::temp_dir dir;
  // Three fixed-colour GIFs: pack's file is qelto's, byte for byte.
  std::mt19937 random(5);
  std::array<std::string, 3> gifs = {"a.gif", "b.gif", "c.gif"};
  for (const auto& name : gifs) {
    bytes p(kPixels);
    for (auto& v : p) v = std::uint8_t(random() % 16);
    save_gif(dir / name, p, fixed_table());
  }
  const auto packed = movingdat(dir.path(), {"pack", "a.gif", "b.gif", "c.gif", "-o", "MOVING.DAT"});
  ASSERT_EQ(packed.exit_status, 0) << packed.err;
  const bytes ours = read_file(dir / "MOVING.DAT");
  EXPECT_EQ(ours.size(), 96000u);
  EXPECT_TRUE(ours == qelto_data_file(dir, gifs)) << "pack differs from qelto";

  // Images of other kinds: pack is prepare and then the converter.
  bytes rgb(std::size_t{400} * 300 * 3);
  for (auto& v : rgb) v = std::uint8_t(random());
  stbi_write_jpg((dir / "x.jpg").c_str(), 400, 300, 3, rgb.data(), 85);
  const std::string y = "y.bmp";
  stbi_write_bmp((dir / y).c_str(), 400, 300, 3, rgb.data());
  stbi_write_png((dir / "z.png").c_str(), 300, 400, 3, rgb.data(), 300 * 3);
  const std::vector<std::string> options = {"--fit", "fit", "--dither", "ordered"};
  std::array<std::string, 3> prepared_gifs = {"x.gif", "y.gif", "z.gif"};
  for (const std::string& src : {std::string("x.jpg"), y, std::string("z.png")}) {
    std::vector<std::string> args = {"prepare", src, "-o", src.substr(0, 1) + ".gif"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(movingdat(dir.path(), args).exit_status, 0) << src;
  }
  std::vector<std::string> args = {"pack", "x.jpg", y, "z.png", "-o", "MOVING.DAT", "--force"};
  args.insert(args.end(), options.begin(), options.end());
  ASSERT_EQ(movingdat(dir.path(), args).exit_status, 0);
  EXPECT_TRUE(read_file(dir / "MOVING.DAT") == qelto_data_file(dir, prepared_gifs))
      << "pack differs from prepare and qelto";
}

// Three pictures of three formats (the sanitizer build runs this too): each
// record is its own picture's, whatever the others are.
TEST(MovingdatPack, EachRecordIsItsOwnPictureWhateverTheOthersAre) {
  test::temp_dir dir;
  const auto one = test::gradient_picture(500, 300);
  const auto two = test::gradient_picture(300, 500);
  test::write_file(dir / "one.bmp", test::bmp_bytes(one.get()));
  test::write_file(dir / "two.bmp", test::bmp_bytes(two.get()));
  test::write_file(dir / "b.jpg", test::encode_as(two.get(), ".jpg[Q=90]"));
  test::write_file(dir / "c.gif", test::encode_as(one.get(), ".gif"));
  const auto first = movingdat(dir.path(), {"pack", "one.bmp", "b.jpg", "c.gif", "-o", "A.DAT"});
  const auto second = movingdat(dir.path(), {"pack", "two.bmp", "b.jpg", "c.gif", "-o", "B.DAT"});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  ASSERT_EQ(second.exit_status, 0) << second.err;
  const bytes a = read_file(dir / "A.DAT");
  const bytes b = read_file(dir / "B.DAT");
  ASSERT_EQ(a.size(), 96000u);
  ASSERT_EQ(b.size(), 96000u);
  EXPECT_FALSE(std::equal(a.begin(), a.begin() + 32000, b.begin())) << "picture 1 is the same";
  EXPECT_TRUE(std::equal(a.begin() + 32000, a.end(), b.begin() + 32000)) << "picture 1 changed pictures 2 and 3";
}

TEST(MovingdatPack, AFailingImageLeavesTheDataFileAsItWas) {
  test::temp_dir dir;
  save_gif(dir / "a.gif", all_colours_picture(), fixed_table());
  test::write_file(dir / "bad.png", bytes{1, 2, 3});
  const bytes old(96000, 0x5A);
  test::write_file(dir / "MOVING.DAT", old);
  // Without --force the existing file is refused before any image is read.
  for (const bool force : {false, true}) {
    std::vector<std::string> args = {"pack", "a.gif", "bad.png", "a.gif", "-o", "MOVING.DAT"};
    if (force) args.push_back("--force");
    const auto r = movingdat(dir.path(), args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err.find("bad.png") != std::string::npos, force) << r.err;
    EXPECT_EQ(r.err.find("not overwriting MOVING.DAT") != std::string::npos, !force) << r.err;
    EXPECT_EQ(read_file(dir / "MOVING.DAT"), old);
  }
  const auto kept = movingdat(dir.path(), {"pack", "a.gif", "a.gif", "a.gif", "-o", "MOVING.DAT"});
  EXPECT_EQ(kept.exit_status, 1);
  EXPECT_NE(kept.err.find("not overwriting MOVING.DAT"), std::string::npos) << kept.err;
  EXPECT_EQ(read_file(dir / "MOVING.DAT"), old);
}

// libvips (a hundred shared libraries to bind at start) is loaded only for
// the formats left to it: the dynamic loader's own account of what it maps
// (LD_DEBUG=libs) says which libraries a run brought in.
TEST(MovingdatPrepare, LibvipsIsLoadedOnlyForTheFormatsLeftToIt) {
  test::temp_dir dir;
  const bytes rgb = to_rgb(all_colours_picture(), fixed8());
  stbi_write_jpg((dir / "photo.jpg").c_str(), kWidth, kHeight, 3, rgb.data(), 90);
  stbi_write_bmp((dir / "picture.bmp").c_str(), kWidth, kHeight, 3, rgb.data());
  stbi_write_png((dir / "picture.png").c_str(), kWidth, kHeight, 3, rgb.data(), kWidth * 3);
  save_gif(dir / "picture.gif", all_colours_picture(), fixed_table());
  test::write_file(dir / "picture.tif", test::encode_as(test::gradient_picture(64, 40).get(), ".tif"));
  test::write_file(dir / "picture.webp", test::encode_as(test::gradient_picture(64, 40).get(), ".webp"));
  const std::pair<const char*, bool> cases[] = {{"photo.jpg", false},   {"picture.bmp", false},
                                                {"picture.gif", false}, {"picture.png", false},
                                                {"picture.webp", false}, {"picture.tif", true}};
  for (const auto& [name, wants_vips] : cases) {
    const auto r = test::run_program("/usr/bin/env", "", dir.path(),
                                     {"LD_DEBUG=libs", QELTO_MOVINGDAT, "prepare", name, "-o", "out.gif", "--force"});
    ASSERT_EQ(r.exit_status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.err.find("libvips.so") != std::string::npos, wants_vips) << name;
  }
}

}  // namespace
}  // namespace qelto
