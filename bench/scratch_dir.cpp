/*
 * The constructor creates a uniquely named directory and keeps its path, which the destructor then
 * uses to remove the whole tree.
 */
#include "scratch_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace qelto::bench {

scratch_dir::scratch_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qelto-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "cannot make a directory like " + pattern);
  path_ = pattern;
}

scratch_dir::~scratch_dir() {
  // A destructor must not throw, so a failed removal is dropped.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace qelto::bench
