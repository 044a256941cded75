// Row placement: shift, clipping, sequential and interlaced row order, the
// linear-256 writer's addressing, and loading the colours into the palette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_harness.h"

namespace qelto::test {
namespace {

// width x height pixels, each row distinct: pixel (x, y) = 1 + (x + 3 y) mod 250.
std::vector<std::uint8_t> pattern(int width, int height) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    // Values run from 1 to 250 and are never 0, so 0 on the surface can only mean that nothing was
    // drawn there. At x 249, y 1 the sum 252 wraps to 2 and gives 3.
    for (int x = 0; x < width; ++x) pixels.push_back(static_cast<std::uint8_t>(1 + (x + 3 * y) % 250));
  }
  return pixels;
}

// Must keep the same formula as pattern(), because the comparisons take their wanted values from
// here.
std::uint8_t pattern_at(int x, int y) { return static_cast<std::uint8_t>(1 + (x + 3 * y) % 250); }

// Where the surface differs from "the image's pixel (x - dx, y - dy) inside
// the rectangle, 0 outside it": the first such point, or "" when none.
std::string first_difference(decoder_harness& harness, int dx, int dy, int left, int top,
                             int right, int bottom) {
  for (int y = 0; y < platform::kSurfaceHeight; ++y) {
    for (int x = 0; x < platform::kSurfaceWidth; ++x) {
      // All four edges are inclusive. A right edge of -1 makes this false everywhere, which
      // demands an empty surface.
      const bool inside = x >= left && x <= right && y >= top && y <= bottom;
      const int want = inside ? pattern_at(x - dx, y - dy) : 0;
      if (harness.pixel(x, y) != want) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + "): have " +
               std::to_string(harness.pixel(x, y)) + ", want " + std::to_string(want);
      }
    }
  }
  return "";
}

// One image, its settings and the outcome: dx is left + shift_x and dy is top + shift_y, so 10 + 5
// and 20 - 20 give (15, 0).
struct placement_case {
  const char* what;
  int width, height, left, top;
  gif::decode_parameters settings;
  // The image's pixel (0, 0) lands at display (dx, dy); what shows is the
  // rectangle (x1, y1)-(x2, y2).
  int dx, dy, x1, y1, x2, y2;
};

// The default window is the whole display, so callers that pass only shifts get no further
// clipping.
gif::decode_parameters with(std::int16_t shift_x, std::int16_t shift_y, std::int16_t cx1 = 0,
                     std::int16_t cy1 = 0, std::int16_t cx2 = 319, std::int16_t cy2 = 199) {
  gif::decode_parameters s;
  s.shift_x = shift_x;
  s.shift_y = shift_y;
  s.clip_x1 = cx1;
  s.clip_y1 = cy1;
  s.clip_x2 = cx2;
  s.clip_y2 = cy2;
  return s;
}

// Clipping on the left or top also moves the first visible source pixel: shift -30 shows image
// columns 30 to 39 at x 0 to 9, and shift_y -25 shows rows 25 to 39 at y 0 to 14.
const placement_case kPlacements[] = {
    {"100 x 50 at (10, 20), shift (5, -20): top left at (15, 0)", 100, 50, 10, 20, with(5, -20),
     15, 0, 15, 0, 114, 49},
    {"rows begin left of the window and end right of it", 60, 30, 0, 0, with(0, 0, 20, 10, 39, 19),
     0, 0, 20, 10, 39, 19},
    {"corners in reverse order give the same window", 60, 30, 0, 0, with(0, 0, 39, 19, 20, 10), 0,
     0, 20, 10, 39, 19},
    {"rows above the window are decoded and dropped", 40, 40, 0, 0, with(0, -25), 0, -25, 0, 0, 39,
     14},
    {"a shift off the left edge", 40, 10, 0, 0, with(-30, 0), -30, 0, 0, 0, 9, 9},
    {"a shift past the right edge", 40, 10, 0, 0, with(300, 3), 300, 3, 300, 3, 319, 12},
    {"window (-50, -50)-(10000, 10000) is the whole display", 320, 200, 0, 0,
     with(0, 0, -50, -50, 10000, 10000), 0, 0, 0, 0, 319, 199},
    {"an image wider than the display", 700, 5, 0, 0, with(-100, 0), -100, 0, 0, 0, 319, 4},
};

