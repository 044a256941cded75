// Where decoded rows go: clipping and placing each completed row of the line
// buffer on the display, the row order (sequential or the four interlace
// passes of GIF89a appendix E), and loading the GIF's colours.
#pragma once

#include <cstdint>

#include "gif/decode_context.h"

namespace qelto::gif {

// The line buffer holds a complete row (logical row current_row): draws its
// visible part, sets line_position back to line_start and moves current_row
// on. False means stop: a sequential image has reached the bottom of the clip
// window and the rest of it would not be shown.
bool row_complete(const decode_context& ctx);

// Copies `count` pixels from the work area at offset `source` to display row
// y from column x onward, one byte per pixel at page_offset + y * row_bytes +
// x, modulo 65,536 (byte by byte where the row crosses the end of the memory).
void write_row_linear256(const decode_context& ctx, std::int16_t y, std::int16_t x,
                         std::uint16_t source, std::uint16_t count);

// Loads the global colour table into the display's palette unless keep_palette
// is set or there is no table: the colour DAC takes the components shifted to
// 6 bits (in place in the work area); the EGA palette registers take the two
// high bits of each component.
void load_palette(const decode_context& ctx);

}  // namespace qelto::gif
