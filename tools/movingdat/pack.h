// movingdat pack: three images, prepared as movingdat prepare does, stored as
// the game's data file by the converter's own encoder (encode_picture on a
// display surface holding the prepared indices), 96,000 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "movingdat/command_line.h"
#include "pictures/dither.h"

namespace qelto::movingdat {

inline constexpr std::size_t kPackPictures = 3;

// The data file's bytes for three pictures, in order. The encoder appends to
// a file: it writes into a private temporary directory, removed again. Throws
// operation_error when that fails.
std::vector<std::uint8_t> packed_data_file(
    const std::array<screen_indices, kPackPictures>& pictures);

// Prepares o.operands (three images) and writes o.output_file (kept when it
// exists, unless o.force). Throws operation_error; nothing is written then.
void run_pack(const options& o, std::ostream& out);

}  // namespace qelto::movingdat