TEST(RowOutput, ShiftAndClip) {
  for (const auto& c : kPlacements) {
    SCOPED_TRACE(c.what);
    // Each case needs its own harness, since pixels left by an earlier case would count as
    // differences outside the rectangle.
    decoder_harness harness;
    const auto gif = simple_gif(static_cast<std::uint16_t>(c.width),
                                static_cast<std::uint16_t>(c.height), pattern(c.width, c.height),
                                8, static_cast<std::uint16_t>(c.left),
                                static_cast<std::uint16_t>(c.top));
    const auto out = harness.decode_bytes(gif, c.settings);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.last_error, 0);
    EXPECT_EQ(first_difference(harness, c.dx, c.dy, c.x1, c.y1, c.x2, c.y2), "");
  }
}

// Rows that lie wholly beside the window are not drawn, and decoding goes on
// to the rows below them.
TEST(RowOutput, RowsBesideTheWindowAreSkippedAndDecodingGoesOn) {
  decoder_harness harness;
  const auto gif = simple_gif(10, 20, pattern(10, 20), 8, 100, 0);
  // The image covers columns 100 to 109, wholly to the right of a window that ends at column 50.
  const auto out = harness.decode_bytes(gif, with(0, 0, 0, 0, 50, 199));
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(first_difference(harness, 0, 0, 0, 0, -1, -1), "");
  // The surface stays empty either way, so only the row counter can tell skipped rows from an
  // early stop.
  EXPECT_EQ(gif::work_area_in(harness.work()).current_row.get(), 20) << "all rows went by";
}

// A sequential image taller than the window stops at the window's bottom row
// without reading on: the bad code behind row 199 is never met.
TEST(RowOutput, SequentialImageStopsAtTheWindowBottom) {
  const auto pixels = pattern(320, 200);
  // The end code is left out so that the bad code directly follows row 199. With an end code in
  // between, decoding could finish there and the test would not show that the window's bottom row
  // stopped it.
  auto codes = lzw_encode(pixels, 8, {.end_code = false});
  codes.push_back({4095, 12});  // beyond the table: -2 if it were read
  gif_fixture g;
  g.header().screen(320, 300, 0x87).colour_table(256).image(0, 0, 320, 300).image_data(8, codes).trailer();
  decoder_harness harness;
  const auto out = harness.decode_bytes(g.bytes());
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.last_error, 0);
  EXPECT_EQ(first_difference(harness, 0, 0, 0, 0, 319, 199), "");
}

// The display rows that an interlaced image's rows go to, in file order.
std::vector<int> interlaced_rows(int top, int height, int rows_in_data) {
  // Each stored row is filled with its own index + 1.
  std::vector<std::uint8_t> pixels;
  // Rows are two pixels wide and hold index + 1, which keeps 0 free for undrawn rows. The index
  // must fit a byte, so at most 255 rows can be told apart.
  for (int i = 0; i < rows_in_data; ++i) pixels.insert(pixels.end(), 2, static_cast<std::uint8_t>(i + 1));
  gif_fixture g;
  g.header().screen(2, static_cast<std::uint16_t>(top + height), 0x87).colour_table(256);
  g.image(0, static_cast<std::uint16_t>(top), 2, static_cast<std::uint16_t>(height), 0x40);
  g.pixels(8, pixels).trailer();
  decoder_harness harness;
  EXPECT_EQ(harness.decode_bytes(g.bytes()).result, 0);
  // A stored row that never reaches the surface keeps -1, so it cannot be mistaken for display row
  // 0.
  std::vector<int> order(static_cast<std::size_t>(rows_in_data), -1);
  for (int y = 0; y < platform::kSurfaceHeight; ++y) {
    // One column is enough, because both pixels of a stored row have the same value.
    const int stored = harness.pixel(0, y);
    if (stored != 0) order[static_cast<std::size_t>(stored - 1)] = y;
  }
  return order;
}

