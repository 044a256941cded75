// One picture's decode_gif call as the converter makes it: the converter and
// movingdat check decode a GIF the same way, so that check judges what the
// game will get.
#pragma once

#include <cstdint>
#include <string>

#include "gif/decoder.h"
#include "platform/display.h"

namespace qelto::common {

// The decoder settings: the values decode_gif gets for every picture, which
// are the decoder's defaults (gif::decode_parameters): the linear 256-colour
// layout of the whole 320 x 200 surface, no shift, the GIF's colours loaded
// into the colour DAC, no copy of the colour table.
inline constexpr gif::decode_parameters decoder_settings{};
static_assert(decoder_settings.row_bytes == platform::kSurfaceWidth &&
              decoder_settings.display_max_x == platform::kSurfaceWidth - 1 &&
              decoder_settings.display_max_y == platform::kSurfaceHeight - 1 &&
              decoder_settings.clip_x2 == platform::kSurfaceWidth - 1 &&
              decoder_settings.clip_y2 == platform::kSurfaceHeight - 1);

// The decoder settings, and the path with a NUL at its end (the decoder reads
// it up to the first NUL). `work_area` holds gif::kWorkAreaBytes. Returns
// decode_gif's result; gif::query_last_error() tells why a -1 failed.
std::int16_t decode_picture(void* work_area, const std::string& gif_path);

}  // namespace qelto::common
