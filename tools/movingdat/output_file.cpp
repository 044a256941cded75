#include "movingdat/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "movingdat/data_file.h"
#include "movingdat/temporary_files.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"
#include "pictures/input_file.h"

namespace qelto::movingdat {
namespace {

namespace fs = std::filesystem;

// Room left in a 255-byte file name for ".NAME.XXXXXX".
constexpr std::size_t kMaxNameInTemporary = 240;
constexpr int kTemporaryAttempts = 100;

std::string reason(int error) { return std::strerror(error); }

// The temporaries of one run; those not yet renamed are removed when it goes.
struct temporaries {
  std::vector<fs::path> paths;  // paths[i] belongs to files[i]; empty once renamed
  temporaries() = default;
  temporaries(const temporaries&) = delete;
  temporaries& operator=(const temporaries&) = delete;
  ~temporaries() {
    for (const fs::path& p : paths)
      if (!p.empty()) {
        ::unlink(p.c_str());
        forget_temporary(p);
      }
  }
};

fs::path directory_of(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Where the system keeps what is not ordinary files: its devices, processes
// and kernel state.
constexpr std::string_view kSystemDirectories[] = {"/dev", "/proc", "/sys"};

struct system_filesystem {
  unsigned long magic;  // statfs f_type
  const char* name;
};
constexpr system_filesystem kSystemFilesystems[] = {
    {0x9fa0, "proc"},        {0x62656572, "sysfs"},  {0x1cd1, "devpts"},
    {0x27e0eb, "cgroup"},    {0x63677270, "cgroup2"}, {0x64626720, "debugfs"},
    {0x74726163, "tracefs"}, {0x73636673, "securityfs"}, {0xcafe4a11, "bpf"},
    {0x62656570, "configfs"}, {0xde5e81e4, "efivarfs"},
};

// A target must lie in an ordinary directory: not in /dev, /proc or /sys
// (however reached), not on a kernel filesystem mounted elsewhere. Replacing
// /dev/stdout by a regular file, as root, would break the system's plumbing.
void check_ordinary_place(const fs::path& target) {
  const fs::path directory = directory_of(target);
  char resolved[PATH_MAX];
  if (::realpath(directory.c_str(), resolved) == nullptr) return;  // for the write to report
  const std::string_view where = resolved;
  for (std::string_view system : kSystemDirectories)
    if (where == system || (where.starts_with(system) && where[system.size()] == '/'))
      throw pictures::operation_error(target.string() + ": refused: " + std::string(system) +
                            " is the system's, not a place for movingdat's files");
  struct statfs fs_info {};
  if (::statfs(resolved, &fs_info) != 0) return;
  for (const system_filesystem& f : kSystemFilesystems)
    if (static_cast<unsigned long>(fs_info.f_type) == f.magic)
      throw pictures::operation_error(target.string() + ": refused: " + std::string(where) + " is on the " +
                            f.name + " filesystem, not a place for movingdat's files");
}

// Refusals before anything is written. A target that cannot be examined
// (a missing or unreadable directory) is left for the write to report.
void check_targets(const std::vector<fs::path>& targets, bool force) {
  std::string existing;
  for (const fs::path& t : targets) check_ordinary_place(t);
  for (const fs::path& t : targets) {
    struct stat st {};
    if (::lstat(t.c_str(), &st) != 0) continue;
    // A symlink is replaced, whatever it points to.
    if (const std::string kind = S_ISLNK(st.st_mode) ? "" : pictures::not_regular(st.st_mode); !kind.empty())
      throw pictures::operation_error(t.string() + ": " + kind + ", not replacing it");
    existing += (existing.empty() ? "" : ", ") + t.string();
  }
  if (!force && !existing.empty())
    throw pictures::operation_error("not overwriting " + existing + " (use --force to replace)");
}

// The bytes of a file whose target is "-", on the standard output.
void write_standard_output(const output_file& f) {
  const platform::write_all_result written =
      platform::write_all(STDOUT_FILENO, f.bytes.data(), f.bytes.size());
  if (written.written < f.bytes.size())
    throw pictures::operation_error("cannot write the standard output: " +
                                    reason(written.error != 0 ? written.error : EIO));
}

// A new, empty file ".NAME.XXXXXX" beside `target`, opened for writing.
platform::unique_fd create_temporary(const fs::path& target, fs::path& made) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  const std::string name = target.filename().string().substr(0, kMaxNameInTemporary);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string suffix(6, 'X');
    for (char& c : suffix) c = kLetters[pick(random)];
    const fs::path candidate = directory_of(target) / ("." + name + "." + suffix);
    // 0666 and the umask, as for any new file.
    const int fd =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      platform::unique_fd file(fd);
      try {
        register_temporary(candidate);
      } catch (...) {
        ::unlink(candidate.c_str());
        throw;
      }
      made = candidate;
      return file;
    }
    if (errno != EEXIST) break;
  }
  throw pictures::operation_error(target.string() + ": cannot create a file beside it: " + reason(errno) +
                        " (no file was replaced)");
}

