// movingdat pack: three images, prepared as movingdat prepare does, stored as
// the game's data file, 96,000 bytes, in the converter's record layout
// (encoder/record_layout.h: pack_row, record_offset), so that the file is
// byte for byte what the converter writes for the same pictures.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "movingdat/options.h"
#include "movingdat/data_file.h"
#include "pictures/dither.h"

namespace qelto::movingdat {

inline constexpr std::size_t kPackPictures = 3;

// One picture's record (indices 0..15, row by row), in the converter's layout.
void pack_record(const pictures::screen_indices& indices,
                 std::span<std::uint8_t, kRecordBytes> record);

// The data file's bytes for three pictures (indices 0..15), in order.
std::vector<std::uint8_t> packed_data_file(
    const std::array<pictures::screen_indices, kPackPictures>& pictures);

// Prepares o.operands (three images) and writes o.output_file through one
// temporary file beside it (movingdat/output_file.h; kept when it exists,
// unless o.force), reports it on `out` and returns 0. Throws pictures::operation_error;
// nothing is written then.
int run_pack(const options& o, std::ostream& out);

}  // namespace qelto::movingdat
