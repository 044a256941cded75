/*
 * Checks the palette in three stages: the digits' values, the packed entries, and the colours that
 * reach a display's palette. The expected colours are written out by hand, so an error in the
 * digit table or in the packing shows as a mismatch.
 */
#include "common/palette_table.h"

#include <gtest/gtest.h>

#include <memory>

namespace qelto::common {
namespace {

TEST(PaletteTable, DigitValuesAreTheTablesHexDigits) {
  const auto values = digit_values();
  const std::string_view hex = "0123456789ABCDEF";
  for (std::size_t d = 0; d < kPaletteDigits; ++d) {
    // A character outside 0-9 and A-F, lower case included, makes find() return npos, which the
    // cast turns into -1.
    EXPECT_EQ(values[d], static_cast<std::int16_t>(hex.find(kPaletteDigitTable[d]))) << "digit " << d;
  }
  // The loop takes its expectations from the digit table itself; this pins one value
  // independently.
  EXPECT_EQ(values[4], 15);   // "F"
}

TEST(PaletteTable, EntriesOfTheSixteenColours) {
  // Index: red, green, blue on the 0..63 scale, and the packed entry.
  const struct {
    int red, green, blue;
    std::int32_t entry;
  } want[kFixedColours] = {
      {0, 0, 0, 0x000000},    {60, 60, 60, 0x3C3C3C}, {56, 56, 0, 0x003838},  {0, 32, 20, 0x142000},
      {0, 44, 24, 0x182C00},  {44, 44, 44, 0x2C2C2C}, {56, 4, 4, 0x040438},   {36, 36, 36, 0x242424},
      {28, 36, 56, 0x38241C}, {20, 20, 52, 0x341414}, {32, 16, 0, 0x001020},  {44, 0, 0, 0x00002C},
      {60, 36, 16, 0x10243C}, {24, 24, 24, 0x181818}, {28, 28, 28, 0x1C1C1C}, {32, 32, 32, 0x202020},
  };
  const auto entries = palette_entries();
  for (int c = 0; c < kFixedColours; ++c) {
    EXPECT_EQ(entries[c], want[c].entry) << "colour " << c;
    // Red is in the lowest byte: colour 12 is 60 + 256 * 36 + 65536 * 16 = 0x10243C.
    EXPECT_EQ(entries[c], want[c].red + 256 * want[c].green + 65536 * want[c].blue) << "colour " << c;
  }
  for (int c = kFixedColours; c < platform::kPaletteEntries; ++c) EXPECT_EQ(entries[c], 0) << "colour " << c;
}

TEST(PaletteTable, LoadPaletteSetsSixteenColoursAndBlackAbove) {
  auto screen = std::make_unique<platform::display>();
  platform::enter_graphics_mode(*screen);
  load_palette(*screen);
  EXPECT_EQ(screen->palette[0], (platform::rgb6{0, 0, 0}));
  EXPECT_EQ(screen->palette[1], (platform::rgb6{60, 60, 60}));  // F gives 60, not 63
  // Three unequal components, so swapped red and blue would show: 0x38241C must unpack to 28, 36,
  // 56.
  EXPECT_EQ(screen->palette[8], (platform::rgb6{28, 36, 56}));
  EXPECT_EQ(screen->palette[12], (platform::rgb6{60, 36, 16}));
  for (int c = kFixedColours; c < platform::kPaletteEntries; ++c) {
    EXPECT_EQ(screen->palette[c], (platform::rgb6{0, 0, 0})) << "colour " << c;
  }
}

}  // namespace
}  // namespace qelto::common
