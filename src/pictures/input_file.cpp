/*
 * Lets only regular files through as inputs and reads their first bytes. One function turns a
 * file's mode into a refusal phrase, empty when the file is acceptable, and both kinds of check
 * rest on it: one on a descriptor already open, the other on names alone. Reading a file's start
 * goes through the opening step first, so its loop only meets files that passed.
 */
#include "pictures/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pictures/operation_error.h"

namespace qelto::pictures {
std::string not_regular(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return "is not a regular file";
}

regular_file open_regular_file(const std::filesystem::path& path, std::string_view want) {
  const std::string name = path.string();
  // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a writer.
  regular_file file{platform::unique_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))};
  if (file.fd.get() < 0) throw operation_error(name + ": cannot open: " + std::strerror(errno));
  struct stat st {};
  // Asks the open descriptor, not the path, so the file judged is the one read even if the name is
  // replaced meanwhile.
  if (::fstat(file.fd.get(), &st) != 0)
    throw operation_error(name + ": cannot open: " + std::strerror(errno));
  if (const std::string kind = not_regular(st.st_mode); !kind.empty())
    throw operation_error(name + ": " + kind + ", want " + std::string(want));
  file.size = static_cast<std::uintmax_t>(st.st_size);
  return file;
}

file_start read_file_start(const std::filesystem::path& path, std::size_t limit,
                           std::string_view want) {
  const std::string name = path.string();
  const regular_file file = open_regular_file(path, want);
  const platform::unique_fd& in = file.fd;

  file_start start;
  start.size = file.size;
  // Sized by the file (one byte more shows that it grew meanwhile), grown only
  // while it keeps growing: a large limit costs nothing for a small file.
  start.bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(limit, start.size + 1)));
  std::size_t done = 0;
  // With a limit of 0 nothing is read, though the file has still been opened and checked.
  while (done < limit) {
    // Reached full only if the file outgrew its size: 10 bytes get a buffer of 11, and an 11th
    // byte read makes it 4118, or the limit if less.
    if (done == start.bytes.size()) start.bytes.resize(std::min(limit, 2 * done + 4096));
    const ssize_t n = ::read(in.get(), start.bytes.data() + done, start.bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw operation_error(name + ": cannot read: " + std::strerror(errno));
    }
    if (n == 0) break;  // the end of the file
    done += static_cast<std::size_t>(n);
  }
  // Drops the unfilled tail; size stays as first measured, even if more or fewer bytes came.
  start.bytes.resize(done);
  return start;
}

void refuse_special_files(const std::vector<std::string>& paths, std::string_view want) {
  for (const std::string& p : paths) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) continue;
    if (const std::string kind = not_regular(st.st_mode); !kind.empty())
      throw operation_error(p + ": " + kind + ", want " + std::string(want));
  }
}

}  // namespace qelto::pictures
