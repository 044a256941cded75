#include "platform/data_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/data_channel_names.h"
#include "platform/error.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/error_of.h"
#include "support/syscall_fault.h"

namespace qelto::platform {
namespace {

namespace fs = std::filesystem;

using test::error_of;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Size on disk right now, -1 when missing.
long long size_on_disk(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

// 0, 1, ..., 255, 0, 1, ...
std::string byte_run(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i & 0xFF);
  return bytes;
}

test::child_limits unprivileged() {
  test::child_limits limits;
  limits.unprivileged = true;
  return limits;
}

test::child_limits few_open_files() {
  test::child_limits limits;
  limits.open_files = 32;
  return limits;
}

class DataChannel : public ::testing::Test {
 protected:
  test::temp_dir dir;
  fs::path file = dir / "MOVING.DAT";
  channel_table channels;
};

// --------------------------------------------------------------------------
// Bytes

TEST_F(DataChannel, EveryByteValueIsStoredUnchangedAndAppendsContinue) {
  // The bytes a text channel would touch, then every value, then them again.
  const std::string special("\x0D\x0A\x09\x00\xFF\x1A\x0A\x0D", 8);
  const std::string first = special + byte_run(256) + special;
  const std::string second = byte_run(1000);

  create_or_empty(channels, file.string(), 8);
  close_channel(channels, 8);
  EXPECT_EQ(size_on_disk(file), 0);

  open_for_append(channels, file.string(), 5);
  for (char byte : first) write_bytes(channels, 5, std::string_view(&byte, 1));
  close_channel(channels, 5);
  open_for_append(channels, file.string(), 5);
  write_bytes(channels, 5, second);
  write_bytes(channels, 5, "");
  close_channel(channels, 5);

  EXPECT_EQ(read_file(file), first + second);
}

TEST_F(DataChannel, NoLineEndIsEverInserted) {
  open_for_append(channels, file.string(), 5);
  for (int i = 0; i < 32000; ++i) write_bytes(channels, 5, "x");
  close_channel(channels, 5);
  EXPECT_EQ(read_file(file), std::string(32000, 'x'));
}

// The buffer reaches the file when the byte after a full buffer arrives, in
// whatever pieces the bytes come.
TEST_F(DataChannel, WritesOutWhenTheByteAfterAFullBufferArrives) {
  const struct {
    std::size_t written;
    long long on_disk;
  } points[] = {{1, 0}, {511, 0}, {512, 0}, {513, 512}, {1024, 512}, {1025, 1024}, {1536, 1024}, {2000, 1536}};
  for (std::size_t piece : {1u, 7u, 160u, 512u, 1000u}) {
    fs::remove(file);
    open_for_append(channels, file.string(), 5);
    const std::string bytes = byte_run(2000);
    std::size_t written = 0;
    for (const auto& point : points) {
      while (written < point.written) {
        const std::size_t n = std::min(piece, point.written - written);
        write_bytes(channels, 5, std::string_view(bytes).substr(written, n));
        written += n;
      }
      EXPECT_EQ(size_on_disk(file), point.on_disk) << written << " bytes in pieces of " << piece;
      EXPECT_EQ(channels.find(5)->fill_count, written - static_cast<std::size_t>(point.on_disk));
    }
    close_channel(channels, 5);
    EXPECT_EQ(read_file(file), bytes) << "pieces of " << piece;
  }
}

// --------------------------------------------------------------------------
// Output and append mode

TEST_F(DataChannel, OutputModeCutsTheFileAtTheFirstWriteOut) {
  write_file(file, std::string(5000, 'o'));
  create_or_empty(channels, file.string(), 8);
  EXPECT_EQ(size_on_disk(file), 5000) << "nothing is cut before the first write-out";
  close_channel(channels, 8);
  EXPECT_EQ(size_on_disk(file), 0);
  EXPECT_TRUE(fs::is_regular_file(file)) << "emptied under the same name";

  write_file(file, std::string(5000, 'o'));
  create_or_empty(channels, file.string(), 8);
  write_bytes(channels, 8, byte_run(513));
  EXPECT_EQ(read_file(file), byte_run(512)) << "cut, then the first 512 bytes";
  close_channel(channels, 8);
  EXPECT_EQ(read_file(file), byte_run(513));

  open_for_append(channels, file.string(), 5);
  write_bytes(channels, 5, "tail");
  close_channel(channels, 5);
  EXPECT_EQ(read_file(file), byte_run(513) + "tail");
}

TEST_F(DataChannel, BothModesCreateAMissingFile) {
  for (int mode = 0; mode < 2; ++mode) {
    fs::remove(file);
    channel_table table;  // a run of its own: a run holds the file it emptied
    if (mode == 0) {
      create_or_empty(table, file.string(), 8);
    } else {
      open_for_append(table, file.string(), 8);
    }
    write_bytes(table, 8, "abc");
    close_channel(table, 8);
    EXPECT_EQ(read_file(file), "abc") << "mode " << mode;
  }
}

TEST_F(DataChannel, ModeLetters) {
  const struct {
    const char* mode_text;
    int error;
    const char* content;  // after writing "new" to a file holding "old"
  } cases[] = {
      {"O", 0, "new"},   {"o", 0, "new"},   {"output", 0, "new"}, {"A", 0, "oldnew"}, {"append", 0, "oldnew"},
      {"", kBadFileMode, "old"},  {"X", kBadFileMode, "old"}, {"I", kBadFileMode, "old"},
      {"R", kBadFileMode, "old"}, {"B", kBadFileMode, "old"}, {" O", kBadFileMode, "old"},
  };
  for (const auto& c : cases) {
    write_file(file, "old");
    const int error = error_of([&] {
      open_channel(channels, file.string(), c.mode_text, 3);
      write_bytes(channels, 3, "new");
      close_channel(channels, 3);
    });
    EXPECT_EQ(error, c.error) << '"' << c.mode_text << '"';
    EXPECT_EQ(read_file(file), c.content) << '"' << c.mode_text << '"';
    EXPECT_EQ(channels.open_count(), 0);
  }
}

TEST_F(DataChannel, RelativeNamesAndBackslashes) {
  fs::create_directory(dir / "Sub");
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  create_or_empty(channels, "Sub\\MOVING.DAT", 8);
  write_bytes(channels, 8, "rel");
  close_channel(channels, 8);
  fs::current_path(previous);
  EXPECT_EQ(read_file(dir / "Sub" / "MOVING.DAT"), "rel");
  EXPECT_FALSE(fs::exists(dir / "sub")) << "case is kept";
}

// In a child, whose current directory is then removed under it.
TEST_F(DataChannel, RelativeNamesWithoutACurrentDirectory) {
  const struct {
    const char* name;
    int error;
  } cases[] = {{"MOVING.DAT", kPathNotFound}, {"a*b", kBadFileName}, {"C:MOVING.DAT", kDeviceUnavailable}};
  for (const auto& c : cases) {
    const fs::path gone = dir / "gone";
    fs::create_directory(gone);
    const test::child_status status = test::run_in_child([&] {
      fs::current_path(gone);
      fs::remove(gone);
      channel_table table;
      return error_of([&] { create_or_empty(table, c.name, 8); });
    });
    ASSERT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.exit_code, c.error) << c.name;
  }
}

TEST_F(DataChannel, FilesAreOpenedCloseOnExec) {
  create_or_empty(channels, file.string(), 8);
  open_for_append(channels, (dir / "other").string(), 5);
  for (int number : {8, 5}) {
    const int flags = ::fcntl(channels.find(number)->handle, F_GETFD);
    EXPECT_NE(flags & FD_CLOEXEC, 0) << "channel " << number;
  }
}

TEST_F(DataChannel, TheTableClosesWhatIsOpenWhenItGoes) {
  {
    channel_table table;
    open_for_append(table, file.string(), 5);
    write_bytes(table, 5, "kept");
  }
  EXPECT_EQ(read_file(file), "kept");

  open_for_append(channels, file.string(), 1);
  write_bytes(channels, 1, "more");
  open_for_append(channels, (dir / "second").string(), 255);
  write_bytes(channels, 255, "2");
  close_all_channels(channels);
  EXPECT_EQ(channels.open_count(), 0);
  EXPECT_EQ(read_file(file), "keptmore");
  EXPECT_EQ(read_file(dir / "second"), "2");
}

// --------------------------------------------------------------------------
// File numbers

TEST_F(DataChannel, FileNumbersOneToTwoHundredFiftyFive) {
  for (int number : {0, 256, -1, 1000}) {
    EXPECT_EQ(error_of([&] { create_or_empty(channels, file.string(), number); }), kBadFileNameOrNumber) << number;
    EXPECT_EQ(error_of([&] { write_bytes(channels, number, "x"); }), kBadFileNameOrNumber) << number;
    EXPECT_EQ(error_of([&] { close_channel(channels, number); }), 0) << number;
  }
  EXPECT_FALSE(fs::exists(file)) << "a refused open creates nothing";
  EXPECT_EQ(error_of([&] { write_bytes(channels, 5, "x"); }), kBadFileNameOrNumber) << "not open";
  EXPECT_EQ(error_of([&] { close_channel(channels, 5); }), 0) << "closing a closed number is no error";

  for (int number : {1, 255}) {
    open_for_append(channels, file.string(), number);
    close_channel(channels, number);
    EXPECT_EQ(error_of([&] { write_bytes(channels, number, "x"); }), kBadFileNameOrNumber) << "closed again";
  }
}

TEST_F(DataChannel, ANumberOrAFileOpenTwiceIsAlreadyOpen) {
  fs::create_directory(dir / "d");
  fs::create_symlink(file, dir / "link");
  const fs::path hard = dir / "d" / "hard";
  open_for_append(channels, file.string(), 5);
  write_bytes(channels, 5, "first");
  fs::create_hard_link(file, hard);

  EXPECT_EQ(error_of([&] { create_or_empty(channels, (dir / "other").string(), 5); }), kFileAlreadyOpen);
  EXPECT_FALSE(fs::exists(dir / "other"));
  const std::string spellings[] = {
      file.string(),
      (dir / "d" / ".." / "MOVING.DAT").string(),
      dir.path().string() + "//./MOVING.DAT",
      dir.path().string() + "\\MOVING.DAT",
      (dir / "link").string(),
      hard.string(),
  };
  for (const std::string& name : spellings) {
    EXPECT_EQ(error_of([&] { create_or_empty(channels, name, 6); }), kFileAlreadyOpen) << name;
    EXPECT_EQ(error_of([&] { open_for_append(channels, name, 6); }), kFileAlreadyOpen) << name;
  }
  EXPECT_EQ(channels.open_count(), 1);
  close_channel(channels, 5);
  EXPECT_EQ(read_file(file), "first") << "the refused opens did not cut the file";
}

// --------------------------------------------------------------------------
// Names and paths the file system refuses

TEST_F(DataChannel, NamesAndPathsThatCannotBeOpened) {
  write_file(dir / "plain", "p");
  fs::create_directory(dir / "MOVING.DAT.d");
  const struct {
    std::string name;
    int error;
  } cases[] = {
      {(dir / "missing" / "MOVING.DAT").string(), kPathNotFound},
      {(dir / "plain" / "MOVING.DAT").string(), kPathNotFound},  // a file where a directory should be
      {(dir / "MOVING.DAT.d").string(), kPathFileAccessError},   // a directory where the file should be
      {(dir / "MOVING.DAT.d").string() + "/", kPathFileAccessError},
      {"C:\\GAME\\MOVING.DAT", kDeviceUnavailable},
      {"", kBadFileNameOrNumber},
      {(dir / "a*b").string(), kBadFileName},
      {(dir / "a?b").string(), kBadFileName},
      {(dir / "a;b").string(), kBadFileName},
      {(dir / "a=b").string(), kBadFileName},
      {(dir / "a+b").string(), kBadFileName},
      {(dir / "a\x01" "b").string(), kBadFileName},
      {(dir / std::string(300, 'n')).string(), kBadFileName},     // a component too long
      {"/" + std::string(kPathLimit, 'p'), kBadFileName},        // a path too long
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { create_or_empty(channels, c.name, 8); }), c.error) << c.name;
    EXPECT_EQ(error_of([&] { open_for_append(channels, c.name, 5); }), c.error) << c.name;
  }
  EXPECT_EQ(channels.open_count(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
      << "nothing was created";
}

// Read-only and write-only files, opened by a user the permissions hold for:
// as root the test drops to an unprivileged user in a child process.
TEST_F(DataChannel, AccessRefusedByPermissions) {
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path read_only = dir / "read-only";
  const fs::path write_only = dir / "write-only";
  write_file(read_only, "ro");
  write_file(write_only, "wo");
  fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(write_only, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);

  const struct {
    fs::path file;
    bool append;
    int error;
  } cases[] = {
      {read_only, false, kPathFileAccessError},
      {read_only, true, kPathFileAccessError},
      {write_only, true, kPathFileAccessError},  // an append channel needs read access too
      {dir / "new-file", false, kPathFileAccessError},  // the directory is not writable for the user
      {write_only, false, 0},                    // output needs write access only
  };
  for (const auto& c : cases) {
    const test::child_status status = test::run_in_child(
        [&] {
          channel_table table;
          return error_of([&] {
            if (c.append) {
              open_for_append(table, c.file.string(), 5);
            } else {
              create_or_empty(table, c.file.string(), 5);
            }
            close_channel(table, 5);
          });
        },
        unprivileged());
    if (status.exit_code == test::kChildSetupFailed) GTEST_SKIP() << "cannot drop to an unprivileged user";
    ASSERT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.exit_code, c.error) << c.file << (c.append ? " append" : " output");
  }
  EXPECT_EQ(read_file(read_only), "ro");
  EXPECT_EQ(size_on_disk(write_only), 0) << "the output open emptied it";
  EXPECT_FALSE(fs::exists(dir / "new-file"));
}

