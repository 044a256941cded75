// Writing a whole buffer to a file descriptor.
#pragma once

#include <cstddef>
#include <string_view>

namespace qelto::platform {

struct write_all_result {
  std::size_t written = 0;  // bytes that went out, 0..size
  int error = 0;            // errno of the write(2) that failed; 0 when all went out,
                            // or when write(2) took no bytes and reported nothing
};

// Writes `size` bytes at `bytes` to `fd`: again after a short write, after
// EINTR, and, on a non-blocking descriptor that is full (EAGAIN), once poll(2)
// says it can take more. Stops at the first other failure. Async-signal-safe
// (write(2) and poll(2) only); errno is left as the last call set it.
//
// With `stop_early`, a short write or an EINTR asks it first whether to go on:
// when it says true, the rest stays unwritten (error 0). A signal handler can
// make the rest of a write stale that way (the terminal's give-back on a stop).
write_all_result write_all(int fd, const void* bytes, std::size_t size,
                           bool (*stop_early)() = nullptr) noexcept;

inline write_all_result write_all(int fd, std::string_view bytes) noexcept {
  return write_all(fd, bytes.data(), bytes.size());
}

}  // namespace qelto::platform
