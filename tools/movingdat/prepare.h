// movingdat prepare: an ordinary image as a GIF that the converter takes
// without loss.
//
// The image is read (image_input.h), brought to 320 x 200 (screen_fit.h) and
// mapped to the sixteen fixed colours (dither.h); the GIF is GIF89a, 320 x 200
// at (0, 0), the fixed colours as its 16-entry colour table, written by the
// project's GIF writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

#include "movingdat/options.h"
#include "pictures/dither.h"
#include "platform/display.h"

namespace qelto::movingdat {

struct prepared_picture {
  int source_width = 0;  // the image as read
  int source_height = 0;
  pictures::screen_indices indices{};  // 0..15, row by row

  // An image of exactly 320 x 200, taken as made for the screen.
  bool screen_sized() const {
    return source_width == platform::kSurfaceWidth && source_height == platform::kSurfaceHeight;
  }
};

// Throws pictures::operation_error naming the file and the reason.
prepared_picture prepare_picture(const std::filesystem::path& image, const picture_settings& s);

// The GIF file's bytes for a prepared picture.
std::vector<std::uint8_t> prepared_gif(const pictures::screen_indices& indices);

// Prepares o.operands[0] into o.output_file (kept when it exists, unless
// o.force), reports it on `out` and returns 0. Throws pictures::operation_error; nothing is
// written then.
int run_prepare(const options& o, std::ostream& out);

}  // namespace qelto::movingdat
