// movingdat view: the pictures of a data file on the terminal.
//
// Needs a terminal on standard input and output. The terminal goes to its
// alternate screen and shows picture 1 through the fixed palette with the
// display's half-block renderer (platform/surface_renderer.h) in every row but
// the last, which holds the status line "picture N of M, offset O  (any key:
// next, q: quit)", on the last picture "... (any key: end)". Any key shows the
// next picture; after the last one, or on q, Escape or Ctrl+C, the terminal is
// given back as it was. A resize redraws the picture and the status line.
#pragma once

#include "movingdat/options.h"

namespace qelto::movingdat {

// Throws pictures::operation_error (no terminal, bad data file).
void run_view(const options& o);

}  // namespace qelto::movingdat
