#include "direct_encoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace qelto::bench {
namespace {

static_assert(std::endian::native == std::endian::little, "pack_record reads eight pixels as one little-endian word");

constexpr int kGroups = platform::kSurfaceWidth / 8;  // 40 bytes to a plane row

// Bit j of each of eight pixels, first pixel in bit 7: the mask picks bit j of
// every byte, the multiply gathers byte i's bit into bit 63 - i.
inline std::uint8_t plane_byte(std::uint64_t eight_pixels, int j) {
  const std::uint64_t bits = (eight_pixels >> j) & 0x0101010101010101ull;
  return static_cast<std::uint8_t>((bits * 0x8040201008040201ull) >> 56);
}

}  // namespace

void pack_record(std::span<const std::uint8_t, platform::kSurfaceBytes> surface,
                 std::span<std::uint8_t, kRecordBytes> record) {
  std::uint8_t* out = record.data();
  for (int y = 0; y < platform::kSurfaceHeight; ++y, out += 4 * kGroups) {
    const std::uint8_t* row = surface.data() + y * platform::kSurfaceWidth;
    for (int c = 0; c < kGroups; ++c) {
      std::uint64_t eight;
      std::memcpy(&eight, row + 8 * c, 8);  // pixel 8c in the lowest byte (little-endian)
      for (int j = 0; j < 4; ++j) out[j * kGroups + c] = plane_byte(eight, j);
    }
  }
}

bool encode_direct(std::span<std::uint8_t, platform::kSurfaceBytes> surface, const std::string& path,
                   std::size_t write_size) {
  std::uint8_t record[kRecordBytes];
  pack_record(surface, std::span<std::uint8_t, kRecordBytes>(record));
  std::memset(surface.data(), 0, surface.size());

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < kRecordBytes) {
    const ssize_t n = ::write(fd, record + done, std::min(write_size, kRecordBytes - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0;
}

}  // namespace qelto::bench
