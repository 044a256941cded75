// Row writers for the planar display layouts: planar-16 (four bit planes) and
// unchained-256 (pixel x in plane x mod 4). They program the VGA plane model of
// the display (platform/vga_planes.h) as the hardware would be
// programmed.
//
// Each writes `count` (>= 1) pixels taken in order from the work area at
// offset `source` (in the line buffer) to display row y from column x onward,
// at page-offset + y * row-bytes (read from the work area), modulo 65,536, in
// the plane model of the context's display.
// The caller has already cut the segment to the clip window, so source + count
// stays inside the line buffer.
//
// planar-16: the partial first and last bytes go through the latches and the
// bit mask, so the other pixels of those bytes keep their colours; whole bytes
// are staged in the work area's plane staging (80 bytes a plane) and copied one
// plane at a time. A segment of more than 80 whole bytes is drawn in pieces of
// at most 80, with the same result as one piece; nothing outside the staging
// and pending-count is written in the work area. Bits 4..7 of a colour index
// are dropped. Leaves the map mask at 0Fh and the bit mask at FFh.
//
// unchained-256: pixel x goes to byte x / 4 of plane x mod 4. Leaves the map
// mask on the plane written last.
#pragma once

#include <cstdint>

#include "gif/decode_context.h"

namespace qelto::gif {

void write_row_planar16(const decode_context& ctx, std::int16_t y, std::int16_t x,
                        std::uint16_t source, std::uint16_t count);
void write_row_unchained256(const decode_context& ctx, std::int16_t y, std::int16_t x,
                            std::uint16_t source, std::uint16_t count);

}  // namespace qelto::gif
