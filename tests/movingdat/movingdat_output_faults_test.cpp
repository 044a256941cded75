// movingdat's output path under faults from outside: a signal while a
// temporary exists, a file size limit, targets in the system's directories.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/image_fixtures.h"
#include "support/file_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qelto {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

void write_picture(const fs::path& path) {
  test::write_file(path, test::encode_as(test::gradient_picture(400, 300).get(), ".png"));
}

// Every signal whose default action ends the process, each delivered while
// the temporary exists: it is removed and the process ends by that signal
// (no core file is written: the core dumping ones run with ulimit -c 0).
// SIGPIPE is not in the table: the test runs its children with it ignored,
// and an ignored signal stays ignored.
TEST(MovingdatOutputFaults, ASignalWhileATemporaryExistsRemovesItAndEndsByTheSignal) {
  const int terminating[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,  SIGUSR1,
                             SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGRTMIN, SIGRTMAX};
  for (const int signal_number : terminating) {
    for (const char* command : {"prepare", "pack"}) {
      test::temp_dir dir;
      write_picture(dir / "in.png");
      std::vector<std::string> args = {"-c", "ulimit -c 0; exec /usr/bin/env \"$@\"", "sh",
                                       "LD_PRELOAD=" QELTO_FSYNC_SIGNAL_SHIM,
                                       "QELTO_TEST_SIGNAL=" + std::to_string(signal_number),
                                       "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
                                       QELTO_MOVINGDAT, command, "in.png"};
      if (std::string(command) == "pack") args.insert(args.end(), {"in.png", "in.png", "-o", "MOVING.DAT"});
      else args.insert(args.end(), {"-o", "out.gif"});
      const auto r = test::run_program("/bin/sh", "", dir.path(), args);
      EXPECT_EQ(r.signal, signal_number) << command << ": " << r.err;
      EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"in.png"}) << command << " " << signal_number;
    }
  }
}

TEST(MovingdatOutputFaults, AFileSizeLimitIsAMessageAndExitOne) {
  test::temp_dir dir;
  write_picture(dir / "in.png");
  const auto r = test::run_program("/bin/sh", "", dir.path(),
                                   {"-c", "ulimit -f 1; exec \"$0\" prepare in.png -o out.gif", QELTO_MOVINGDAT});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("movingdat: out.gif: cannot write: File too large (no file was replaced)"),
            std::string::npos) << r.err;
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"in.png"});
}

TEST(MovingdatOutputFaults, TargetsInTheSystemsDirectoriesAreRefused) {
  test::temp_dir dir;
  write_picture(dir / "in.png");
  fs::create_directory_symlink("/dev", dir / "devices");
  const std::string probe = "movingdat-test-" + std::to_string(::getpid()) + ".gif";
  struct target_case {
    std::string target;
    std::string want;
  };
  const std::vector<target_case> cases = {
      {"/dev/" + probe, "refused: /dev is the system's, not a place for movingdat's files"},
      {"devices/" + probe, "refused: /dev is the system's"},
      {"/proc/self/" + probe, "refused: /proc is the system's"},
      {"/sys/" + probe, "refused: /sys is the system's"},
  };
  for (const auto& c : cases) {
    const auto r = test::run_program(QELTO_MOVINGDAT, "", dir.path(), {"prepare", "in.png", "-o", c.target, "--force"});
    EXPECT_EQ(r.exit_status, 1) << c.target;
    EXPECT_NE(r.err.find("movingdat: " + c.target + ": " + c.want), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status("/dev/" + probe))) << c.target;
  }
  // /dev/stdout as the data file, as root with --force: the link stays.
  const auto before = fs::read_symlink("/dev/stdout");
  const auto r = test::run_program(QELTO_MOVINGDAT, "", dir.path(), {"pack", "in.png", "in.png", "in.png", "-o", "/dev/stdout", "--force"});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
  EXPECT_EQ(fs::read_symlink("/dev/stdout"), before);
}

}  // namespace
}  // namespace qelto