TEST_F(DataChannel, TooManyOpenFiles) {
  for (bool append : {false, true}) {
    const test::child_status status = test::run_in_child(
        [&] {
          // One error raised while descriptors are left: a sanitizer runtime
          // reads /proc the first time it checks a dynamic type.
          error_of([] { raise_error(kTooManyFiles); });
          while (::open("/dev/null", O_RDONLY) >= 0) {
          }
          channel_table table;
          return error_of([&] {
            if (append) {
              open_for_append(table, file.string(), 5);
            } else {
              create_or_empty(table, file.string(), 5);
            }
          });
        },
        few_open_files());
    ASSERT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.exit_code, append ? kPathFileAccessError : kTooManyFiles);
  }
}

// A device that is always full: every write fails with ENOSPC. It is no
// regular file, so there is nothing to cut.
TEST_F(DataChannel, AWriteWithoutRoomIsDiskFullAndClosesTheChannel) {
  const std::string full = "/dev/full";
  if (!fs::is_character_file(full)) GTEST_SKIP() << "no " << full;
  create_or_empty(channels, full, 8);
  close_channel(channels, 8);  // the cut is skipped, nothing is buffered
  open_for_append(channels, full, 5);
  write_bytes(channels, 5, byte_run(512));
  EXPECT_EQ(error_of([&] { write_bytes(channels, 5, "x"); }), kDiskFull);
  EXPECT_EQ(channels.find(5), nullptr);

  open_for_append(channels, full, 5);
  write_bytes(channels, 5, "buffered");
  EXPECT_EQ(error_of([&] { close_channel(channels, 5); }), kDiskFull);
  EXPECT_EQ(channels.find(5), nullptr);
}

