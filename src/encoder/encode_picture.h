// The row encoder: turns the display surface into one 32,000-byte picture
// record appended to the data file, and blanks the surface.
// The record's layout is in encoder/record_layout.h.
#pragma once

#include <string_view>

#include "encoder/record_layout.h"
#include "platform/data_channel.h"
#include "platform/display.h"

namespace qelto::encoder {

// Opens `path` for appending on channel `file_number` (rounded, halves to
// even), appends the surface's record, sets every pixel to 0 and closes the
// channel. The display must be in the graphics state (else error 5, raised
// after the open). Channel failures raise platform_error
// (platform/data_channel.h); rows blanked before a failure stay blank.
void encode_picture(platform::display& screen, platform::channel_table& channels,
                    std::string_view path, float file_number);

}  // namespace qelto::encoder
