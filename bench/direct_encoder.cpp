/*
 * Packs the surface row by row into a record on the stack, blanks the surface, then appends the
 * record to the file. Blanking comes before the file is opened, so the surface is blank even when
 * the call fails.
 */
#include "direct_encoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "encoder/record_layout.h"

namespace qelto::bench {

void pack_record(std::span<const std::uint8_t, platform::kSurfaceBytes> surface,
                 std::span<std::uint8_t, kRecordBytes> record) {
  for (int y = 0; y < encoder::kRecordHeight; ++y)
    encoder::pack_row(surface.subspan(std::size_t(y) * encoder::kRecordWidth).first<encoder::kRecordWidth>(),
                      record.subspan(encoder::record_offset(0, y, 0, 0)).first<encoder::kRowBytes>());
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
    // With a write_size of 512, full writes make 62 calls of 512 bytes and a last one of 256.
    const ssize_t n = ::write(fd, record + done, std::min(write_size, kRecordBytes - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // close may change errno, and the caller reads the write's error from it.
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
