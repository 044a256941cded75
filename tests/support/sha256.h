// SHA-256 (FIPS 180-4) of a byte string, as 64 lower-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qelto::test {

std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace qelto::test
