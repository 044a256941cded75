// The game's data file as movingdat reads it: whole picture records of
// 32,000 bytes, at most three, each 200 rows of four 40-byte bit-planes
// (layout in encoder/record_layout.h).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "encoder/record_layout.h"
#include "pictures/operation_error.h"
#include "platform/display.h"

namespace qelto::movingdat {

inline constexpr std::size_t kRecordBytes = encoder::kPictureRecordBytes;  // 32,000
inline constexpr std::size_t kMaxPictures = 3;
inline constexpr std::size_t kMaxDataBytes = kMaxPictures * kRecordBytes;  // 96,000

struct data_file {
  std::vector<std::uint8_t> bytes;  // 32,000, 64,000 or 96,000 of them
  std::size_t pictures() const { return bytes.size() / kRecordBytes; }
  std::span<const std::uint8_t, kRecordBytes> record(std::size_t picture) const {
    return std::span<const std::uint8_t, kRecordBytes>(bytes.data() + picture * kRecordBytes,
                                                       kRecordBytes);
  }
};

// Reads a data file (at most 96,001 bytes are read, whatever its size).
// Throws pictures::operation_error when it cannot be read, is not a regular file (a
// FIFO is refused, not waited on: pictures/input_file.h), is empty, is larger than
// 96,000 bytes or is not a whole number of 32,000-byte records; the message
// says what was expected and what was found.
data_file read_data_file(const std::filesystem::path& path);

// The size check alone: an empty string for a good size, else the reason.
std::string size_problem(std::uintmax_t size);

// The 320 x 200 colour indices (0..15) of one record, row by row.
std::array<std::uint8_t, platform::kSurfaceBytes> picture_indices(
    std::span<const std::uint8_t, kRecordBytes> record);

}  // namespace qelto::movingdat
