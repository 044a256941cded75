// movingdat's GIF reader: the first image's colours, place, transparency and
// row order against giflib's on the corpus, and the shapes a stranger's file
// may take (each read or refused for its reason, with little work).
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <time.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures/gif_reader.h"
#include "pictures/operation_error.h"
#include "support/corpus.h"
#include "support/file_bytes.h"
#include "support/gif_codes.h"

namespace qelto {
namespace {

using test::gif_fixture;

// "read W x H", or "refused: " and the message.
std::string outcome(const std::vector<std::uint8_t>& bytes, pictures::rgba_image* out = nullptr) {
  try {
    pictures::rgba_image image = pictures::read_gif(bytes, "f");
    const std::string read = "read " + std::to_string(image.width) + " x " + std::to_string(image.height);
    if (out != nullptr) *out = std::move(image);
    return read;
  } catch (const pictures::operation_error& e) {
    return std::string("refused: ") + e.what();
  }
}

double cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The first image as giflib decodes it (rows in place, interlace undone),
// with its descriptor, its colour map and the transparent index; false where
// giflib cannot read the file whole.
struct giflib_image {
  int left = 0, top = 0, width = 0, height = 0, screen_width = 0, screen_height = 0;
  std::vector<std::uint8_t> indices;
  std::vector<GifColorType> colours;
  int transparent = -1;
};

bool read_with_giflib(const std::filesystem::path& path, giflib_image& g) {
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  if (file == nullptr) return false;
  const bool whole = DGifSlurp(file) == GIF_OK && file->ImageCount > 0;
  if (whole) {
    const SavedImage& s = file->SavedImages[0];
    g.left = s.ImageDesc.Left, g.top = s.ImageDesc.Top, g.width = s.ImageDesc.Width, g.height = s.ImageDesc.Height;
    g.screen_width = file->SWidth, g.screen_height = file->SHeight;
    g.indices.assign(s.RasterBits, s.RasterBits + std::size_t(g.width) * std::size_t(g.height));
    const ColorMapObject* map = s.ImageDesc.ColorMap != nullptr ? s.ImageDesc.ColorMap : file->SColorMap;
    if (map != nullptr) g.colours.assign(map->Colors, map->Colors + map->ColorCount);
    GraphicsControlBlock control;
    if (DGifSavedExtensionToGCB(file, 0, &control) == GIF_OK) g.transparent = control.TransparentColor;
  }
  DGifCloseFile(file, &error);
  return whole;
}

TEST(GifReader, TheFirstImageIsGiflibsOnTheCorpus) {
  QELTO_SKIP_WITHOUT_CORPUS();
  const std::filesystem::path dir = test::corpus_dir();
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".gif") continue;
    const std::string file = entry.path().filename().string();
    pictures::rgba_image ours;
    const std::string got = outcome(test::read_file(entry.path()), &ours);
    giflib_image g;
    if (!read_with_giflib(entry.path(), g) || g.colours.empty() || g.width == 0 || g.height == 0) {
      // What giflib cannot read whole (later frames included) we may read or refuse; never crash.
      continue;
    }
    if (got.starts_with("refused: f: truncated (the GIF's first image data ends after")) {
      // giflib fills the rest of an image whose data ends short; we refuse it.
      continue;
    }
    ASSERT_TRUE(got.starts_with("read ")) << file << ": " << got;
    ++compared;
    // The image lands at its place on the screen, or alone when the screen is far beyond it.
    const bool alone = ours.width == g.width && ours.height == g.height &&
                       (g.screen_width > g.width || g.screen_height > g.height || g.left + g.top > 0);
    const int x0 = alone ? 0 : g.left, y0 = alone ? 0 : g.top;
    EXPECT_EQ(ours.width, alone ? g.width : std::max(g.screen_width, g.left + g.width)) << file;
    int wrong = 0;
    for (int y = 0; y < g.height && wrong == 0; ++y)
      for (int x = 0; x < g.width; ++x) {
        const std::uint8_t index = g.indices[std::size_t(y) * std::size_t(g.width) + std::size_t(x)];
        const std::uint8_t* p = ours.pixels.data() + (std::size_t(y0 + y) * std::size_t(ours.width) + std::size_t(x0 + x)) * 4;
        const bool known = index < g.colours.size();
        const std::uint8_t want[4] = {known ? g.colours[index].Red : std::uint8_t(0),
                                      known ? g.colours[index].Green : std::uint8_t(0),
                                      known ? g.colours[index].Blue : std::uint8_t(0),
                                      std::uint8_t(index == g.transparent ? 0 : 255)};
        if (std::memcmp(p, want, index == g.transparent ? 4 : 4) != 0 && !(index == g.transparent && p[3] == 0)) {
          ADD_FAILURE() << file << ": at " << x << ", " << y << " have " << int(p[0]) << " " << int(p[1]) << " "
                        << int(p[2]) << " " << int(p[3]) << ", want index " << int(index);
          ++wrong;
          break;
        }
      }
  }
  EXPECT_GT(compared, 30);
}

