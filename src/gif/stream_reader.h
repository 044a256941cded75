// Everything in a GIF file before the first image's data: the header, the
// logical screen descriptor, the global colour table, any extensions and the
// first image descriptor (GIF89a sections 17 to 20).
#pragma once

#include <cstdint>

namespace qelto::gif {

// Parses from the buffered file into the work area (colour_count,
// no_global_table, colour table, line_start, image_top, line_end,
// image_bottom, interlaced, interlace_pass, row_step). Writes the table size
// to *colour_count_ref (negated without a global table; skipped when
// colour_count_ref is nullptr) and the table as read to colour_copy (when not
// nullptr). Stops right behind the image descriptor. False on failure, with
// last_error -1 (the file ended), -3, -4, -5 or a file error.
bool read_gif_header(std::uint8_t* work, std::uint8_t* colour_copy,
                     std::int16_t* colour_count_ref);

}  // namespace qelto::gif
