// The images that prepare, pack, replace and view take: an operand names a
// file, or "-" the standard input, which is read whole (at most
// pictures::kMaxImageFileBytes, a larger input refused before it is all
// read) and then opened like a file's bytes ("standard input" in messages).
#pragma once

#include <string>

#include "movingdat/options.h"
#include "pictures/image_input.h"
#include "pictures/prepare.h"

namespace qelto::movingdat {

// An operand as messages name it: "standard input" for "-".
std::string operand_name(const std::string& operand);

// Throws pictures::operation_error as open_image does, and
//   "standard input: cannot read: <errno text>"
//   "standard input: larger than 256 MiB ..."
pictures::opened_image open_operand(const std::string& operand);

// The operand's image prepared with o.picture. What the fitting cut or
// assumed is said on standard error, one line each ("movingdat: NAME:
// cropped 25 % from the left and right (keep everything with --fit fit, or
// choose the part with --crop)"), unless o.quiet. Throws
// pictures::operation_error naming the image and the reason.
pictures::prepared_picture prepare_operand(const std::string& operand, const options& o);

}  // namespace qelto::movingdat
