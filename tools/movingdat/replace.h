// movingdat replace: one picture of the game's data file made from an image,
// the other two kept.
//
//   movingdat replace MOVING.DAT N IMAGE [--fit F] [--crop C] [--aspect A] [--dither D]
//
// The data file must hold all three pictures (96,000 bytes); IMAGE is
// prepared as movingdat prepare does and packed as record N (1..3) as pack
// packs it (pack_record), so that the file is byte for byte what pack makes
// of the three pictures; the other two records are copied as they are.
// Written as pack writes (output_file.h): a temporary beside the data file,
// then renamed over it. A symlink is followed: the file it names is
// replaced, the link stays.
#pragma once

#include <ostream>

#include "movingdat/options.h"

namespace qelto::movingdat {

// Throws pictures::operation_error (the data file or the image cannot be
// read, the data file is not 96,000 bytes, the write fails); nothing is
// changed then.
int run_replace(const options& o, std::ostream& out);

}  // namespace qelto::movingdat
