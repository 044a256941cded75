#include "common/palette_table.h"

namespace qelto::common {

namespace {

// A digit of the table read as a hexadecimal number. The table is a constant
// of upper-case digits; anything else would be a fault of the table itself.
constexpr std::int16_t hex_digit_value(char digit) {
  if (digit >= '0' && digit <= '9') return static_cast<std::int16_t>(digit - '0');
  if (digit >= 'A' && digit <= 'F') return static_cast<std::int16_t>(digit - 'A' + 10);
  return -1;
}

constexpr bool table_is_hexadecimal() {
  for (char digit : kPaletteDigitTable) {
    if (hex_digit_value(digit) < 0) return false;
  }
  return true;
}
static_assert(table_is_hexadecimal());

}  // namespace

std::array<std::int16_t, kPaletteDigits> digit_values() {
  std::array<std::int16_t, kPaletteDigits> values{};
  for (std::size_t d = 0; d < kPaletteDigits; ++d) values[d] = hex_digit_value(kPaletteDigitTable[d]);
  return values;
}

std::array<std::int32_t, platform::kPaletteEntries> palette_entries() {
  const auto digits = digit_values();
  std::array<std::int32_t, platform::kPaletteEntries> entries{};  // 16..255 stay 0 (black)
  for (int c = 0; c < kFixedColours; ++c) {
    // Red, green, blue; the group's fourth digit is not read.
    const std::int32_t packed = std::int32_t{digits[4 * c]} + std::int32_t{digits[4 * c + 1]} * 256 +
                                std::int32_t{digits[4 * c + 2]} * 65536;
    entries[c] = packed * 4;
  }
  return entries;
}

std::array<platform::rgb6, platform::kPaletteEntries> game_colours() {
  const auto entries = palette_entries();
  std::array<platform::rgb6, platform::kPaletteEntries> colours{};
  for (int i = 0; i < platform::kPaletteEntries; ++i) {
    const std::int32_t entry = entries[i % kFixedColours];
    colours[i] = {static_cast<std::uint8_t>(entry & 0xFF), static_cast<std::uint8_t>((entry >> 8) & 0xFF),
                  static_cast<std::uint8_t>((entry >> 16) & 0xFF)};
  }
  return colours;
}

void load_palette(platform::display& screen) {
  const auto entries = palette_entries();
  platform::set_palette(screen, entries);
}

}  // namespace qelto::common