// A 4 x 2 picture of indices 0..3 in a table of 4.
const std::vector<std::uint8_t> kSmall = {0, 1, 2, 3, 3, 2, 1, 0};

TEST(GifReader, ShapesAreReadOrRefusedForTheirReason) {
  // Tall, narrow and valid: 4 x 57,823 of one colour, a few hundred bytes.
  const std::vector<std::uint8_t> tall_pixels(4 * 57823, 1);
  // The LZW data of a 320 x 200 image: three pixels, the end code, then
  // enough bytes that they could have held the whole image.
  std::vector<test::lzw_code> three = {{4}, {1}, {2}, {3}, {5}};
  three.resize(three.size() + 600, test::lzw_code{0, 3});
  struct shape {
    std::string what;
    std::vector<std::uint8_t> bytes;
    std::string want;  // "read W x H" or "refused: " and the start of the message
  };
  const std::vector<shape> shapes = {
      {"4 x 2", test::simple_gif(4, 2, kSmall, 2), "read 4 x 2"},
      {"tall and narrow, 4 x 57,823", test::simple_gif(4, 57823, tall_pixels, 1), "read 4 x 57823"},
      {"first image 0 wide", gif_fixture().header().screen(0, 57823, 0x80).colour_table(2).image(0, 0, 0, 57823).image_data(2, {{4}, {5}}).trailer().bytes(),
       "refused: f: the GIF's first image has no pixels (0 x 57823)"},
      {"LZW data ending after 3 of 64,000 pixels", gif_fixture().header().screen(320, 200, 0x81).colour_table(4).image(0, 0, 320, 200).image_data(2, three).trailer().bytes(),
       "refused: f: truncated (the GIF's first image data ends after 3 of its 64,000 pixels)"},
      {"a few bytes declaring 762 x 65,535", gif_fixture().header().screen(762, 65535, 0x80).colour_table(2).image(0, 0, 762, 65535).image_data(2, {{4}, {1}}).trailer().bytes(),
       "refused: f: truncated (the GIF's 1 byte of image data cannot hold its 762 x 65535 pixels)"},
      {"a screen of 65,535 x 65,535 over a 4 x 2 image", gif_fixture().header().screen(65535, 65535, 0x81).colour_table(4).image(9, 9, 4, 2).pixels(2, kSmall).trailer().bytes(),
       "read 4 x 2"},
      {"a screen of 8 x 4 over a 4 x 2 image at 2, 1", gif_fixture().header().screen(8, 4, 0x81).colour_table(4).image(2, 1, 4, 2).pixels(2, kSmall).trailer().bytes(),
       "read 8 x 4"},
      {"an image reaching past its screen", gif_fixture().header().screen(2, 2, 0x81).colour_table(4).image(3, 0, 4, 2).pixels(2, kSmall).trailer().bytes(),
       "read 7 x 2"},
      {"an image past 50,000,000 pixels", gif_fixture().header().screen(65535, 65535, 0x81).colour_table(4).image(0, 0, 65535, 65535).pixels(2, kSmall).trailer().bytes(),
       "refused: f: too large to decode: 65535 x 65535 pixels"},
      {"cut inside the global table", gif_fixture().header().screen(4, 2, 0x81).raw(std::vector<std::uint8_t>(5, 0)).bytes(),
       "refused: f: truncated (the GIF ends inside its global colour table)"},
      {"cut inside the image data", [] { auto b = test::simple_gif(4, 2, kSmall, 2); b.resize(b.size() - 3); return b; }(),
       "refused: f: truncated (the GIF ends inside its first image)"},
      {"no image before the trailer", gif_fixture().header().screen(4, 2, 0x81).colour_table(4).trailer().bytes(),
       "refused: f: the GIF holds no image"},
      {"a block of unknown type", gif_fixture().header().screen(4, 2, 0x81).colour_table(4).byte(0x00).bytes(),
       "refused: f: the GIF is damaged: a block of unknown type 0 before its first image"},
      {"no colour table", gif_fixture().header().screen(4, 2, 0x00).image(0, 0, 4, 2).pixels(2, kSmall).trailer().bytes(),
       "refused: f: the GIF has no colour table for its first image"},
      {"a code beyond the table", gif_fixture().header().screen(4, 2, 0x81).colour_table(4).image(0, 0, 4, 2).image_data(2, {{4}, {1}, {7}, {5}}).trailer().bytes(),
       "refused: f: the GIF is damaged: an LZW code beyond its table"},
      {"a minimum code size of 9", gif_fixture().header().screen(4, 2, 0x81).colour_table(4).image(0, 0, 4, 2).image_data(9, {{512}, {1}, {513}}).trailer().bytes(),
       "refused: f: the GIF is damaged: an LZW minimum code size of 9, want 1 to 8"},
  };
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kCpuBound = 10.0;  // the sanitizers cost about 5 x
#else
  constexpr double kCpuBound = 2.0;
#endif
  for (const shape& s : shapes) {
    const double start = cpu_seconds();
    const std::string got = outcome(s.bytes);
    const double spent = cpu_seconds() - start;
    EXPECT_TRUE(got.starts_with(s.want)) << s.what << ": have \"" << got << "\", want \"" << s.want << "...\"";
    EXPECT_LT(spent, kCpuBound) << s.what;
    EXPECT_LT(s.bytes.size(), 4096u) << s.what;
  }
}

