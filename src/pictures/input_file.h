// movingdat's inputs: only regular files are read. A FIFO, socket or device
// is refused with a message instead of being waited on (opening a FIFO blocks
// until a writer comes), a directory instead of failing on the first read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace qelto::pictures {

// What a file of this mode is when it is not a regular file ("is a FIFO",
// "is a directory", "is a socket", "is a device", "is not a regular file");
// empty for a regular file.
std::string not_regular(mode_t mode);

struct regular_file {
  platform::unique_fd fd;
  std::uintmax_t size = 0;
};

// Opens the file at `path` for reading (symlinks followed), without blocking,
// and refuses it unless it is a regular file. Throws operation_error
// (pictures/operation_error.h):
//   "P: cannot open: <errno text>"
//   "P: is a FIFO, want <want>" (and the other kinds of not_regular)
regular_file open_regular_file(const std::filesystem::path& path, std::string_view want);

struct file_start {
  std::vector<std::uint8_t> bytes;  // the first min(size, limit) bytes
  std::uintmax_t size = 0;          // the whole file's size
};

// Reads at most `limit` bytes of the regular file at `path`, opened as
// open_regular_file opens it. Throws operation_error as that does, and
//   "P: cannot read: <errno text>"
file_start read_file_start(const std::filesystem::path& path, std::size_t limit,
                           std::string_view want);

// For inputs another reader opens by name: throws operation_error
// ("P: is a FIFO, want <want>") for the first path that exists and is not a
// regular file. A path that does not exist or cannot be examined is left for
// that reader to report.
void refuse_special_files(const std::vector<std::string>& paths, std::string_view want);

}  // namespace qelto::pictures
