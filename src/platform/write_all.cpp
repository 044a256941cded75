/*
 * Loops over write(2), the result's count doubling as the offset of the next attempt, until the
 * buffer is out or the loop gives up.
 */
#include "platform/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qelto::platform {

write_all_result write_all(int fd, const void* bytes, std::size_t size,
                           bool (*stop_early)()) noexcept {
  const auto* next = static_cast<const char*>(bytes);
  write_all_result result;
  while (result.written < size) {
    const ssize_t n = ::write(fd, next + result.written, size - result.written);
    // A signal arriving mid-transfer yields a short count instead of EINTR, so 100 of 300 bytes
    // taken also consults stop_early.
    const bool interrupted =
        (n > 0 && result.written + static_cast<std::size_t>(n) < size) || (n < 0 && errno == EINTR);
    if (interrupted && stop_early != nullptr && stop_early()) {
      if (n > 0) result.written += static_cast<std::size_t>(n);
      break;
    }
    if (n > 0) {
      result.written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      // An error condition on fd wakes poll too; the repeated write then reports it.
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    result.error = n < 0 ? errno : 0;
    break;
  }
  return result;
}

}  // namespace qelto::platform
