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
#include <vector>

#include "movingdat/options.h"
#include "pictures/prepare.h"

namespace qelto::movingdat {

// The image prepared (pictures/prepare.h), what the user should know said on
// stderr, a line each: "movingdat: NAME: cropped 15 % from the left and
// right". Throws pictures::operation_error naming the file and the reason.
pictures::prepared_picture prepare_and_tell(const std::filesystem::path& image,
                                            const pictures::picture_settings& s);

// The GIF file's bytes for a prepared picture.
std::vector<std::uint8_t> prepared_gif(const pictures::screen_indices& indices);

// Prepares o.operands[0] into o.output_file (kept when it exists, unless
// o.force), reports it on `out` and returns 0. Throws pictures::operation_error; nothing is
// written then.
int run_prepare(const options& o, std::ostream& out);

}  // namespace qelto::movingdat