TEST(GifReader, PlaceTransparencyInterlaceAndLocalTable) {
  // 8 x 4 on a 10 x 5 screen at 1, 1, interlaced, a local table of 4, index 2 transparent.
  std::vector<std::uint8_t> rows(32);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::uint8_t((i / 8) % 4);  // row y holds index y
  // In stream order the interlaced rows come 0, 2, 1, 3 (passes 1, 3, 4 for four rows).
  std::vector<std::uint8_t> stream;
  for (int y : {0, 2, 1, 3}) stream.insert(stream.end(), rows.begin() + 8 * y, rows.begin() + 8 * y + 8);
  const std::vector<std::uint8_t> local = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  const auto bytes = gif_fixture()
                         .header()
                         .screen(10, 5, 0x81)
                         .colour_table(4)
                         .extension(0xF9, {{0x01, 0, 0, 2}})
                         .image(1, 1, 8, 4, 0xC1)
                         .colour_table(local)
                         .pixels(2, stream)
                         .trailer()
                         .bytes();
  pictures::rgba_image image;
  ASSERT_EQ(outcome(bytes, &image), "read 10 x 5");
  auto at = [&](int x, int y) {
    const std::uint8_t* p = image.pixels.data() + (std::size_t(y) * 10 + std::size_t(x)) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 0, 0}));          // the screen outside the image: transparent
  EXPECT_EQ(at(1, 1), (std::vector<int>{10, 20, 30, 255}));     // row 0, index 0
  EXPECT_EQ(at(8, 2), (std::vector<int>{40, 50, 60, 255}));     // row 1, index 1
  EXPECT_EQ(at(4, 3)[3], 0);                                    // row 2, index 2: transparent
  EXPECT_EQ(at(1, 4), (std::vector<int>{100, 110, 120, 255}));  // row 3, index 3
  EXPECT_EQ(at(9, 4), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace qelto