// --------------------------------------------------------------------------
// The run's hold on its data file

// A read-only file is refused in both writing modes, whoever runs the test
// (root included), before anything is cut; a file this open creates is
// written whatever the umask made of its permissions.
TEST_F(DataChannel, AFileMarkedReadOnlyIsRefusedEvenWhereTheWriteWouldBeGranted) {
  const struct {
    fs::perms permissions;
    int error;
  } cases[] = {
      {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, kPathFileAccessError},
      {fs::perms::none, kPathFileAccessError},
      {fs::perms::owner_read | fs::perms::owner_write, 0},
      {fs::perms::owner_read | fs::perms::others_write, 0},  // some write bit: the kernel decides
  };
  for (const auto& c : cases) {
    for (bool append : {false, true}) {
      fs::remove(file);
      write_file(file, "earlier records");
      fs::permissions(file, c.permissions);
      channel_table table;
      const int error = error_of([&] {
        if (append) {
          open_for_append(table, file.string(), 5);
        } else {
          create_or_empty(table, file.string(), 5);
        }
        close_channel(table, 5);
      });
      fs::permissions(file, fs::perms::owner_all);
      if (!test::running_as_root() && (c.permissions & fs::perms::owner_write) == fs::perms::none &&
          error == kPathFileAccessError) {
        EXPECT_EQ(read_file(file), "earlier records");  // the owner refused by the kernel, as it should be
        continue;
      }
      EXPECT_EQ(error, c.error) << static_cast<int>(c.permissions) << (append ? " append" : " output");
      EXPECT_EQ(read_file(file), c.error != 0 || append ? "earlier records" : "")
          << static_cast<int>(c.permissions) << (append ? " append" : " output");
    }
  }

  const mode_t previous = ::umask(0777);
  const int error = error_of([&] {
    channel_table table;
    create_or_empty(table, (dir / "new").string(), 8);
    write_bytes(table, 8, "n");
    close_channel(table, 8);
  });
  ::umask(previous);
  EXPECT_EQ(error, 0) << "a file made by the open itself";
  fs::permissions(dir / "new", fs::perms::owner_all);
  EXPECT_EQ(read_file(dir / "new"), "n");
}

