// The row encoder: turns the display surface into one 32,000-byte picture
// record appended to the data file, and blanks the surface.
//
// Record layout: 200 rows top to bottom, each 4 plane rows of 40 bytes (plane j
// holds bit j of every colour index), byte c of a plane row covering pixels
// 8c..8c+7, leftmost in bit 7. Byte 32000 p + 160 r + 40 j + c of the file has
// bit 7 - k equal to bit j of pixel (8c + k, r) of picture p. Bits 4 to 7 of
// the colour indices are not stored.
#pragma once

#include <string_view>

#include "platform/data_channel.h"
#include "platform/display.h"

namespace qelto::encoder {

inline constexpr int kPlaneRowBytes = 40;
inline constexpr int kRowBytes = 160;
inline constexpr int kPictureRecordBytes = 32000;

// Opens `path` for appending on channel `file_number` (rounded, halves to
// even), appends the surface's record, sets every pixel to 0 and closes the
// channel. The display must be in the graphics state (else error 5, raised
// after the open). Channel failures raise platform_error
// (platform/data_channel.h); rows blanked before a failure stay blank.
void encode_picture(platform::display& screen, platform::channel_table& channels,
                    std::string_view path, float file_number);

}  // namespace qelto::encoder
