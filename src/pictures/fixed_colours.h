// The converter's sixteen fixed colours, as the pictures movingdat writes and
// reads carry them.
#pragma once

#include <array>
#include <vector>

#include "gif/gif_writer.h"
#include "platform/display.h"

namespace qelto::pictures {

// The sixteen fixed colours with 8-bit components, round(v * 255 / 63).
std::vector<gif::rgb8> fixed_colours();

// The fixed colours as the display holds them (6-bit components), all 256
// entries, 16..255 black.
std::array<platform::rgb6, platform::kPaletteEntries> fixed_palette();

}  // namespace qelto::pictures