TEST(RowOutput, InterlacedRowOrder) {
  EXPECT_EQ(interlaced_rows(0, 3, 3), (std::vector<int>{0, 2, 1})) << "pass 1 has no rows";
  EXPECT_EQ(interlaced_rows(0, 1, 1), (std::vector<int>{0}));
  // Relative to the top at 10, the passes take rows 0, 8, 16, then 4, 12, then 2 to 18 in steps of
  // 4, then the odd rows: 3 + 2 + 5 + 10 = 20.
  EXPECT_EQ(interlaced_rows(10, 20, 20),
            (std::vector<int>{10, 18, 26, 14, 22, 12, 16, 20, 24, 28, 11, 13, 15, 17, 19, 21, 23,
                              25, 27, 29}));
  // Six rows are stored for an image three rows high, so the data goes on after the image's own
  // rows are used up.
  EXPECT_EQ(interlaced_rows(0, 3, 6), (std::vector<int>{0, 2, 1, 3, 5, 7}))
      << "after the last pass rows go on by 2 below the image";
}

// An interlaced image is decoded to the end, also when it is taller than the
// window: the later passes fill the rows in between.
TEST(RowOutput, InterlacedImageTallerThanTheWindowIsDecodedToTheEnd) {
  // The first pass already runs past row 199 before the second returns to row 4. Stopping at the
  // window's bottom, as a sequential image does, would leave only every eighth row drawn.
  const auto gif = simple_gif(320, 400, pattern(320, 400), 8, 0, 0, /*interlaced=*/true);
  decoder_harness harness;
  const auto out = harness.decode_bytes(gif);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(first_difference(harness, 0, 0, 0, 0, 319, 199), "");
}

struct address_case {
  const char* what;
  std::uint16_t page_offset, row_bytes;
  std::int16_t shift_y;
  std::uint32_t first_byte;  // memory offset of the row's first pixel
};

// linear-256: pixel (x, y) at page_offset + y * row_bytes + x, modulo 65,536.
TEST(RowOutput, LinearAddressingWrapsAt64KiB) {
  const address_case cases[] = {
      {"page offset 1,000", 1000, 320, 0, 1000},
      {"row bytes 1,000, row 70: 70,000 wraps to 4,464", 0, 1000, 70, 4464},
      {"a row that crosses the end of memory goes on at 0", 65530, 320, 0, 65530},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gif::decode_parameters s;
    s.page_offset = c.page_offset;
    s.row_bytes = c.row_bytes;
    // The image has a single row, so the vertical shift alone decides which display row is
    // addressed.
    s.shift_y = c.shift_y;
    decoder_harness harness;
    const auto out = harness.decode_bytes(simple_gif(12, 1, pattern(12, 1)), s);
    ASSERT_EQ(out.result, 0);
    for (std::uint32_t x = 0; x < 12; ++x) {
      // The modulo is taken per pixel: with the row at 65,530, pixels 0 to 5 fill the end of
      // memory and pixel 6 is at offset 0.
      EXPECT_EQ(harness.screen().memory[(c.first_byte + x) % 65536], pattern_at(static_cast<int>(x), 0))
          << "pixel " << x;
    }
  }
}

// ---------------------------------------------------------------------------
// Palette

std::vector<std::uint8_t> gif_with_table(std::vector<std::uint8_t> rgb, std::uint8_t packed) {
  gif_fixture g;
  // The bytes in rgb must match the size bits in packed: 0x81 announces 2 << 1 = 4 colours, so 12
  // bytes. With minimum code size 2, code 4 clears, 1 is the only pixel and 5 ends the data.
  g.header().screen(1, 1, packed).colour_table(rgb).image(0, 0, 1, 1).image_data(
      2, {{4}, {1}, {5}});
  g.trailer();
  return g.bytes();
}