// Two runs on one file: the second is refused with 70 before it cuts, for as
// long as the first one runs; the hold outlives the closes between pictures.
TEST_F(DataChannel, ASecondRunOnTheHeldFileIsRefusedUntilTheFirstEnds) {
  create_or_empty(channels, file.string(), 8);
  close_channel(channels, 8);
  open_for_append(channels, file.string(), 5);
  write_bytes(channels, 5, "first run");
  close_channel(channels, 5);

  for (const std::string& name : {file.string(), (dir / "moving.dat").string()}) {
    channel_table second;
    EXPECT_EQ(error_of([&] { create_or_empty(second, name, 8); }), kPermissionDenied) << name;
    EXPECT_EQ(second.open_count(), 0);
  }
  EXPECT_EQ(read_file(file), "first run");

  // The same run may empty its file again.
  create_or_empty(channels, file.string(), 8);
  close_channel(channels, 8);
  EXPECT_EQ(size_on_disk(file), 0);

  close_run(channels);
  EXPECT_EQ(channels.hold().handle, -1);
  channel_table later;
  EXPECT_EQ(error_of([&] { create_or_empty(later, file.string(), 8); }), 0) << "the first run has ended";
  close_all_channels(later);
  EXPECT_EQ(later.hold().handle, -1);
  channel_table after_that;
  EXPECT_EQ(error_of([&] { create_or_empty(after_that, file.string(), 8); }), 0) << "a fatal end lets it go too";
}

