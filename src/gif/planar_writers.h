// Row writers for the planar display layouts: planar-16 (four bit planes) and
// unchained-256 (pixel x in plane x mod 4). They program the VGA plane model of
// the active display (platform/vga_planes.h) as the hardware would be
// programmed.
//
// Each writes `count` (>= 1) pixels taken in order from the work area at
// offset `source` (in the line buffer) to display row y from column x onward,
// at page-offset + y * row-bytes (read from the work area), modulo 65,536.
// The caller has already cut the segment to the clip window.
#pragma once

#include <cstdint>

namespace qelto::gif {

void write_row_planar16(std::uint8_t* work, std::int16_t y, std::int16_t x, std::uint16_t source,
                        std::uint16_t count);
void write_row_unchained256(std::uint8_t* work, std::int16_t y, std::int16_t x,
                            std::uint16_t source, std::uint16_t count);

}  // namespace qelto::gif