TEST(RowOutput, ColourDacTakesTheHighSixBits) {
  std::vector<std::uint8_t> rgb = {255, 128, 3, 0, 1, 2, 4, 8, 252, 253, 254, 255};
  decoder_harness harness;
  const auto before = harness.screen().palette;
  ASSERT_EQ(harness.decode_bytes(gif_with_table(rgb, 0x81)).result, 0);
  const auto& palette = harness.screen().palette;
  // Each component loses its two low bits: 255 becomes 63, 128 becomes 32 and 3 becomes 0.
  EXPECT_EQ(palette[0], (platform::rgb6{63, 32, 0}));
  EXPECT_EQ(palette[1], (platform::rgb6{0, 0, 0}));
  EXPECT_EQ(palette[2], (platform::rgb6{1, 2, 63}));
  EXPECT_EQ(palette[3], (platform::rgb6{63, 63, 63}));
  for (int i = 4; i < platform::kPaletteEntries; ++i) {
    ASSERT_EQ(palette[i], before[i]) << "entry " << i << " is beyond the table";
  }
  EXPECT_EQ(gif::work_area_in(harness.work()).colour_table[0], 63) << "the work area's table holds 6 bits";
}

TEST(RowOutput, TableSizeDecidesWhichEntriesChange) {
  for (const unsigned bits : {3u, 7u}) {
    const unsigned colours = 2u << bits;
    SCOPED_TRACE(std::to_string(colours) + " colours");
    decoder_harness harness;
    // The filler differs from the loaded value, 200 / 4 = 50, so each entry shows whether it was
    // written. With 256 colours no filler may remain.
    for (auto& entry : harness.screen().palette) entry = {9, 9, 9};
    const auto out = harness.decode_bytes(
        gif_with_table(std::vector<std::uint8_t>(3 * colours, 200), static_cast<std::uint8_t>(0x80 | bits)));
    ASSERT_EQ(out.result, 0);
    for (unsigned i = 0; i < platform::kPaletteEntries; ++i) {
      const auto want = i < colours ? platform::rgb6{50, 50, 50} : platform::rgb6{9, 9, 9};
      ASSERT_EQ(harness.screen().palette[i], want) << "entry " << i;
    }
  }
}

TEST(RowOutput, KeepPaletteLooksAtTheLowByteOnly) {
  const struct {
    // 256 is 0x0100, whose low byte is 0, so the palette is loaded; 0x1234 has low byte 0x34, so
    // it is kept.
    std::uint16_t keep;
    bool loaded;
  } cases[] = {{0, true}, {1, false}, {0xFF, false}, {256, true}, {0x1234, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("keep_palette " + std::to_string(c.keep));
    gif::decode_parameters s;
    s.keep_palette = c.keep;
    decoder_harness harness;
    const auto before = harness.screen().palette;
    ASSERT_EQ(harness.decode_bytes(gif_with_table(std::vector<std::uint8_t>(12, 255), 0x81), s).result, 0);
    // Entry 0 tells the two outcomes apart only while the harness's initial palette does not have
    // full white there.
    EXPECT_EQ(harness.screen().palette[0] == (platform::rgb6{63, 63, 63}), c.loaded);
    if (!c.loaded) {
      EXPECT_EQ(harness.screen().palette, before);
    }
  }
}

TEST(RowOutput, EgaPaletteRegistersTakeTheTwoHighBits) {
  gif::decode_parameters s;
  s.display_layout = gif::kPlanar16;
  s.row_bytes = 40;
  s.palette_method = gif::kPaletteRegisters;
  // Only the top two bits of a component count: the upper adds 4, 2 or 1 for red, green or blue,
  // the lower 32, 16 or 8. So 0x40 in red gives 32, 0xC0 in green gives 2 + 16, and 0x3F in blue
  // gives nothing.
  std::vector<std::uint8_t> rgb = {255, 128, 64, 0, 0, 0, 0x40, 0, 0, 0x80, 0xC0, 0x3F};
  decoder_harness harness;
  const auto before = harness.screen().palette;
  ASSERT_EQ(harness.decode_bytes(gif_with_table(rgb, 0x81), s).result, 0);
  const auto& registers = harness.screen().ega_palette_registers;
  EXPECT_EQ(registers[0], 46);  // 4 + 32 red, 2 green, 8 blue
  EXPECT_EQ(registers[1], 0);
  EXPECT_EQ(registers[2], 32);
  EXPECT_EQ(registers[3], 4 + 2 + 16);
  EXPECT_EQ(registers[4], 0) << "beyond the table";
  EXPECT_EQ(harness.screen().palette, before) << "the colour DAC is not touched";
}

}  // namespace
}  // namespace qelto::test
