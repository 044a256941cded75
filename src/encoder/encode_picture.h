// The row encoder: turns the display surface into one 32,000-byte picture
// record appended to the data file, and blanks the surface.
//
// Record layout: 200 rows top to bottom, each 4 plane rows of 40 bytes (plane j
// holds bit j of every colour index), byte c of a plane row covering pixels
// 8c..8c+7, leftmost in bit 7. Byte 32000 p + 160 r + 40 j + c of the file has
// bit 7 - k equal to bit j of pixel (8c + k, r) of picture p.
#pragma once

#include <string_view>

#include "platform/display.h"

namespace qelto::platform { class channel_table; }

namespace qelto::encoder {

inline constexpr int kPlaneRowBytes = 40;
inline constexpr int kRowBytes = 160;
inline constexpr int kPictureRecordBytes = 32000;

// Appends the surface to the file at `path` through channel `file_number`
// (rounded) and sets every pixel to 0. Channel failures raise platform_error.
void encode_picture(platform::display& screen, platform::channel_table& channels,
                    std::string_view path, float file_number);

}  // namespace qelto::encoder
