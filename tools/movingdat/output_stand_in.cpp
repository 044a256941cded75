/*
 * Replaces output files in three passes: refuse unsuitable targets, write every file to a synced
 * temporary beside its target, then rename the temporaries in order. No target is touched until
 * all temporaries are complete, so a failed write leaves the old files alone. Temporary i belongs
 * to file i throughout.
 */
#include "movingdat/output_stand_in.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "movingdat/data_file.h"

namespace qelto::movingdat {
namespace {

namespace fs = std::filesystem;

std::string failure(const fs::path& target, const std::string& what, int error) {
  return target.string() + ": " + what + ": " + std::strerror(error);
}

// Writes a temporary file beside `target` and returns its path.
fs::path write_temporary(const output_file& file) {
  const fs::path dir = file.target.has_parent_path() ? file.target.parent_path() : fs::path(".");
  std::string name = (dir / ("." + file.target.filename().string() + ".XXXXXX")).string();
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw operation_error(failure(file.target, "cannot create a temporary file", errno));
  std::size_t done = 0;
  // A write may accept only part of the bytes, so done advances by what was taken and the next
  // call resumes there.
  while (done < file.bytes.size()) {
    const ssize_t n = ::write(fd, file.bytes.data() + done, file.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close and unlink can change errno; a write that returns zero sets no error,
      // so EIO is reported.
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(name.c_str());
      throw operation_error(failure(file.target, "cannot write", error));
    }
    done += static_cast<std::size_t>(n);
  }
  // mkostemp makes the file 0600; an output file gets what the umask allows.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0 || ::close(fd) != 0) {
    const int error = errno;
    ::unlink(name.c_str());
    throw operation_error(failure(file.target, "cannot write", error));
  }
  return name;
}

}  // namespace

void write_output_files(const std::vector<output_file>& files, bool force) {
  for (const output_file& f : files) {
    std::error_code ec;
    // Looks at the link itself, so a dangling symlink counts as existing; a target that cannot be
    // examined is passed over here.
    const fs::file_status s = fs::symlink_status(f.target, ec);
    if (!fs::exists(s)) continue;
    if (!force)
      throw operation_error("not overwriting " + f.target.string() + " (use --force to replace)");
    if (!fs::is_regular_file(s) && !fs::is_symlink(s))
      throw operation_error(f.target.string() + ": not a regular file, not replacing it");
  }
  std::vector<fs::path> temporaries;
  try {
    for (const output_file& f : files) temporaries.push_back(write_temporary(f));
  } catch (...) {
    for (const fs::path& t : temporaries) ::unlink(t.c_str());
    throw;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (std::rename(temporaries[i].c_str(), files[i].target.c_str()) != 0) {
      const int error = errno;
      // Temporaries before i have already become their targets; only those from i on still need
      // removing.
      for (std::size_t j = i; j < files.size(); ++j) ::unlink(temporaries[j].c_str());
      throw operation_error(failure(files[i].target, "cannot rename the temporary file", error));
    }
  }
}

}  // namespace qelto::movingdat
