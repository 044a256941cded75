// movingdat unpack: every picture of a data file as a GIF.
#pragma once

#include <ostream>

#include "movingdat/options.h"

namespace qelto::movingdat {

// Writes picture-N.gif (N = 1 .. the file's pictures) into o.output_dir,
// creating the directory when missing: 320 x 200, GIF89a, the sixteen fixed
// colours, the indices rebuilt from the planes. The GIFs are written all or
// nothing through write_output_files (movingdat/output_file.h): unless
// o.force, no file is written when any of them exists already; a symlink at a
// target is replaced, not followed; a failure leaves the old GIFs as they
// were. Reports each written file on `out` and returns 0. Throws
// operation_error.
int run_unpack(const options& o, std::ostream& out);

// "picture-1.gif" for picture 0.
std::string picture_file_name(std::size_t picture);

}  // namespace qelto::movingdat
