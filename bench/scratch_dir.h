// A directory of the benchmark's own under $TMPDIR (or /tmp), removed with
// everything in it when the object goes.
#pragma once

#include <filesystem>

namespace qelto::bench {

class scratch_dir {
 public:
  scratch_dir();  // throws std::system_error when no directory can be made
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace qelto::bench
