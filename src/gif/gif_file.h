// The GIF file and its 8,192-byte buffer in the work area: opening, reading,
// topping up and closing, and the error codes of failed file calls.
//
// Buffer fields (work area): read_position is the work-area offset of the next
// unread byte, buffered_count the bytes from there that the file delivered and
// nobody has taken yet; so the buffer holds valid bytes up to read_position +
// buffered_count. end_of_file turns 0xFF once a read delivered no bytes.
//
// A failing file call returns its code as the status: a device error code or
// 100 + the DOS-equivalent error code of the failure (gif/decoder_codes.h).
// Interrupted calls are retried; nothing ever asks the user.
#pragma once

#include <cstdint>

#include "gif/decoder_codes.h"
#include "gif/work_area.h"

namespace qelto::gif {

// The status of a file call that failed with errno_value: a device failure
// gives its device error code, as a critical-error handler would have
// recorded it; anything else 100 + the DOS-equivalent code (which errno gives
// which code: gif/decoder_codes.h). `path` is consulted for ENOENT only, to
// tell a missing file from a missing directory on the path; it may be nullptr.
status file_error(int errno_value, const char* path);

// Opens the file read-only and stores its handle.
status open_gif(work_area& work, const char* path);

// Moves the unread bytes to the start of the buffer and reads from the file
// until at least `wanted` bytes are buffered (1..8,192), the buffer is full
// or the file ends. Fails only when a read failed.
status top_up_buffer(work_area& work, std::uint16_t wanted);

// The next byte of the file, topping the buffer up when it is empty.
// end_of_data at the end of the file, or the error of a failed read.
status read_byte(work_area& work, std::uint8_t& byte);

// Two read_byte, the first the low byte.
status read_word(work_area& work, std::uint16_t& word);

// The next `count` bytes of the file, to `to`; end_of_data when the file
// ends first.
status read_bytes(work_area& work, std::uint8_t* to, std::uint16_t count);

// Skips `count` bytes of the file; end_of_data when the file ends first.
status skip_bytes(work_area& work, std::uint16_t count);

// Closes the file.
status close_gif(work_area& work);

}  // namespace qelto::gif