// A file replaced keeps its permissions, as cp and sed -i keep them: a
// private data file edited by replace does not become readable by others.
// The errno of a failed fchmod, else 0.
int keep_permissions(const fs::path& target, int fd) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return ::fchmod(fd, st.st_mode & 0777) == 0 ? 0 : errno;
}

void write_temporary(const output_file& f, fs::path& made) {
  platform::unique_fd fd = create_temporary(f.target, made);
  int error = keep_permissions(f.target, fd.get());
  if (error == 0) {
    const platform::write_all_result written =
        platform::write_all(fd.get(), f.bytes.data(), f.bytes.size());
    if (written.written < f.bytes.size()) error = written.error != 0 ? written.error : EIO;
  }
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  const int close_error = fd.close();
  if (error == 0) error = close_error;
  if (error != 0)
    throw pictures::operation_error(f.target.string() + ": cannot write: " + reason(error) +
                          " (no file was replaced)");
}

// rename(), but without `force` never over a file that appeared since the
// check. Filesystems without RENAME_NOREPLACE get a plain rename.
int rename_over(const fs::path& from, const fs::path& to, bool force) {
  if (!force) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string joined(const std::vector<output_file>& files, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i)
    text += (text.empty() ? "" : ", ") + files[i].target.string();
  return text;
}

void sync_directories(const std::vector<output_file>& files) {
  std::set<fs::path> directories;
  for (const output_file& f : files) directories.insert(directory_of(f.target));
  for (const fs::path& d : directories) {
    platform::unique_fd fd(::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int error = fd.get() < 0 ? errno : 0;
    // Some filesystems cannot sync a directory (EINVAL); they have nothing to lose.
    if (error == 0 && ::fsync(fd.get()) != 0 && errno != EINVAL) error = errno;
    if (error != 0)
      throw pictures::operation_error(d.string() + ": cannot sync the directory: " + reason(error) +
                            " (the files are written but may not survive a crash)");
  }
}

}  // namespace

void check_output_targets(const std::vector<std::filesystem::path>& targets, bool force) {
  std::vector<fs::path> files;
  for (const fs::path& t : targets)
    if (t != "-") files.push_back(t);
  check_targets(files, force);
}

void make_output_directory(const std::filesystem::path& directory) {
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec)
    throw pictures::operation_error(directory.string() + ": cannot create directory: " +
                                    ec.message());
}

void write_output_files(const std::vector<output_file>& files, bool force) {
  if (files.size() == 1 && files[0].target == "-") return write_standard_output(files[0]);
  std::vector<fs::path> targets;
  for (const output_file& f : files) targets.push_back(f.target);
  check_targets(targets, force);
  temporaries made;
  made.paths.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) write_temporary(files[i], made.paths[i]);

  for (std::size_t i = 0; i < files.size(); ++i) {
    const int error = rename_over(made.paths[i], files[i].target, force);
    if (error != 0) {
      std::string message = files[i].target.string() + ": cannot replace: " + reason(error);
      if (error == EEXIST)
        message = "not overwriting " + files[i].target.string() + " (use --force to replace)";
      if (i > 0) message += "; replaced already: " + joined(files, 0, i);
      message += "; left as they were: " + joined(files, i, files.size());
      throw pictures::operation_error(message);
    }
    forget_temporary(made.paths[i]);
    made.paths[i].clear();
  }
  sync_directories(files);
}

}  // namespace qelto::movingdat
