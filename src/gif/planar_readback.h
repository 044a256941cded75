// Reading a decoded picture back out of display memory as colour indices, in
// any of the decoder's display layouts, so that what a planar decode drew can
// be looked at (and compared with a linear one).
//
// Row y starts at page_offset + y * row_bytes (modulo 65,536) in display
// memory; for the planar layouts row_bytes counts bytes within one plane:
//   planar-16      pixel x: bit 7 - x mod 8 of byte x / 8 in planes 0..3,
//                  plane p giving bit p of the colour index (0..15)
//   linear-256     pixel x: byte x of the display's linear memory
//   unchained-256  pixel x: byte x / 4 of plane x mod 4
// Nothing is changed: the latches and registers of the plane model are not
// touched.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace qelto::gif {

// The colour index of display pixel (x, y), x and y 0..65,535.
// Throws std::invalid_argument for a display_layout above 2.
std::uint8_t read_back_pixel(const platform::display& screen, std::uint16_t display_layout,
                             std::uint16_t page_offset, std::uint16_t row_bytes, std::uint16_t x,
                             std::uint16_t y);

// width * height colour indices, row by row from (0, 0).
std::vector<std::uint8_t> read_back_picture(const platform::display& screen,
                                            std::uint16_t display_layout,
                                            std::uint16_t page_offset, std::uint16_t row_bytes,
                                            int width, int height);

}  // namespace qelto::gif
