// movingdat's files on disk: outputs replace their targets whole (through a
// temporary beside them), never through a symlink, never in part on a full
// disk; FIFOs and other special files are refused, not waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qelto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bytes = std::vector<std::uint8_t>;

// One picture's size in a data file: 320 x 200 pixels at two to a byte, 64,000 / 2. A file of one
// record gives unpack one picture, two records two, three the full 96,000 bytes.
constexpr std::size_t kRecord = 32000;

// Names in `args` resolve against `cwd`, and the tool's messages repeat them as typed. That is why
// the tests can look for "out/picture-1.gif" without knowing the temporary directory's path.
test::program_result movingdat(const fs::path& cwd, const std::vector<std::string>& args) {
  // Short: a run that waits on a FIFO shows as timed out instead of hanging the test.
  return test::run_program(QELTO_MOVINGDAT, "", cwd, args, 20s);
}

// Follows symlinks. A file that cannot be opened reads as no bytes, so a lost target fails the
// comparison with kMine like a changed one.
bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on disk
// before the tool is started.
void write_file(const fs::path& path, const bytes& content) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()),
             static_cast<std::streamsize>(content.size()));
}

// mt19937's sequence is fixed by the C++ standard, so a seed gives the same bytes on each run and
// platform.
bytes random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(random());
  return b;
}

// More than six bytes are wanted, so a file that stops after the signature does not count. The
// size test also has to come first, since the iterator range takes six bytes.
bool is_gif(const fs::path& path) {
  const bytes b = read_file(path);
  return b.size() > 6 && std::string(b.begin(), b.begin() + 6) == "GIF89a";
}

// Symlinks are listed under their own names and dot files are included, so a temporary left beside
// the outputs shows up in the comparison.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Not a GIF, so an old file that was kept and one that was replaced cannot be confused.
const bytes kMine = {'m', 'i', 'n', 'e'};

// ---------------------------------------------------------------------------
// unpack's GIFs

TEST(MovingdatOutput, ForceReplacesASymlinkAtTheTargetAndLeavesWhatItPointedTo) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(kRecord, 1));
  fs::create_directories(dir / "out");
  write_file(dir / "outside.gif", kMine);
  // A relative link resolves from its own directory: "../outside.gif" in out/ is outside.gif
  // beside it, the file written above.
  fs::create_symlink("../outside.gif", dir / "out" / "picture-1.gif");

  // The plain run has to leave the link in place, because the forced run below needs it.
  const auto refused = movingdat(dir.path(), {"unpack", "MOVING.DAT", "-o", "out"});
  EXPECT_EQ(refused.exit_status, 1) << refused.err;
  EXPECT_NE(refused.err.find("not overwriting out/picture-1.gif (use --force to replace)"),
            std::string::npos)
      << refused.err;

  const auto forced = movingdat(dir.path(), {"unpack", "MOVING.DAT", "-o", "out", "--force"});
  EXPECT_EQ(forced.exit_status, 0) << forced.err;
  EXPECT_EQ(read_file(dir / "outside.gif"), kMine) << "written through the symlink";
  // is_symlink looks at the name itself, while is_gif reads through it. Both together show that a
  // real file now stands where the link stood.
  EXPECT_FALSE(fs::is_symlink(dir / "out" / "picture-1.gif"));
  EXPECT_TRUE(is_gif(dir / "out" / "picture-1.gif"));
  EXPECT_EQ(names_in(dir / "out"), (std::set<std::string>{"picture-1.gif"}));
}

TEST(MovingdatOutput, ADanglingSymlinkCountsAsAnExistingFile) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(kRecord, 2));
  fs::create_directories(dir / "out");
  // Even the link's parent directory is missing, so a check that follows the link would find
  // nothing there and go on to write.
  fs::create_symlink("nowhere/picture.gif", dir / "out" / "picture-1.gif");
  const auto r = movingdat(dir.path(), {"unpack", "MOVING.DAT", "-o", "out"});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_NE(r.err.find("not overwriting out/picture-1.gif"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "out" / "picture-1.gif"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(MovingdatOutput, NewFilesGetTheUmasksModeNotAPrivateOne) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(kRecord, 3));
  // The child inherits the mask: 0666 & ~027 = 0640. The mask is put back before the first ASSERT,
  // which could leave the test early and pass 027 on to later tests.
  const mode_t saved = ::umask(027);
  const auto r = movingdat(dir.path(), {"unpack", "MOVING.DAT"});
  ::umask(saved);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "picture-1.gif").c_str(), &st), 0);
  // A temporary made as mkstemp makes it has mode 0600 and would keep that through the rename
  // unless the mode is set.
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "have " << std::oct << (st.st_mode & 0777);
}

