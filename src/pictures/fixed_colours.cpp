/*
 * Unpacks the shared palette table into the display's 6-bit colours and derives the 8-bit list
 * from those, so the two forms cannot disagree.
 */
#include "pictures/fixed_colours.h"

#include "common/palette_table.h"
#include "platform/surface_renderer.h"

namespace qelto::pictures {

std::array<platform::rgb6, platform::kPaletteEntries> fixed_palette() {
  const auto entries = common::palette_entries();
  std::array<platform::rgb6, platform::kPaletteEntries> palette{};
  // Red is the low byte: 0x000A141E gives red 30, green 20, blue 10.
  for (int i = 0; i < platform::kPaletteEntries; ++i) {
    // 0x00BBGGRR
    palette[i] = {static_cast<std::uint8_t>(entries[i] & 0xFF),
                  static_cast<std::uint8_t>((entries[i] >> 8) & 0xFF),
                  static_cast<std::uint8_t>((entries[i] >> 16) & 0xFF)};
  }
  return palette;
}

std::vector<gif::rgb8> fixed_colours() {
  const auto palette = fixed_palette();
  std::vector<gif::rgb8> colours;
  // Taken in palette order, so a position in the list is also the colour's index.
  for (int i = 0; i < common::kFixedColours; ++i) {
    const platform::rgb8 c = platform::to_rgb8(palette[i]);
    colours.push_back({c.red, c.green, c.blue});
  }
  return colours;
}

}  // namespace qelto::pictures
