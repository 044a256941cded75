// The practical limit the row encoder is measured against: the same picture
// record made by a direct bit-plane loop over the surface and appended to the
// file with a single write(2).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "encoder/record_layout.h"
#include "platform/display.h"

namespace qelto::bench {

inline constexpr std::size_t kRecordBytes = encoder::kPictureRecordBytes;  // 32,000

// Packs the surface into its 32,000-byte record (encoder/record_layout.h).
void pack_record(std::span<const std::uint8_t, platform::kSurfaceBytes> surface,
                 std::span<std::uint8_t, kRecordBytes> record);

// Appends the surface's record to `path` (created when missing) in write(2)
// calls of at most `write_size` bytes and blanks the surface. Returns false,
// with errno set, when the file cannot be written.
bool encode_direct(std::span<std::uint8_t, platform::kSurfaceBytes> surface, const std::string& path,
                   std::size_t write_size = kRecordBytes);

}  // namespace qelto::bench
