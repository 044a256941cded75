// movingdat palette: the fixed colours written as a palette file for paint
// programs (the formats: pictures/palette_export.h).
#pragma once

#include <ostream>

#include "movingdat/command_line.h"

namespace qelto::movingdat {

// Writes the fixed colours to o.output_file (through write_output_files:
// refused when it exists unless o.force) and reports it on `out`. Throws
// operation_error.
void run_palette(const options& o, std::ostream& out);

}  // namespace qelto::movingdat
