// movingdat palette: the fixed colours written as a palette file for paint
// programs (the formats: pictures/palette_export.h).
#pragma once

#include <ostream>

#include "movingdat/options.h"

namespace qelto::movingdat {

// Writes the fixed colours to o.output_file (through write_output_files:
// refused when it exists unless o.force), reports it on `out` and returns 0.
// Throws operation_error.
int run_palette(const options& o, std::ostream& out);

}  // namespace qelto::movingdat
