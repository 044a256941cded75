// Whether a GIF file holds the whole of its first image's data. stb_image
// shows a GIF cut short inside its image data as if it were whole (the rest
// of the picture blank), so movingdat checks the blocks itself.
#pragma once

#include <cstdint>
#include <vector>

namespace qelto::movingdat {

// False when the file ends before the zero-length block that closes the first
// image's data (GIF89a section 22), or before the first image at all.
bool first_gif_image_complete(const std::vector<std::uint8_t>& bytes);

}  // namespace qelto::movingdat
