// Writing movingdat's output files safely (temporary file, fsync, rename).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qelto::movingdat {

struct output_file {
  std::filesystem::path target;
  std::vector<std::uint8_t> bytes;
};

// Writes every file to a temporary file in its target's directory, fsyncs it
// and renames it over the target; a failure removes the temporaries. Without
// `force`, a target that exists in any form is refused before anything is
// written; a directory or other non-regular file is always refused. Throws
// operation_error naming the target and the reason.
void write_output_files(const std::vector<output_file>& files, bool force);

}  // namespace qelto::movingdat
