#include "gif/gif_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qelto::gif {

namespace {

// True when the directory part of `path` exists as a directory (a path
// without a slash names a file in the current directory, which exists).
bool directory_part_exists(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash == path) return true;
  char directory[PATH_MAX];
  const auto length = static_cast<std::size_t>(slash - path);
  if (length >= sizeof directory) return false;
  std::memcpy(directory, path, length);
  directory[length] = '\0';
  struct stat info {};
  return ::stat(directory, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

status file_error(int errno_value, const char* path) {
  switch (errno_value) {
    // Device failures: the guard's rule, a device error code wins over the
    // call's own error.
    case EIO: return status_of_code(kDeviceReadFault);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return status_of_code(kDeviceNotReady);
    case ENOENT: {
      const bool directory_missing = path != nullptr && !directory_part_exists(path);
      return status_of_code(directory_missing ? kPathNotFound : kFileNotFound);
    }
    case ENOTDIR: return status_of_code(kPathNotFound);
    case EMFILE:
    case ENFILE: return status_of_code(kTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR: return status_of_code(kAccessDenied);
    case EBADF: return status_of_code(kInvalidHandle);
    default: return status_of_code(kGeneralFailure);
  }
}

status open_gif(work_area& work, const char* path) {
  // A missing path names no file.
  const char* name = path != nullptr ? path : "";
  int fd;
  do {
    // O_NONBLOCK so that a FIFO without a writer cannot block the open for
    // ever. It stays set: it changes nothing for a regular file, and a read
    // that would block (top_up_buffer) clears it and blocks as for any file;
    // such a FIFO then reads as an empty file. Clearing it here would cost
    // two more system calls on every picture.
    fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return file_error(errno, name);
  // (A directory opens on Linux; its first read fails with EISDIR.)
  if (fd > 0xFFFF) {  // the handle slot holds 16 bits
    ::close(fd);
    return file_error(EMFILE, name);
  }
  work.file_handle.set(static_cast<std::uint16_t>(fd));
  return status::ok;
}

status top_up_buffer(work_area& work, std::uint16_t wanted) {
  const std::uint16_t unread = work.buffered_count.get();
  const std::uint16_t from = work.read_position.get();
  std::uint8_t* buffer = work.file_buffer;
  if (unread != 0 && from != kFileBufferOffset) std::memmove(buffer, work_bytes(work) + from, unread);
  std::size_t filled = unread;
  work.read_position.set(kFileBufferOffset);
  const int fd = work.file_handle.get();
  status result = status::ok;
  while (filled < wanted) {
    const ssize_t got = ::read(fd, buffer + filled, kFileBufferBytes - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Only a FIFO or a device opened without blocking (see open_gif)
        // gets here: from now on its reads block, as for any file.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) continue;
      }
      result = file_error(errno, nullptr);
      break;
    }
    if (got == 0) {
      work.end_of_file.set(std::uint16_t{0xFF});
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  work.buffered_count.set(static_cast<std::uint16_t>(filled));
  return result;
}

namespace {

// At least one byte buffered, topping up when none is: ok, end_of_data, or
// the error of the read.
status have_a_byte(work_area& work) {
  if (work.buffered_count.get() != 0) return status::ok;
  if (work.end_of_file.get() != 0) return status::end_of_data;
  if (const status s = top_up_buffer(work, 1); s != status::ok) return s;
  return work.buffered_count.get() != 0 ? status::ok : status::end_of_data;
}

// The next `count` bytes, to `to` (nullptr: skipped), as many at a time as
// are buffered.
status take_bytes(work_area& work, std::uint8_t* to, std::uint16_t count) {
  while (count != 0) {
    if (const status s = have_a_byte(work); s != status::ok) return s;
    const std::uint16_t buffered = work.buffered_count.get();
    const std::uint16_t step = buffered < count ? buffered : count;
    const std::uint16_t position = work.read_position.get();
    if (to != nullptr) {
      std::memcpy(to, work_bytes(work) + position, step);
      to += step;
    }
    work.read_position.set(static_cast<std::uint16_t>(position + step));
    work.buffered_count.set(static_cast<std::uint16_t>(buffered - step));
    count = static_cast<std::uint16_t>(count - step);
  }
  return status::ok;
}

}  // namespace

status read_byte(work_area& work, std::uint8_t& byte) { return take_bytes(work, &byte, 1); }

status read_word(work_area& work, std::uint16_t& word) {
  std::uint8_t bytes[2] = {};
  const status s = take_bytes(work, bytes, 2);
  word = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  return s;
}

status read_bytes(work_area& work, std::uint8_t* to, std::uint16_t count) {
  return take_bytes(work, to, count);
}

status skip_bytes(work_area& work, std::uint16_t count) { return take_bytes(work, nullptr, count); }

status close_gif(work_area& work) {
  const int fd = work.file_handle.get();
  // Linux releases the descriptor even when close reports EINTR, so it is
  // never retried (a retry could close a descriptor opened meanwhile).
  if (::close(fd) != 0 && errno != EINTR) return file_error(errno, nullptr);
  return status::ok;
}

}  // namespace qelto::gif
