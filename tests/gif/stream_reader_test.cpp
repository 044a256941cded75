// Everything before the image data: header and version bytes, the screen
// descriptor and its colour count, the global colour table and its copy,
// extensions, the image descriptor's limits, and files cut short in them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_harness.h"

namespace qelto::test {
namespace {

// A 2 x 1 image of pixels 1, 2 with minimum code size 2.
const std::vector<lzw_code> kTwoPixels = {{4}, {1}, {2}, {5}};

// Header, screen with `packed`, the table its bits ask for (when bit 7 is
// set), then whatever `blocks` adds, then a 2 x 1 image at (left, 0).
std::vector<std::uint8_t> gif_with(std::string_view signature, std::uint8_t packed,
                                   void (*blocks)(gif_fixture&) = nullptr,
                                   std::uint16_t left = 0, std::uint16_t width = 2,
                                   std::uint8_t image_packed = 0) {
  gif_fixture gif;
  gif.header(signature).screen(2, 1, packed);
  if (packed & 0x80) gif.colour_table(2u << (packed & 7));
  if (blocks != nullptr) blocks(gif);
  gif.image(left, 0, width, 1, image_packed).image_data(2, kTwoPixels).trailer();
  return gif.bytes();
}

struct header_case {
  const char* what;
  std::vector<std::uint8_t> gif;
  gif::decode_parameters settings;
  std::int16_t result, last_error, colour_count;
};

gif::decode_parameters planar16() {
  gif::decode_parameters s;
  s.display_layout = gif::kPlanar16;
  s.row_bytes = 40;
  return s;
}

std::vector<header_case> header_cases() {
  return {
      {"GIF89a", gif_with("GIF89a", 0x81), {}, 0, 0, 4},
      {"GIF87a", gif_with("GIF87a", 0x81), {}, 0, 0, 4},
      {"any three version bytes", gif_with("GIF\x01\xFFz", 0x81), {}, 0, 0, 4},
      {"lower-case gif", gif_with("gif89a", 0x81), {}, -1, -3, kColourCountUnset},
      {"GIX", gif_with("GIX89a", 0x81), {}, -1, -3, kColourCountUnset},
      {"size bits 7: 256 colours", gif_with("GIF89a", 0x87), {}, 0, 0, 256},
      {"size bits 0: 2 colours", gif_with("GIF89a", 0x80), {}, 0, 0, 2},
      {"other screen bits are ignored", gif_with("GIF89a", 0xF9), {}, 0, 0, 4},
      {"256 colours on planar-16", gif_with("GIF89a", 0x87), planar16(), -1, -4,
       kColourCountUnset},
      {"256 colours on planar-16 without a table", gif_with("GIF89a", 0x07), planar16(), -1, -4,
       kColourCountUnset},
      {"16 colours on planar-16", gif_with("GIF89a", 0x83), planar16(), 0, 0, 16},
      {"no global table: the count is negated", gif_with("GIF89a", 0x01), {}, 0, 0, -4},
      {"no global table, 256", gif_with("GIF89a", 0x07), {}, 0, 0, -256},
      {"no global table, 2", gif_with("GIF89a", 0x00), {}, 0, 0, -2},
      {"trailer first", [] {
         gif_fixture g;
         g.header().screen(2, 1, 0x81).colour_table(4).trailer();
         return g.bytes();
       }(), {}, -1, -5, 4},
      {"a stray byte before the image", gif_with("GIF89a", 0x81, [](gif_fixture& g) { g.byte(0); }),
       {}, -1, -5, 4},
      {"a local colour table", gif_with("GIF89a", 0x81, nullptr, 0, 2, 0x80), {}, -1, -5, 4},
      {"right edge at x = 1,535", gif_with("GIF89a", 0x81, nullptr, 1000, 536), {}, 0, 0, 4},
      {"right edge at x = 1,536", gif_with("GIF89a", 0x81, nullptr, 1000, 537), {}, -1, -5, 4},
      {"left 65,535, width 2: no wrap-around", gif_with("GIF89a", 0x81, nullptr, 65535, 2), {}, -1,
       -5, 4},
      {"extensions of every kind are skipped",
       gif_with("GIF89a", 0x81,
                [](gif_fixture& g) {
                  g.extension(0xF9, {{0x01, 0x00, 0x00, 0x01}})  // graphic control, transparency
                      .extension(0xFE, {{'h', 'i'}, {'!'}})         // comment
                      .extension(0xFF, {{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'},
                                        {1, 0, 0}})  // application
                      .extension(0x01, {std::vector<std::uint8_t>(12, 0), {'t'}})  // plain text
                      .extension(0x99, {});  // unknown label, no sub-blocks
                }),
       {}, 0, 0, 4},
  };
}

TEST(StreamReader, HeaderScreenAndBlocks) {
  for (const auto& c : header_cases()) {
    SCOPED_TRACE(c.what);
    decoder_harness harness;
    const auto out = harness.decode_bytes(c.gif, c.settings);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.last_error, c.last_error);
    EXPECT_EQ(out.colour_count, c.colour_count);
  }
}

TEST(StreamReader, ImageAfterExtensionsIsDrawn) {
  decoder_harness harness;
  const auto out = harness.decode_bytes(gif_with("GIF89a", 0x81, [](gif_fixture& g) {
    g.extension(0xF9, {{0x01, 0x00, 0x00, 0x01}});
  }));
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(harness.pixel(0, 0), 1);
  EXPECT_EQ(harness.pixel(1, 0), 2);
}

// An extension of about 10,000 bytes in sub-blocks of every size runs across
// the end of the first 8,192 bytes of the file.
TEST(StreamReader, ExtensionAcrossTheBufferBoundaryIsSkipped) {
  for (const std::size_t block : {255u, 254u, 1u, 97u}) {
    SCOPED_TRACE("sub-blocks of " + std::to_string(block));
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::size_t total = 0; total < 10000; total += block + 1) {
      blocks.emplace_back(block, static_cast<std::uint8_t>(0x2C));  // image separators as data
    }
    gif_fixture g;
    g.header().screen(2, 1, 0x81).colour_table(4).extension(0xFE, blocks);
    g.image(0, 0, 2, 1).image_data(2, kTwoPixels).trailer();
    decoder_harness harness;
    const auto out = harness.decode_bytes(g.bytes());
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.last_error, 0);
    EXPECT_EQ(harness.pixel(0, 0), 1);
    EXPECT_EQ(harness.pixel(1, 0), 2);
  }
}