// A full disk while the second GIF is written: the first one's temporary is
// complete by then, so only an all-or-nothing write leaves the first old GIF.
TEST(MovingdatOutput, AFullDiskLeavesTheOldGifsAndNoTemporaries) {
  test::temp_dir dir;
  // Picture 1 all colour 0 (a GIF of a few kilobytes), pictures 2 and 3 noise
  // (some 40 kilobytes each).
  bytes data(3 * kRecord, 0);
  const bytes noise = random_bytes(2 * kRecord, 4);
  // Bytes 0 to 31,999 stay zero as picture 1; the noise fills 32,000 to 95,999, pictures 2 and 3.
  std::copy(noise.begin(), noise.end(), data.begin() + kRecord);
  write_file(dir / "MOVING.DAT", data);
  fs::create_directories(dir / "out");
  const std::set<std::string> old_names = {"picture-1.gif", "picture-2.gif", "picture-3.gif"};
  for (const auto& name : old_names) write_file(dir / "out" / name, kMine);

  test::child_limits limits;
  // Between the two sizes: picture 1's few kilobytes fit in 20,000 bytes, a noise picture's 40
  // kilobytes do not, so the failure comes at the second GIF.
  limits.file_size = 20000;
  // By default a write past the file size limit ends the process with SIGXFSZ. Ignored, the write
  // fails with EFBIG, and the tool's own error path is what gets tested.
  limits.ignore_sigxfsz = true;
  const auto status =
      test::run_program({QELTO_MOVINGDAT, "unpack", (dir / "MOVING.DAT").string(), "-o",
                         (dir / "out").string(), "--force"},
                        limits);
  ASSERT_TRUE(status.exited) << "signal " << status.signal;
  EXPECT_EQ(status.exit_code, 1);
  for (const auto& name : old_names) EXPECT_EQ(read_file(dir / "out" / name), kMine) << name;
  EXPECT_EQ(names_in(dir / "out"), old_names);

  // With room the same run replaces all three.
  limits.file_size.reset();
  const auto roomy =
      test::run_program({QELTO_MOVINGDAT, "unpack", (dir / "MOVING.DAT").string(), "-o",
                         (dir / "out").string(), "--force"},
                        limits);
  EXPECT_EQ(roomy.exit_code, 0);
  for (const auto& name : old_names) EXPECT_TRUE(is_gif(dir / "out" / name)) << name;
  EXPECT_EQ(names_in(dir / "out"), old_names);
}

// A directory the user cannot write to (run as nobody when the test runs as root).
TEST(MovingdatOutput, ATemporaryThatCannotBeCreatedReplacesNothing) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(kRecord, 5));
  fs::create_directories(dir / "out");
  write_file(dir / "out" / "picture-1.gif", kMine);
  // 0755: the child may run as another user and still has to pass through this directory to reach
  // MOVING.DAT and out.
  fs::permissions(dir.path(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  // 0555: the directory can be listed and entered, but no name can be created or renamed in it.
  fs::permissions(dir / "out", fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  test::child_limits limits;
  // Root is not held by permission bits, so as root the run would succeed and test nothing.
  limits.unprivileged = test::running_as_root();
  const auto status =
      test::run_program({QELTO_MOVINGDAT, "unpack", (dir / "MOVING.DAT").string(), "-o",
                         (dir / "out").string(), "--force"},
                        limits);
  // Without write permission the entries of out could not be removed when `dir` goes.
  fs::permissions(dir / "out", fs::perms::owner_all);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.exit_code, 1);
  EXPECT_EQ(read_file(dir / "out" / "picture-1.gif"), kMine);
  EXPECT_EQ(names_in(dir / "out"), (std::set<std::string>{"picture-1.gif"}));
}

// Targets that are not regular files are refused with or without --force,
// before any GIF is written, and without waiting on a FIFO.
TEST(MovingdatOutput, SpecialFilesAtATargetAreRefused) {
  // `make` puts the obstacle at the given path, and `says` is the part of the message after the
  // path. The lambdas capture nothing, so they convert to plain function pointers.
  struct target_case {
    const char* name;
    void (*make)(const fs::path&);
    const char* says;
  };
  const target_case cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "is a FIFO"},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, "is a directory"},
  };
  for (const target_case& c : cases) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (force ? " with --force" : ""));
      test::temp_dir dir;
      // Two records, with the obstacle at the second target: picture 1 could be written, so its
      // absence from the listing below shows that the targets are checked before the first write.
      write_file(dir / "MOVING.DAT", random_bytes(2 * kRecord, 6));
      fs::create_directories(dir / "out");
      c.make(dir / "out" / "picture-2.gif");
      std::vector<std::string> args = {"unpack", "MOVING.DAT", "-o", "out"};
      if (force) args.push_back("--force");
      const auto r = movingdat(dir.path(), args);
      EXPECT_FALSE(r.timed_out) << "waited on the target";
      EXPECT_EQ(r.exit_status, 1) << r.err;
      EXPECT_NE(r.err.find(std::string("out/picture-2.gif: ") + c.says), std::string::npos)
          << r.err;
      EXPECT_EQ(names_in(dir / "out"), (std::set<std::string>{"picture-2.gif"}));
    }
  }
}

// ---------------------------------------------------------------------------
// Inputs

// Each command refuses an input that is not a regular file at once, with exit
// status 1, instead of waiting for a writer to open the FIFO.
TEST(MovingdatInput, SpecialFilesAreRefusedNotWaitedOn) {
  // `says` holds the name as typed, so the link cases also show that a link is reported under its
  // own name but judged by what it points to.
  struct input_case {
    std::vector<std::string> args;
    const char* says;
  };
  const input_case cases[] = {
      {{"unpack", "fifo"}, "fifo: is a FIFO, want a data file"},
      {{"view", "fifo"}, "fifo: is a FIFO, want a data file"},
      {{"check", "fifo"}, "fifo: is a FIFO, want a GIF file"},
      {{"check", "link"}, "link: is a FIFO, want a GIF file"},
      {{"check", "good.gif", "fifo"}, "fifo: is a FIFO, want a GIF file"},
      {{"unpack", "link"}, "link: is a FIFO, want a data file"},
      {{"unpack", "/dev/zero"}, "/dev/zero: is a device, want a data file"},
      {{"check", "sub"}, "sub: is a directory, want a GIF file"},
  };
  test::temp_dir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink("fifo", dir / "link");
  fs::create_directory(dir / "sub");
  // Only the start of a signature. The file stands before the FIFO in one case, and the empty
  // standard output wanted below means that the FIFO is refused before a report on this file is
  // printed.
  write_file(dir / "good.gif", {'G', 'I', 'F'});
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const auto r = movingdat(dir.path(), c.args);
    EXPECT_FALSE(r.timed_out) << "waited on the input";
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace qelto
