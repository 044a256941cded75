// movingdat view: what the game will show, on the terminal.
//
// FILE is told by its first bytes: a GIF (its signature) is shown as the
// converter converts it (its decode, each pixel in the fixed colour of its
// index's low four bits, what lies outside 320 x 200 lost), with check's
// verdict as its caption; a data file (32,000, 64,000 or 96,000 bytes that
// begin no image) shows its pictures one after another; any other file is
// an image, shown as movingdat prepare makes it with o.picture.
//
// Needs a terminal on standard input and output. The terminal goes to its
// alternate screen and shows the picture through the fixed palette with the
// display's half-block renderer (platform/surface_renderer.h), in the 4:3
// shape of the game's monitor, in every row but the last, which holds the
// status line "picture N of M, offset O  (any key: next, q: quit)", on the
// last picture "... (any key: end)" (a long caption is cut before the keys).
// Any key shows the next picture; after the last one, or on q, Escape or
// Ctrl+C, the terminal is given back as it was. A resize redraws the picture
// and the status line.
#pragma once

#include "movingdat/options.h"

namespace qelto::movingdat {

// Throws pictures::operation_error (no terminal, a file that cannot be read
// or prepared, a bad data file).
void run_view(const options& o);

}  // namespace qelto::movingdat
