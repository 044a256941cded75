/*
 * Moves whole files between disk and memory in binary mode, so no byte is translated on the way,
 * and makes repeatable filler data for test inputs.
 */
#include "support/file_bytes.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace qelto::test {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  write_file(path, std::span<const std::uint8_t>(bytes));
}

std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> b(n);
  // Keeps the low 8 bits of each 32-bit output. The standard fixes mt19937's sequence, so a seed
  // gives the same bytes on every platform.
  for (auto& x : b) x = static_cast<std::uint8_t>(random());
  return b;
}

}  // namespace qelto::test
