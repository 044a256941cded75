#include "gif/gif_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gif/decoder.h"
#include "gif/decoder_state.h"
#include "gif/work_area.h"

namespace qelto::gif {

namespace {

// DOS extended error codes of the failures a read-only file user meets.
constexpr std::int16_t kDosFileNotFound = 2;
constexpr std::int16_t kDosPathNotFound = 3;
constexpr std::int16_t kDosTooManyOpenFiles = 4;
constexpr std::int16_t kDosAccessDenied = 5;
constexpr std::int16_t kDosInvalidHandle = 6;
constexpr std::int16_t kDosGeneralFailure = 31;
constexpr std::int16_t kDosErrorBase = 100;

// Device error codes, as a critical-error handler would have recorded them.
constexpr std::uint16_t kDeviceNotReady = 2;
constexpr std::uint16_t kDeviceReadFault = 11;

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

// A device failure goes to device_error, the way a critical-error handler
// would record it; anything else is a DOS-equivalent error code.
void record_failure(int errno_value, const char* path) {
  if (errno_value == EIO) {
    module_state().device_error = kDeviceReadFault;
  } else if (errno_value == ENXIO || errno_value == ENODEV || errno_value == ENOMEDIUM) {
    module_state().device_error = kDeviceNotReady;
  }
  // The guard's rule: a recorded device error wins over the call's own error.
  auto& state = module_state();
  if (state.device_error != 0) {
    state.last_error = static_cast<std::int16_t>(state.device_error);
    state.device_error = 0;
  } else {
    state.last_error = file_error_code(errno_value, path);
  }
}

}  // namespace

std::int16_t file_error_code(int errno_value, const char* path) {
  std::int16_t dos = kDosGeneralFailure;
  switch (errno_value) {
    case ENOENT:
      dos = (path != nullptr && !directory_part_exists(path)) ? kDosPathNotFound : kDosFileNotFound;
      break;
    case ENOTDIR: dos = kDosPathNotFound; break;
    case EMFILE:
    case ENFILE: dos = kDosTooManyOpenFiles; break;
    case EACCES:
    case EPERM:
    case EISDIR: dos = kDosAccessDenied; break;
    case EBADF: dos = kDosInvalidHandle; break;
    case EIO: return static_cast<std::int16_t>(kDeviceReadFault);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return static_cast<std::int16_t>(kDeviceNotReady);
    default: break;
  }
  return static_cast<std::int16_t>(kDosErrorBase + dos);
}

bool open_gif(std::uint8_t* work, const char* path) {
  // A missing path names no file.
  const char* name = path != nullptr ? path : "";
  int fd;
  do {
    // O_NONBLOCK only for the open: a FIFO without a writer would otherwise
    // block here for ever. Reads block again as for any file; such a FIFO
    // then reads as an empty file.
    fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    record_failure(errno, name);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int error = errno;
    ::close(fd);
    record_failure(error, name);
    return false;
  }
  // (A directory opens on Linux; its first read fails with EISDIR.)
  if (fd > 0xFFFF) {  // the handle slot holds 16 bits
    ::close(fd);
    record_failure(EMFILE, name);
    return false;
  }
  store_u16(work, wa::kFileHandle, static_cast<std::uint16_t>(fd));
  return true;
}

bool top_up_buffer(std::uint8_t* work, std::uint16_t wanted) {
  const std::uint16_t unread = load_u16(work, wa::kBufferedCount);
  const std::uint16_t from = load_u16(work, wa::kReadPosition);
  std::uint8_t* buffer = work + wa::kFileBuffer;
  if (unread != 0 && from != wa::kFileBuffer) std::memmove(buffer, work + from, unread);
  std::size_t filled = unread;
  store_u16(work, wa::kReadPosition, wa::kFileBuffer);
  const int fd = load_u16(work, wa::kFileHandle);
  while (filled < wanted) {
    const ssize_t got = ::read(fd, buffer + filled, kFileBufferBytes - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      store_u16(work, wa::kBufferedCount, static_cast<std::uint16_t>(filled));
      record_failure(errno, nullptr);
      return false;
    }
    if (got == 0) {
      store_u8(work, wa::kEndOfFile, 0xFF);
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  store_u16(work, wa::kBufferedCount, static_cast<std::uint16_t>(filled));
  return true;
}

bool read_byte(std::uint8_t* work, std::uint8_t& byte) {
  std::uint16_t count = load_u16(work, wa::kBufferedCount);
  if (count == 0) {
    if (load_u8(work, wa::kEndOfFile) != 0) {
      module_state().last_error = kEndOfData;
      return false;
    }
    if (!top_up_buffer(work, 1)) return false;
    count = load_u16(work, wa::kBufferedCount);
    if (count == 0) {
      module_state().last_error = kEndOfData;
      return false;
    }
  }
  const std::uint16_t position = load_u16(work, wa::kReadPosition);
  byte = work[position];
  store_u16(work, wa::kReadPosition, static_cast<std::uint16_t>(position + 1));
  store_u16(work, wa::kBufferedCount, static_cast<std::uint16_t>(count - 1));
  return true;
}

bool read_word(std::uint8_t* work, std::uint16_t& word) {
  std::uint8_t low = 0, high = 0;
  if (!read_byte(work, low) || !read_byte(work, high)) return false;
  word = static_cast<std::uint16_t>(low | (high << 8));
  return true;
}

bool read_bytes(std::uint8_t* work, std::uint8_t* to, std::uint16_t count) {
  while (count != 0) {
    const std::uint16_t buffered = load_u16(work, wa::kBufferedCount);
    if (buffered == 0) {
      if (!read_byte(work, *to)) return false;  // tops up, or ends the data
      ++to;
      --count;
      continue;
    }
    const std::uint16_t step = buffered < count ? buffered : count;
    const std::uint16_t position = load_u16(work, wa::kReadPosition);
    std::memcpy(to, work + position, step);
    store_u16(work, wa::kReadPosition, static_cast<std::uint16_t>(position + step));
    store_u16(work, wa::kBufferedCount, static_cast<std::uint16_t>(buffered - step));
    to += step;
    count = static_cast<std::uint16_t>(count - step);
  }
  return true;
}

bool skip_bytes(std::uint8_t* work, std::uint16_t count) {
  while (count != 0) {
    std::uint16_t buffered = load_u16(work, wa::kBufferedCount);
    if (buffered == 0) {
      std::uint8_t ignored = 0;
      if (!read_byte(work, ignored)) return false;  // tops up, or ends the data
      --count;
      continue;
    }
    const std::uint16_t step = buffered < count ? buffered : count;
    store_u16(work, wa::kReadPosition,
              static_cast<std::uint16_t>(load_u16(work, wa::kReadPosition) + step));
    store_u16(work, wa::kBufferedCount, static_cast<std::uint16_t>(buffered - step));
    count = static_cast<std::uint16_t>(count - step);
  }
  return true;
}

bool close_gif(std::uint8_t* work) {
  const int fd = load_u16(work, wa::kFileHandle);
  // Linux releases the descriptor even when close reports EINTR, so it is
  // never retried (a retry could close a descriptor opened meanwhile).
  if (::close(fd) != 0 && errno != EINTR) {
    record_failure(errno, nullptr);
    return false;
  }
  return true;
}

}  // namespace qelto::gif
