// What a picture record must hold, worked out bit by bit from the record's
// definition, to check both encoders before they are timed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/display.h"

namespace qelto::bench {

// Byte 160 r + 40 j + c, bit 7 - k = bit j of pixel (8c + k, r).
std::vector<std::uint8_t> record_by_definition(std::span<const std::uint8_t, platform::kSurfaceBytes> surface);

// "" when the file holds exactly `want`, else the first difference.
std::string compare_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& want);

// "" when every byte of the surface is 0, else the first pixel that is not.
std::string check_blank(std::span<const std::uint8_t, platform::kSurfaceBytes> surface);

}  // namespace qelto::bench
