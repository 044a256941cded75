// movingdat prepare: an ordinary image as a GIF that the converter takes
// without loss.
//
// The image is made into a picture of the fixed colours by the picture
// library's prepare chain (pictures/prepare.h); the GIF is GIF89a, 320 x 200
// at (0, 0), the fixed colours as its 16-entry colour table, written by the
// project's GIF writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "movingdat/options.h"
#include "pictures/prepare.h"

namespace qelto::movingdat {

// An image made into a picture of the fixed colours (movingdat/picture_input.h
// prepares an operand with the user's options and says its notes).
using pictures::prepared_picture;

// The GIF file's bytes for a prepared picture.
std::vector<std::uint8_t> prepared_gif(const pictures::screen_indices& indices);

// Prepares each of o.operands into its o.outputs (kept when they exist,
// unless o.force: then nothing is read), reports each on `out` and returns
// 0. One image: throws pictures::operation_error, and nothing is written.
// Several: an image that fails is told on standard error and the rest go
// on; then "movingdat: prepared 2 of 3 images; failed: b.png" and 1.
int run_prepare(const options& o, std::ostream& out);

}  // namespace qelto::movingdat
