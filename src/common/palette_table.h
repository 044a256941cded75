// The fixed sixteen colours of the display: one text of 64 hexadecimal digits,
// four per colour index 0..15 (red, green, blue, and a fourth digit that is
// not used). Each component is four times its digit, 0..60 on the palette's
// 0..63 scale; indices 16..255 are black.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/display.h"

namespace qelto::common {

inline constexpr std::string_view kPaletteDigitTable =
    "0000FFFFEE0E08520B6ABBB7E114999779E955D18406B004F94C666877788887";
inline constexpr std::size_t kPaletteDigits = 64;
inline constexpr int kFixedColours = 16;
static_assert(kPaletteDigitTable.size() == kPaletteDigits);

// The value of each digit of kPaletteDigitTable, 0..15, in table order.
std::array<std::int16_t, kPaletteDigits> digit_values();

// The 256 palette values (0x00BBGGRR) computed from the digit table:
// entry c = 4 * (red + 256 * green + 65536 * blue) for c < 16, 0 above.
std::array<std::int32_t, platform::kPaletteEntries> palette_entries();

// What the game shows for each colour index the surface can hold: the fixed
// colour of the index's low four bits, the only ones the data file keeps.
std::array<platform::rgb6, platform::kPaletteEntries> game_colours();

// Loads palette_entries() into the display with set_palette.
void load_palette(platform::display& screen);

}  // namespace qelto::common
