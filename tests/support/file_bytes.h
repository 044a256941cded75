// Whole files as bytes, for tests that make inputs and read outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace qelto::test {

// The file's bytes; empty when it cannot be read.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// Creates or truncates the file with these bytes; throws std::runtime_error
// when it cannot be written.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// n bytes from a fixed-seed generator: the same for the same seed.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed);

}  // namespace qelto::test
