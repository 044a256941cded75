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

namespace qelto::movingdat {

// What a file of this mode is when it is not a regular file ("is a FIFO",
// "is a directory", "is a socket", "is a device", "is not a regular file");
// empty for a regular file.
std::string not_regular(mode_t mode);

struct file_start {
  std::vector<std::uint8_t> bytes;  // the first min(size, limit) bytes
  std::uintmax_t size = 0;          // the whole file's size
};

// Reads at most `limit` bytes of the regular file at `path` (symlinks
// followed). The file is opened without blocking and refused unless it is a
// regular file. Throws operation_error (pictures/operation_error.h):
//   "P: cannot open: <errno text>"
//   "P: is a FIFO, want <want>" (and the other kinds of not_regular)
//   "P: cannot read: <errno text>"
file_start read_file_start(const std::filesystem::path& path, std::size_t limit,
                           std::string_view want);

// For inputs another reader opens by name: throws operation_error
// ("P: is a FIFO, want <want>") for the first path that exists and is not a
// regular file. A path that does not exist or cannot be examined is left for
// that reader to report.
void refuse_special_files(const std::vector<std::string>& paths, std::string_view want);

}  // namespace qelto::movingdat
