// Whole GIF files decoded into each display layout: the same picture must come
// back out of display memory whichever layout drew it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gif/decoder.h"
#include "gif/planar_readback.h"
#include "platform/display.h"
#include "support/gif_codes.h"
#include "support/temp_dir.h"
#include "support/corpus.h"

namespace qelto::gif {
namespace {

const std::filesystem::path kCorpus = QELTO_CORPUS_DIR;

// One display geometry: pixels 0..max_x by 0..max_y, a clip window and a shift.
struct geometry {
  std::int16_t max_x, max_y;
  std::int16_t clip_x1, clip_y1, clip_x2, clip_y2;
  std::int16_t shift_x, shift_y;
};

// Row bytes that hold max_x + 1 pixels in a layout (within one plane).
std::uint16_t row_bytes_for(std::uint16_t layout, const geometry& g) {
  const int width = g.max_x + 1;
  switch (layout) {
    case kPlanar16: return static_cast<std::uint16_t>((width + 7) / 8);
    case kUnchained256: return static_cast<std::uint16_t>((width + 3) / 4);
    default: return static_cast<std::uint16_t>(width);
  }
}

constexpr std::uint16_t kPageOffset = 0x0100;

struct decoded {
  std::int16_t result = 0;
  std::int16_t last_error = 0;
  std::int16_t colour_count = 0;
  std::vector<std::uint8_t> indices;
  std::array<std::uint8_t, 768> colour_copy{};
  std::unique_ptr<platform::display> screen;
};

decoded decode_into(const std::filesystem::path& file, std::uint16_t layout, const geometry& g,
                    std::uint16_t palette_method) {
  decoded out;
  out.screen = std::make_unique<platform::display>();
  platform::display_binding binding(*out.screen);
  platform::enter_graphics_mode(*out.screen);
  std::vector<std::uint8_t> work(std::size_t{query_work_size()} * 16);
  const std::uint16_t row_bytes = row_bytes_for(layout, g);
  decode_parameters p;
  p.display_layout = layout;
  p.page_offset = kPageOffset;
  p.row_bytes = row_bytes;
  p.display_max_x = g.max_x;
  p.display_max_y = g.max_y;
  p.clip_x1 = g.clip_x1;
  p.clip_y1 = g.clip_y1;
  p.clip_x2 = g.clip_x2;
  p.clip_y2 = g.clip_y2;
  p.shift_x = g.shift_x;
  p.shift_y = g.shift_y;
  p.palette_method = palette_method;
  p.colour_copy = out.colour_copy.data();
  p.colour_count_ref = &out.colour_count;
  out.result = decode_gif(work.data(), file.c_str(), p);
  out.last_error = query_last_error();
  out.indices =
      read_back_picture(*out.screen, layout, kPageOffset, row_bytes, g.max_x + 1, g.max_y + 1);
  return out;
}

// "pixel (x, y): have A, want B" for the first difference, or "".
std::string first_difference(const std::vector<std::uint8_t>& have,
                             const std::vector<std::uint8_t>& want, int width) {
  const auto at = std::mismatch(have.begin(), have.end(), want.begin(), want.end());
  if (at.first == have.end() && at.second == want.end()) return "";
  const auto i = at.first - have.begin();
  if (at.first == have.end() || at.second == want.end()) return "sizes differ";
  return "pixel (" + std::to_string(i % width) + ", " + std::to_string(i / width) +
         "): have " + std::to_string(*at.first) + ", want " + std::to_string(*at.second);
}

struct layout_case {
  const char* name;
  const char* file;
  geometry g;
};

TEST(PlanarDecode, EveryLayoutShowsTheSameColourIndices) {
  QELTO_SKIP_WITHOUT_CORPUS();
  const layout_case cases[] = {
      {"40 x 40 in a 320 x 200 display", "giflib-treescap.gif", {319, 199, 0, 0, 319, 199, 0, 0}},
      {"interlaced, shifted to odd columns", "giflib-treescap-interlaced.gif",
       {319, 199, 0, 0, 319, 199, 13, 7}},
      {"clip window with both ends inside bytes", "pygif-4095-codes.gif",
       {319, 199, 3, 2, 29, 150, 1, 0}},
      {"807 wide cut to 640: 80 whole bytes a row", "pil-test.colors.gif",
       {639, 99, 0, 0, 639, 99, 0, -40}},
      {"807 wide rows on a 1,536 wide display: more than 80 whole bytes", "pil-test.colors.gif",
       {1535, 39, 0, 0, 1535, 39, 5, -300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = kCorpus / c.file;
    const int width = c.g.max_x + 1;
    const decoded linear = decode_into(file, kLinear256, c.g, kColourDac);
    ASSERT_EQ(linear.result, 0) << "last error " << linear.last_error;
    ASSERT_EQ(linear.colour_count, 16);
    // A picture with at least two colours, so a layout that drew nothing fails.
    const auto distinct =
        std::count_if(linear.indices.begin(), linear.indices.end(),
                      [&](std::uint8_t v) { return v != linear.indices.front(); });
    ASSERT_GT(distinct, 0);

    for (const std::uint16_t layout : {kPlanar16, kUnchained256}) {
      SCOPED_TRACE(layout == kPlanar16 ? "planar-16" : "unchained-256");
      const decoded planar = decode_into(file, layout, c.g, kColourDac);
      ASSERT_EQ(planar.result, 0) << "last error " << planar.last_error;
      EXPECT_EQ(first_difference(planar.indices, linear.indices, width), "");
      EXPECT_EQ(planar.screen->palette, linear.screen->palette);
      // The planar writers leave the registers in their documented state.
      if (layout == kPlanar16) {
        EXPECT_EQ(planar.screen->planes.map_mask, 0x0F);
        EXPECT_EQ(planar.screen->planes.bit_mask, 0xFF);
      }
    }
  }
}

// A made-up picture, checked against its own pixels rather than against
// another layout: interlaced, 700 wide (more than 80 whole bytes a row in
// planar-16), shifted to start inside a byte and cut by the display's bottom.
TEST(PlanarDecode, MadeUpPictureComesBackPixelForPixel) {
  constexpr int kWidth = 700, kHeight = 45;
  std::vector<std::uint8_t> pixels(kWidth * kHeight);
  std::mt19937 random(7);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random() % 16);
  test::temp_dir dir;
  test::write_file(dir / "made-up.gif",
                   test::simple_gif(kWidth, kHeight, pixels, 4, 0, 0, /*interlaced=*/true));

  const geometry g{1023, 39, 0, 0, 1023, 39, 3, -2};
  for (const std::uint16_t layout : {kPlanar16, kLinear256, kUnchained256}) {
    SCOPED_TRACE("display layout " + std::to_string(layout));
    const decoded out = decode_into(dir / "made-up.gif", layout, g, kColourDac);
    ASSERT_EQ(out.result, 0) << "last error " << out.last_error;
    std::vector<std::uint8_t> want((g.max_x + 1) * (g.max_y + 1), 0);
    for (int y = 0; y <= g.max_y; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        want[y * (g.max_x + 1) + x + g.shift_x] = pixels[(y - g.shift_y) * kWidth + x];
      }
    }
    EXPECT_EQ(first_difference(out.indices, want, g.max_x + 1), "");
  }
}

// palette-method 0: the colour table goes to the EGA palette registers as
// rgbRGB values (bits 5..3 from bit 6 of red, green, blue; bits 2..0 from
// bit 7), and the VGA colour table is not touched.
TEST(PlanarDecode, EgaPaletteRegistersWithPlanar16) {
  struct entry {
    std::uint8_t red, green, blue;
    std::uint8_t ega;
  };
  const entry table[16] = {
      {0, 0, 0, 0},         {128, 0, 0, 4},        {64, 0, 0, 32},      {0, 128, 0, 2},
      {0, 64, 0, 16},       {0, 0, 128, 1},        {0, 0, 64, 8},       {255, 128, 64, 46},
      {63, 63, 63, 0},      {192, 192, 192, 63},   {127, 191, 255, 43}, {255, 255, 255, 63},
      {0, 255, 0, 18},      {170, 85, 170, 21},    {85, 170, 85, 42},   {200, 100, 50, 52},
  };
  std::vector<std::uint8_t> rgb;
  for (const auto& e : table) rgb.insert(rgb.end(), {e.red, e.green, e.blue});
  std::vector<std::uint8_t> pixels(64 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 5 % 16);
  test::temp_dir dir;
  test::gif_fixture()
      .header()
      .screen(64, 4, 0x83)
      .colour_table(rgb)
      .image(0, 0, 64, 4)
      .pixels(4, pixels)
      .trailer()
      .write(dir / "ega.gif");

  const geometry g{319, 199, 0, 0, 319, 199, 10, 1};
  const decoded ega = decode_into(dir / "ega.gif", kPlanar16, g, kPaletteRegisters);
  ASSERT_EQ(ega.result, 0) << "last error " << ega.last_error;
  ASSERT_EQ(ega.colour_count, 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(ega.screen->ega_palette_registers[i], table[i].ega)
        << "entry " << i << " (" << int{table[i].red} << ", " << int{table[i].green} << ", "
        << int{table[i].blue} << ")";
  }
  EXPECT_EQ(ega.screen->palette, platform::default_palette());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(ega.indices[(y + 1) * 320 + x + 10], pixels[y * 64 + x])
          << "pixel " << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace qelto::gif