// A data file removed or replaced during the run is not written to (nor made
// again), and is not synced as if it were the run's: the run fails with 70
// and the replacement stays as it was.
TEST_F(DataChannel, AnAppendToTheHeldNameFindsTheFileTheRunEmptied) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> change;
    const char* left;  // the file under the name afterwards; nullptr: none
  } cases[] = {
      {"removed", [](const fs::path& f) { fs::remove(f); }, nullptr},
      {"replaced", [](const fs::path& f) {
         write_file(f.string() + ".new", "another file");
         fs::rename(f.string() + ".new", f);
       }, "another file"},
  };
  for (const auto& c : cases) {
    fs::remove(file);
    channel_table table;
    create_or_empty(table, file.string(), 8);
    close_channel(table, 8);
    open_for_append(table, file.string(), 5);
    write_bytes(table, 5, "record 1");
    close_channel(table, 5);
    c.change(file);
    EXPECT_EQ(error_of([&] { open_for_append(table, file.string(), 5); }), kPermissionDenied) << c.name;
    EXPECT_EQ(table.open_count(), 0);
    // Changed during the last record: the end of the run finds it out.
    EXPECT_EQ(error_of([&] { sync_run(table); }), kPermissionDenied) << c.name;
    EXPECT_EQ(error_of([&] { close_run(table); }), kPermissionDenied) << c.name;
    EXPECT_EQ(table.hold().handle, -1) << c.name << ": let go all the same";
    if (c.left == nullptr) {
      EXPECT_FALSE(fs::exists(file)) << c.name << ": made again";
    } else {
      EXPECT_EQ(read_file(file), c.left) << c.name;
    }
  }
  // Another name is no concern of the hold.
  channel_table table;
  create_or_empty(table, file.string(), 8);
  close_channel(table, 8);
  open_for_append(table, (dir / "elsewhere").string(), 5);
  close_channel(table, 5);
  EXPECT_TRUE(fs::exists(dir / "elsewhere"));
}

