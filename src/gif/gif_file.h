// The GIF file and its 8,192-byte buffer in the work area: opening, reading,
// topping up and closing, and the error codes of failed file calls.
//
// Buffer fields (work area): read_position is the work-area offset of the next
// unread byte, buffered_count the bytes from there that the file delivered and
// nobody has taken yet; so the buffer holds valid bytes up to read_position +
// buffered_count. end_of_file turns 0xFF once a read delivered no bytes.
//
// A failing file call leaves its code in last_error (module state): a device
// error code (2 not ready, 11 read fault) or 100 + the DOS-equivalent error
// code of the failure (102 file not found, 103 path not found, 104 too many
// open files, 105 access denied, 106 invalid handle, 131 anything else).
// Interrupted calls are retried; nothing ever asks the user.
#pragma once

#include <cstdint>

namespace qelto::gif {

// The last_error code for a failed file call that reported errno_value.
// `path` is consulted for ENOENT only, to tell a missing file (102) from a
// missing directory on the path (103); it may be nullptr.
std::int16_t file_error_code(int errno_value, const char* path);

// Opens the file read-only and stores its handle. False on failure.
bool open_gif(std::uint8_t* work, const char* path);

// Moves the unread bytes to the start of the buffer and reads from the file
// until at least `wanted` bytes are buffered (1..8,192), the buffer is full
// or the file ends. False when a read failed.
bool top_up_buffer(std::uint8_t* work, std::uint16_t wanted);

// The next byte of the file, topping the buffer up when it is empty. False at
// the end of the file (last_error -1, end-of-data) or when a read failed.
bool read_byte(std::uint8_t* work, std::uint8_t& byte);

// Two read_byte, the first the low byte.
bool read_word(std::uint8_t* work, std::uint16_t& word);

// The next `count` bytes of the file, to `to`. False when the file ends
// first (last_error -1) or a read fails.
bool read_bytes(std::uint8_t* work, std::uint8_t* to, std::uint16_t count);

// Skips `count` bytes of the file. False when the file ends first or a read fails.
bool skip_bytes(std::uint8_t* work, std::uint16_t count);

// Closes the file. A failure is recorded in last_error and reported as false.
bool close_gif(std::uint8_t* work);

}  // namespace qelto::gif
