/*
 * Makes a uniquely named directory with mkdtemp and deletes the whole tree in the destructor,
 * where errors are dropped rather than thrown.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qelto::test {

temp_dir::temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qelto-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // mkdtemp has replaced the X's in place, so `pattern` now holds the real name.
  path_ = pattern;
}

temp_dir::~temp_dir() {
  std::error_code ignored;
  // Make everything writable again first: tests leave read-only files behind.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a directory only on the next increment, after this has made it
    // accessible.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace qelto::test
