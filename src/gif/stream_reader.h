// Everything in a GIF file before the first image's data: the header, the
// logical screen descriptor, the global colour table, any extensions and the
// first image descriptor (GIF89a sections 17 to 20).
#pragma once

#include <cstdint>

#include "gif/decoder_codes.h"
#include "gif/work_area.h"

namespace qelto::gif {

// Parses from the buffered file into the work area (colour_count,
// no_global_table, colour table, line_start, image_top, line_end,
// image_bottom, interlaced, interlace_pass, row_step). Writes the table size
// to *colour_count_ref (negated without a global table; skipped when
// colour_count_ref is nullptr) and the table as read to colour_copy (when not
// nullptr). Stops right behind the image descriptor. Fails with end_of_data
// (the file ended), not_gif, too_many_colours, bad_block or a file error.
status read_gif_header(work_area& work, std::uint8_t* colour_copy,
                       std::int16_t* colour_count_ref);

}  // namespace qelto::gif