TEST(StreamReader, ColourCopyReceivesExactlyTheTableAsRead) {
  for (const unsigned bits : {0u, 3u, 7u}) {
    const unsigned colours = 2u << bits;
    SCOPED_TRACE(std::to_string(colours) + " colours");
    std::vector<std::uint8_t> copy(800, 0xEE);
    gif::decode_parameters settings;
    settings.colour_copy = copy.data();
    decoder_harness harness;
    const auto out =
        harness.decode_bytes(gif_with("GIF89a", static_cast<std::uint8_t>(0x80 | bits)), settings);
    ASSERT_EQ(out.result, 0);
    const auto table = test_colour_table(colours);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), copy.begin())) << "8-bit components as read";
    EXPECT_TRUE(std::all_of(copy.begin() + table.size(), copy.end(),
                            [](std::uint8_t b) { return b == 0xEE; }))
        << "bytes beyond colour_count * 3 stay";
  }
}

TEST(StreamReader, NoGlobalTableLeavesPaletteAndCopyAlone) {
  std::vector<std::uint8_t> copy(768, 0xEE);
  gif::decode_parameters settings;
  settings.colour_copy = copy.data();
  decoder_harness harness;
  const auto before = harness.screen().palette;
  const auto out = harness.decode_bytes(gif_with("GIF89a", 0x02), settings);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.colour_count, -8);
  EXPECT_EQ(harness.screen().palette, before);
  EXPECT_TRUE(std::all_of(copy.begin(), copy.end(), [](std::uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(harness.pixel(0, 0), 1) << "decoded with the colours the display has";
}

// Files that end inside the header, the screen descriptor, the colour table,
// an extension or the image descriptor: the end of data, never stale bytes.
TEST(StreamReader, FileEndingBeforeTheImageDataFailsWithEndOfData) {
  gif_fixture g;
  g.header().screen(2, 1, 0x81).colour_table(4).extension(0xFE, {{'a', 'b', 'c'}});
  g.image(0, 0, 2, 1);
  const auto& whole = g.bytes();  // ends right behind the image descriptor
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE("first " + std::to_string(length) + " bytes");
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    decoder_harness harness;
    const auto before = harness.screen().palette;
    const auto out = harness.decode_bytes(cut);
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(out.last_error, gif::kEndOfData);
    if (length < whole.size()) {
      EXPECT_EQ(harness.screen().palette, before) << "palette not loaded";
    }
  }
}

// A stale buffer must not pass for file bytes: a file whose first 8,192
// bytes are a long extension and then ends, read into a work area that held
// a whole GIF before.
TEST(StreamReader, StaleBufferBytesAreNeverParsed) {
  decoder_harness harness;
  ASSERT_EQ(harness.decode_bytes(gif_with("GIF89a", 0x81)).result, 0);
  gif_fixture g;
  g.header().screen(2, 1, 0x81).colour_table(4);
  std::vector<std::vector<std::uint8_t>> blocks(60, std::vector<std::uint8_t>(200, 0x21));
  ASSERT_GT(g.bytes().size() + 60 * 201, 8192u);
  g.extension(0xFE, blocks);
  auto bytes = g.bytes();
  bytes.resize(8192);  // cut inside the extension, at the buffer's end
  const auto out = harness.decode_bytes(bytes);
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(out.last_error, gif::kEndOfData);
}

}  // namespace
}  // namespace qelto::test
