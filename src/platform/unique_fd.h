// An open file descriptor, closed when it goes unless closed (and the close
// checked) before.
//
// close(2) releases the descriptor even when a signal interrupts it, so EINTR
// is not retried (a retry could close a descriptor opened meanwhile) and
// counts as closed.
#pragma once

#include <unistd.h>

#include <cerrno>

namespace qelto::platform {

// Closes `fd`: 0, or the errno of a failing close.
inline int close_descriptor(int fd) noexcept {
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

class unique_fd {
 public:
  explicit unique_fd(int fd) noexcept : fd_(fd) {}
  ~unique_fd() {
    if (fd_ >= 0) close_descriptor(fd_);
  }
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;
  unique_fd(unique_fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  unique_fd& operator=(unique_fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close_descriptor(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }

  int get() const noexcept { return fd_; }  // -1 when the open failed or after close()
  // Gives the descriptor up, open, to a new owner; -1 after.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // 0, or the errno of a failing close.
  int close() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 ? close_descriptor(fd) : 0;
  }

 private:
  int fd_;
};

}  // namespace qelto::platform
