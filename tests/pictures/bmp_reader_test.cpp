// The BMP reader: ImageMagick's BMP kinds against the picture they were
// made from, small hand-made files for what it does not write (top-down,
// RLE4, deltas, alpha bit fields), the refusals, and a mutation loop.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "pictures/bmp_reader.h"
#include "pictures/operation_error.h"
#include "support/mutations.h"
#include "support/file_bytes.h"
#include "support/image_fixtures.h"
#include "support/imagemagick.h"
#include "support/temp_dir.h"

namespace qelto {
namespace {

using bytes = std::vector<std::uint8_t>;
using pictures::read_bmp;

void put16(bytes& out, unsigned v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void put32(bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A BMP of a 40-byte (or larger, zero-filled past the masks) info header:
// `masks` follow a 40-byte header or fill the larger one's mask fields;
// `table` is written as blue, green, red, 0; `pixels` as given.
struct bmp_spec {
  std::uint32_t header_bytes = 40;
  std::int32_t width = 2;
  std::int32_t height = 2;  // negative: top-down
  unsigned bits = 24;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks{};
  std::vector<std::array<std::uint8_t, 3>> table{};  // red, green, blue
  bytes pixels{};
};

bytes bmp_file(const bmp_spec& s) {
  const std::uint32_t masks_after = s.header_bytes == 40 ? std::uint32_t(s.masks.size()) * 4 : 0;
  const std::uint32_t offset = 14 + s.header_bytes + masks_after + std::uint32_t(s.table.size()) * 4;
  bytes b = {'B', 'M'};
  put32(b, offset + std::uint32_t(s.pixels.size()));
  put32(b, 0);
  put32(b, offset);
  put32(b, s.header_bytes);
  put32(b, std::uint32_t(s.width));
  put32(b, std::uint32_t(s.height));
  put16(b, 1);
  put16(b, s.bits);
  put32(b, s.compression);
  put32(b, std::uint32_t(s.pixels.size()));
  put32(b, 2835);
  put32(b, 2835);
  put32(b, std::uint32_t(s.table.size()));
  put32(b, 0);
  for (std::uint32_t m : s.masks) put32(b, m);  // after a 40-byte header or at its +40
  b.resize(14 + s.header_bytes + masks_after, 0);
  for (const auto& c : s.table) b.insert(b.end(), {c[2], c[1], c[0], 0});
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

// "decoded" or the message.
std::string outcome_of(const bytes& file) {
  try {
    read_bmp(file, "f.bmp");
    return "decoded";
  } catch (const pictures::operation_error& e) {
    return e.what();
  }
}

constexpr std::array<std::uint8_t, 4> kClear = {0, 0, 0, 0};

// ---------------------------------------------------------------------------
// Hand-made files: pixels where the header says, in the colours it says

TEST(BmpReader, HandMadeFilesGiveTheirPixels) {
  using px = std::array<std::uint8_t, 4>;
  const px red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255}, white = {255, 255, 255, 255};
  struct sample {
    std::string what;
    bmp_spec spec;
    std::vector<px> want;  // top row first
  };
  const std::vector<sample> samples = {
      {"24 bits bottom-up", {.pixels = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}},
       {blue, white, red, green}},
      {"24 bits top-down", {.height = -2, .pixels = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}},
       {red, green, blue, white}},
      // Three pixels a row of 1 bit: one byte and three of padding.
      {"1 bit, rows padded", {.width = 3, .height = 1, .bits = 1, .table = {{255, 0, 0}, {0, 0, 255}}, .pixels = {0b01000000, 0, 0, 0}},
       {red, blue, red}},
      {"4 bits", {.width = 3, .height = 1, .bits = 4, .table = {{0, 0, 0}, {0, 255, 0}, {255, 255, 255}}, .pixels = {0x12, 0x10, 0, 0}},
       {green, white, green}},
      // x 1 11111 00000 00000 (red), x 00000 00000 11111 (blue)
      {"16 bits, 5-5-5", {.height = 1, .bits = 16, .pixels = {0x00, 0x7C, 0x1F, 0x00}}, {red, blue}},
      // 5-6-5 masks after the header: 11111 000000 00000 (red), 00000 111111 00000 (green)
      {"16 bits, 5-6-5 bit fields", {.height = 1, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}, .pixels = {0x00, 0xF8, 0xE0, 0x07}},
       {red, green}},
      // BI_RGB: the fourth byte is padding, the pixel opaque.
      {"32 bits, BI_RGB", {.height = 1, .bits = 32, .pixels = {0, 0, 255, 0, 255, 0, 0, 7}}, {red, blue}},
      {"32 bits, alpha bit fields", {.height = 1, .bits = 32, .compression = 6, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                     .pixels = {0, 0, 255, 128, 255, 0, 0, 0}},
       {{255, 0, 0, 128}, {0, 0, 255, 0}}},
      {"32 bits, V5 header with an alpha mask", {.header_bytes = 124, .height = 1, .bits = 32, .compression = 3,
                                                 .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .pixels = {0, 255, 0, 255, 1, 2, 3, 64}},
       {green, {3, 2, 1, 64}}},
      // RLE8, bottom row: a run of 2 of index 1, end of line; top row: a
      // literal run of 3 (padded to 4 bytes), end of image.
      {"RLE8 runs and literals", {.width = 3, .bits = 8, .compression = 1, .table = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                  .pixels = {2, 1, 0, 0, 0, 3, 2, 0, 1, 0, 0, 1}},
       {blue, red, green, green, green, kClear}},
      // RLE4: a delta of (1, 1) from the start, then a run of 3 (2 1 2),
      // end of image; the pixels skipped stay clear.
      {"RLE4 delta and run", {.width = 4, .bits = 4, .compression = 2, .table = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                              .pixels = {0, 2, 1, 1, 3, 0x21, 0, 1}},
       {kClear, blue, green, blue, kClear, kClear, kClear, kClear}},
      // RLE8 whose last line end is its end: the end mark follows.
      {"RLE8 ending a line before its end mark", {.width = 1, .height = 1, .bits = 8, .compression = 1, .table = {{255, 0, 0}},
                                                  .pixels = {1, 0, 0, 0, 0, 1}},
       {red}},
  };
  for (const sample& s : samples) {
    const bytes file = bmp_file(s.spec);
    pictures::rgba_image image;
    try {
      image = read_bmp(file, "f.bmp");
    } catch (const pictures::operation_error& e) {
      ADD_FAILURE() << s.what << ": " << e.what();
      continue;
    }
    ASSERT_EQ(image.pixels.size(), s.want.size() * 4) << s.what;
    for (std::size_t i = 0; i < s.want.size(); ++i) {
      const px have = {image.pixels[i * 4], image.pixels[i * 4 + 1], image.pixels[i * 4 + 2], image.pixels[i * 4 + 3]};
      EXPECT_EQ(have, s.want[i]) << s.what << ": pixel " << i;
    }
  }
}

// The OS/2 core header: 16-bit sizes, a colour table of 3-byte entries
// filling the space before the pixels.
TEST(BmpReader, CoreHeaderReadsItsShortTable) {
  bytes b = {'B', 'M'};
  put32(b, 0);
  put32(b, 0);
  put32(b, 14 + 12 + 2 * 3);
  put32(b, 12);
  put16(b, 2);
  put16(b, 1);
  put16(b, 1);
  put16(b, 8);
  b.insert(b.end(), {10, 20, 30, 40, 50, 60});  // blue green red, twice
  b.insert(b.end(), {1, 0, 0, 0});
  const auto image = read_bmp(b, "core.bmp");
  EXPECT_EQ(image.pixels, (bytes{60, 50, 40, 255, 30, 20, 10, 255}));
}

// ---------------------------------------------------------------------------
// Refusals, each for its reason

TEST(BmpReader, DamagedAndUnreadFilesAreRefusedForTheirReason) {
  const bmp_spec ok = {.width = 1, .height = 1, .bits = 8, .table = {{1, 2, 3}}, .pixels = {0, 0, 0, 0}};
  auto with = [&](const std::function<void(bmp_spec&)>& change) {
    bmp_spec s = ok;
    change(s);
    return bmp_file(s);
  };
  auto patched = [&](std::size_t at, std::uint8_t v) {
    bytes b = bmp_file(ok);
    b[at] = v;
    return b;
  };
  struct refusal {
    std::string what;
    bytes file;
    std::string want;  // the message's start
  };
  const std::vector<refusal> refusals = {
      {"a PNG inside", with([](bmp_spec& s) { s.compression = 5; s.bits = 0; s.table.clear(); }),
       "f.bmp: the BMP holds a PNG image (BI_PNG), which movingdat reads only as a file of its own: take it "
       "out with `tail -c +55 f.bmp > OUT.png` and give that"},
      {"a JPEG inside", with([](bmp_spec& s) { s.compression = 4; s.bits = 0; s.table.clear(); }),
       "f.bmp: the BMP holds a JPEG image (BI_JPEG)"},
      {"CMYK", with([](bmp_spec& s) { s.compression = 11; }), "f.bmp: a BMP of compression 11 (CMYK), which movingdat does not read"},
      {"an OS/2 2.x header", patched(14, 64), "f.bmp: a BMP with an info header of 64 bytes, which movingdat does not read"},
      {"two planes", patched(26, 2), "f.bmp: the BMP header is damaged: 2 planes, want 1"},
      {"12 bits a pixel", patched(28, 12), "f.bmp: the BMP header is damaged: 12 bits a pixel with compression 0"},
      {"a negative width", patched(21, 0x80), "f.bmp: the BMP header is damaged: a width of -2147483647"},
      {"a colour index outside its table", with([](bmp_spec& s) { s.pixels[0] = 7; }),
       "f.bmp: a BMP colour index (7) outside its colour table (1 entries)"},
      {"a mask that is not one run", with([](bmp_spec& s) { s.bits = 16; s.compression = 3; s.table.clear(); s.masks = {0xF00F, 0x0F00, 0x00F0}; }),
       "f.bmp: the BMP header is damaged: its red mask is not one run of bits"},
      {"a mask past the pixel's bits", with([](bmp_spec& s) { s.bits = 16; s.compression = 3; s.table.clear(); s.masks = {0xF0000, 0x0F00, 0x00F0}; }),
       "f.bmp: the BMP header is damaged: its red mask reaches past the 16 bits of a pixel"},
      {"a top-down RLE8", with([](bmp_spec& s) { s.compression = 1; s.height = -1; }),
       "f.bmp: the BMP header is damaged: a run-length encoded image cannot be stored top-down"},
      {"an RLE8 delta past the edge", with([](bmp_spec& s) { s.compression = 1; s.pixels = {0, 2, 5, 0, 0, 1}; }),
       "f.bmp: the BMP header is damaged: a run-length delta moves past the image's edge"},
      {"an RLE8 ending early", with([](bmp_spec& s) { s.compression = 1; s.height = 2; s.pixels = {1, 0, 0, 0}; }),
       "f.bmp: truncated (the BMP ends inside its pixels)"},
      // Every row done, the end mark cut off.
      {"an RLE8 without its end mark", with([](bmp_spec& s) { s.compression = 1; s.pixels = {1, 0, 0, 0}; }),
       "f.bmp: truncated (the BMP ends inside its pixels)"},
      {"pixels cut short", [&] { bytes b = bmp_file(ok); b.pop_back(); return b; }(), "f.bmp: truncated (the BMP ends inside its pixels)"},
      {"a colour table cut short", [&] { bytes b = bmp_file(ok); b.resize(56); return b; }(),
       "f.bmp: truncated (the BMP ends inside its colour table)"},
      {"the pixels' offset inside the headers", patched(10, 20),
       "f.bmp: the BMP header is damaged: its colour table (1 entries) runs past the pixels' offset (20)"},
      {"a header cut short", [&] { bytes b = bmp_file(ok); b.resize(30); return b; }(), "f.bmp: truncated (the BMP ends inside its header)"},
      {"100000 x 100000", [&] { bytes b = bmp_file(ok); b[18] = 0xA0, b[19] = 0x86, b[20] = 1; b[22] = 0xA0, b[23] = 0x86, b[24] = 1; return b; }(),
       "f.bmp: too large to decode: 100000 x 100000 pixels"},
  };
  ASSERT_EQ(outcome_of(bmp_file(ok)), "decoded");
  for (const refusal& r : refusals) {
    const std::string got = outcome_of(r.file);
    EXPECT_TRUE(got.starts_with(r.want)) << r.what << ": have \"" << got << "\", want \"" << r.want << "...\"";
  }
}

// ---------------------------------------------------------------------------
// ImageMagick's kinds against the picture they were made from

// A width x height RGBA picture: a gradient; or `colours` flat blocks; with
// an alpha ramp when `alpha`.
bytes test_picture(int width, int height, int colours, bool alpha) {
  bytes p(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* q = &p[(std::size_t(y) * width + x) * 4];
      if (colours > 0) {
        const int k = (x / 5 + y / 4 * 3) % colours;
        q[0] = std::uint8_t(k * 37 % 256), q[1] = std::uint8_t(k * 91 % 256), q[2] = std::uint8_t(k * 53 % 256);
      } else {
        q[0] = std::uint8_t(255 * x / (width - 1)), q[1] = std::uint8_t(255 * y / (height - 1)), q[2] = std::uint8_t(90 + x);
      }
      q[3] = alpha ? std::uint8_t(255 * (x + y) / (width + height - 2)) : 255;
    }
  return p;
}

bytes png_of(const bytes& rgba, int width, int height) {
  pictures::start_vips();
  pictures::vips_image_ptr image(vips_image_new_from_memory_copy(rgba.data(), rgba.size(), width, height, 4, VIPS_FORMAT_UCHAR));
  image->Type = VIPS_INTERPRETATION_sRGB;
  return test::encode_as(image.get(), ".png");
}

TEST(BmpReader, ImageMagicksKindsGiveThePictureTheyWereMadeFrom) {
  if (test::convert_program().empty()) GTEST_SKIP() << "no ImageMagick convert on PATH";
  constexpr int kW = 37, kH = 23;  // odd: every row padded
  struct kind {
    std::string what;
    int colours;  // 0: a gradient
    bool alpha;
    std::vector<std::string> options;
    std::string coder;
    int tolerance;  // a channel's largest difference (fewer bits a channel)
  };
  const std::vector<kind> kinds = {
      {"24 bits, BMP3", 0, false, {}, "bmp3", 0},
      {"24 bits, V5 header", 0, false, {}, "bmp", 0},
      {"24 bits, core header (BMP2)", 0, false, {}, "bmp2", 0},
      {"1-bit palette", 2, false, {"-type", "palette"}, "bmp3", 0},
      {"4-bit palette", 16, false, {"-type", "palette"}, "bmp3", 0},
      {"4-bit palette, core header", 16, false, {"-type", "palette"}, "bmp2", 0},
      {"8-bit palette, V5 header", 40, false, {"-type", "palette"}, "bmp", 0},
      {"RLE8", 40, false, {"-type", "palette", "-compress", "RLE"}, "bmp3", 0},
      {"32 bits with alpha", 0, true, {}, "bmp", 0},
      {"16 bits, 5-6-5", 0, false, {"-define", "bmp:subtype=RGB565"}, "bmp", 8},
      {"16 bits, 4-4-4-4 with alpha", 0, true, {"-define", "bmp:subtype=ARGB4444"}, "bmp", 17},
  };
  test::temp_dir dir;
  for (const kind& k : kinds) {
    const bytes picture = test_picture(kW, kH, k.colours, k.alpha);
    test::write_file(dir / "in.png", png_of(picture, kW, kH));
    std::vector<std::string> args = {"in.png"};
    args.insert(args.end(), k.options.begin(), k.options.end());
    args.push_back(k.coder + ":out.bmp");
    ASSERT_EQ(test::run_convert(dir.path(), args), "") << k.what;
    const bytes file = test::read_file(dir / "out.bmp");
    pictures::rgba_image image;
    try {
      image = read_bmp(file, "out.bmp");
    } catch (const pictures::operation_error& e) {
      ADD_FAILURE() << k.what << ": " << e.what();
      continue;
    }
    ASSERT_EQ(image.width, kW) << k.what;
    ASSERT_EQ(image.height, kH) << k.what;
    int worst = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
      if (i % 4 != 3 && picture[i | 3] == 0) continue;  // a clear pixel's colour is any
      worst = std::max(worst, std::abs(int(image.pixels[i]) - int(picture[i])));
    }
    EXPECT_LE(worst, k.tolerance) << k.what << ": a channel differs by " << worst;
  }
}

// ---------------------------------------------------------------------------
// Every flipped byte and every cut: a picture or a refusal, never a crash

TEST(BmpReader, MutatedFilesEndInAResult) {
  const std::vector<bmp_spec> specs = {
      {.width = 3, .height = 2, .pixels = bytes(24, 0x40)},
      {.width = 3, .height = 2, .bits = 4, .compression = 2, .table = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
       .pixels = {0, 2, 1, 0, 3, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1}},
      {.width = 3, .height = 2, .bits = 8, .compression = 1, .table = {{1, 2, 3}, {4, 5, 6}},
       .pixels = {0, 3, 1, 0, 1, 0, 0, 0, 3, 1, 0, 1}},
      {.width = 2, .height = 1, .bits = 32, .compression = 6, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .pixels = bytes(8, 0x80)},
      {.header_bytes = 124, .width = 2, .height = 1, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}, .pixels = bytes(4, 0x5A)},
  };
  for (const bmp_spec& spec : specs) {
    const bytes file = bmp_file(spec);
    ASSERT_EQ(outcome_of(file), "decoded");
    test::for_each_mutation(file, [](const bytes& b) { (void)outcome_of(b); });
  }
}

}  // namespace
}  // namespace qelto
