// movingdat's outputs, written safely: each file goes to a temporary file in
// its target's directory and is renamed over the target only once every file
// of the run is complete on disk. A reader of a target sees the old file or
// the new one, never a part; a full disk leaves the old files as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qelto::movingdat {

struct output_file {
  std::filesystem::path target;
  std::vector<std::uint8_t> bytes;
};

// Writes every file to a temporary file in its target's directory, fsyncs it,
// and renames it over the target; all or nothing: a failure removes the
// temporaries and leaves every target as it was. A symlink at a target is
// replaced, not followed. Without `force`, a target that exists in any form
// (even a dangling symlink) makes it throw pictures::operation_error("not overwriting T
// (use --force to replace)") before anything is written; a target that is a
// directory or another non-regular file is refused too. Throws pictures::operation_error
// (pictures/operation_error.h) naming the target and the reason on failure.
//
// In detail:
//   checks     before anything is written: a target whose directory is, or
//              lies in, /dev, /proc or /sys (symlinks resolved), or is on a
//              kernel filesystem (proc, sysfs, devpts, cgroup, ...), is refused
//              ("T: refused: /dev is the system's, not a place for movingdat's
//              files"), with or without `force`; a directory, FIFO, socket or
//              device at a target is refused ("T: is a directory, not
//              replacing it"), with or without `force`; then, without
//              `force`, every existing target is named in one message
//   temporary  ".NAME.XXXXXX" beside the target (XXXXXX random), created with
//              O_EXCL and mode 0666 less the umask like any new file (a
//              regular file it replaces gives it its permissions); written,
//              fsynced and closed; every file's temporary is complete before
//              the first rename. Each is registered (temporary_files.h) until
//              it is renamed or removed: every signal whose default action
//              ends the process removes it first; a write past the file size
//              limit (ulimit -f) fails with EFBIG like a full disk
//   rename     each temporary over its target in the order given (without
//              `force` a target that appeared meanwhile is not replaced, on a
//              filesystem that offers RENAME_NOREPLACE); then each target
//              directory is fsynced (one that cannot be, EINVAL, is passed)
// Failures:
//   before the first rename  (cannot create, write, sync: ENOSPC, EFBIG, EIO,
//              EACCES ...) every temporary is removed, no target is touched
//   a rename that fails after others succeeded (rare: the targets were checked
//              and lie beside their temporaries) leaves the targets before it
//              replaced and the rest as they were; the message names both
//              groups and the remaining temporaries are removed
//   fsync of a directory fails: the files are in place, but may not survive a
//              crash; the message says so
// One file whose target is "-" is written to the standard output instead,
// whole, without a temporary (a failure there says "cannot write the
// standard output: <errno text>").
void write_output_files(const std::vector<output_file>& files, bool force);

// The checks of write_output_files alone ("-" passes), for a command to make
// before it spends any work on what it would write: throws as those do.
void check_output_targets(const std::vector<std::filesystem::path>& targets, bool force);

// Makes `directory` and its parents where missing; throws
// pictures::operation_error("DIR: cannot create directory: <reason>").
void make_output_directory(const std::filesystem::path& directory);

}  // namespace qelto::movingdat