// The normal end writes the data file through to the disk, and a disk that
// fails then fails the run.
TEST_F(DataChannel, TheRunEndsWithTheDataFileSynced) {
  const struct {
    int os_error;  // of fdatasync; 0: it succeeds
    int error;
  } cases[] = {{0, 0}, {EIO, kDeviceIoError}, {ENOSPC, kDiskFull}, {EDQUOT, kDiskFull}, {EROFS, kDeviceIoError}};
  for (const auto& c : cases) {
    fs::remove(file);
    const test::child_status status = test::run_in_child([&] {
      // Every fdatasync fails, with EIO when the run itself is to succeed: a
      // run that does not sync would still end with 0.
      const int injected = c.os_error == 0 ? EIO : c.os_error;
      if (!test::install_syscall_fault({SYS_fdatasync, injected})) return test::kChildSetupFailed;
      channel_table table;
      return error_of([&] {
        create_or_empty(table, file.string(), 8);
        close_channel(table, 8);
        open_for_append(table, file.string(), 5);
        write_bytes(table, 5, "all records");
        close_channel(table, 5);
        if (c.os_error == 0) {
          close_all_channels(table);  // the way out after a failure does not wait for the disk
        } else {
          close_run(table);
        }
      });
    });
    if (status.exit_code == test::kChildSetupFailed) GTEST_SKIP() << "no seccomp filter";
    ASSERT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.exit_code, c.error) << "errno " << c.os_error;
    EXPECT_EQ(read_file(file), "all records") << "errno " << c.os_error;
  }
}

// Only a pipe or a device may skip the seek to the end; a regular file that
// refuses it is not appended to at offset 0.
TEST_F(DataChannel, OnlyAFileWithoutAnEndMaySkipTheSeek) {
  write_file(file, "kept");
  const test::child_status status = test::run_in_child([&] {
    if (!test::install_syscall_fault({SYS_lseek, ESPIPE, std::pair{2u, static_cast<std::uint32_t>(SEEK_END)}})) {
      return test::kChildSetupFailed;
    }
    channel_table table;
    return error_of([&] {
      open_for_append(table, file.string(), 5);
      write_bytes(table, 5, "lost");
      close_channel(table, 5);
    });
  });
  if (status.exit_code == test::kChildSetupFailed) GTEST_SKIP() << "no seccomp filter";
  ASSERT_TRUE(status.exited) << "signal " << status.signal;
  EXPECT_EQ(status.exit_code, kPathFileAccessError);
  EXPECT_EQ(read_file(file), "kept");

  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  open_for_append(channels, fifo.string(), 5);  // read and write: the open does not wait for a reader
  write_bytes(channels, 5, "through");
  close_channel(channels, 5);
}

// An existing file spelt in another case is the one that is opened; with two
// such files the name is taken as typed.
TEST_F(DataChannel, AnExistingFileIsFoundWhateverTheCaseOfItsName) {
  write_file(dir / "moving.dat", "old");
  create_or_empty(channels, file.string(), 8);
  close_channel(channels, 8);
  open_for_append(channels, file.string(), 5);
  write_bytes(channels, 5, "new");
  close_channel(channels, 5);
  close_run(channels);
  EXPECT_EQ(read_file(dir / "moving.dat"), "new");
  EXPECT_FALSE(fs::exists(file)) << "no second file beside it";

  write_file(dir / "Moving.Dat", "other");
  channel_table table;
  create_or_empty(table, file.string(), 8);
  close_channel(table, 8);
  EXPECT_TRUE(fs::exists(file)) << "two candidates: the name as typed";
  EXPECT_EQ(read_file(dir / "moving.dat"), "new");
  EXPECT_EQ(read_file(dir / "Moving.Dat"), "other");
}

// Failures name the operation and the name as it was given.
TEST_F(DataChannel, FailuresNameTheOperationAndTheName) {
  const auto raised = [](const std::function<void()>& action) -> std::pair<std::string, std::string> {
    try {
      action();
    } catch (const platform_error& error) {
      return {error.operation(), error.path()};
    }
    return {};
  };
  const std::string missing = (dir / "missing" / "MOVING.DAT").string();
  EXPECT_EQ(raised([&] { create_or_empty(channels, missing, 8); }), std::pair(std::string("create"), missing));
  EXPECT_EQ(raised([&] { open_for_append(channels, missing, 5); }), std::pair(std::string("open"), missing));
  if (fs::is_character_file("/dev/full")) {
    open_for_append(channels, "/dev/full", 5);
    write_bytes(channels, 5, "buffered");
    EXPECT_EQ(raised([&] { close_channel(channels, 5); }), std::pair(std::string("write to"), std::string("/dev/full")));
  }
}

}  // namespace
}  // namespace qelto::platform
