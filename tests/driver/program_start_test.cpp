// The converter's start: its command line, standard descriptors that are
// closed, a file size limit, and memory that runs out before anything can be
// shown.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <regex>
#include <string>
#include <thread>

#include "driver/program.h"
#include "support/child_process.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

// While set, every allocation through operator new fails: the test's child
// runs the program with no memory at all.
namespace {
std::atomic<bool> g_refuse_allocations{false};
}

// The replacement pair is malloc and free throughout; GCC sees only free
// where it inlines a delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (g_refuse_allocations.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace qelto::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kAnswers[] = "out/\ngifs/\na.gif\nb.gif\nc.gif\n";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProgramStart, HelpAndVersionAnswerWithoutADialogue) {
  struct arg_case {
    std::vector<std::string> args;
    int status;
    const char* out;  // regex
    const char* err;  // regex
  };
  const arg_case cases[] = {
      {{"--help"}, 0, "Usage: qelto\n[^]*Exit status: [^]*movingdat[^]*", ""},
      {{"-h"}, 0, "Usage: qelto\n[^]*", ""},
      {{"--version"}, 0, "qelto [0-9]+\\.[0-9]+\\.[0-9]+\n", ""},
      {{"--frobnicate"}, 2, "", "qelto: unexpected argument '--frobnicate'\nUsage: qelto\n[^]*"},
      // Names are answers to type, or pictures for movingdat pack.
      {{"out/"}, 2, "",
       "qelto: qelto takes no file names: it asks for them [^]*answers[^]*"
       "movingdat pack IMAGE1 IMAGE2 IMAGE3 -o MOVING.DAT\nTry 'qelto --help'[^]*"},
      {{"a.gif", "my b.gif", "c.gif"}, 2, "",
       "qelto: [^]*Type the names as its answers[^]*\n"
       "  movingdat pack a.gif 'my b.gif' c.gif -o MOVING.DAT\n[^]*"},
      {{"--help", "x"}, 2, "", "qelto: unexpected argument 'x'\nUsage: qelto\n[^]*"},
      {{"-\x1b]2;x\a"}, 2, "", "qelto: unexpected argument '-\\\\x1B\\]2;x\\\\x07'\nUsage: qelto\n[^]*"},
      {{"a.gif", "\x1b]2;x\a", "c.gif"}, 2, "", "[^]*movingdat pack a.gif \\$'\\\\x1B\\]2;x\\\\x07' c.gif -o[^]*"},
  };
  for (const arg_case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    temp_dir dir;
    const auto run = run_program(QELTO_BINARY, kAnswers, dir.path(), c.args);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out))) << run.out;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << run.err;
    EXPECT_TRUE(fs::is_empty(dir.path())) << "no data file";
  }
}

// The answer to --help or --version that cannot be written is no success.
TEST(ProgramStart, HelpAndVersionOnAFullDiskFail) {
  temp_dir dir;
  const std::string program = QELTO_BINARY;
  for (const char* arg : {"--help", "--version"}) {
    SCOPED_TRACE(arg);
    const child_status status = run_in_child([&] {
      const int full = ::open("/dev/full", O_WRONLY);
      const int err = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (full < 0 || err < 0 || ::dup2(full, 1) < 0 || ::dup2(err, 2) < 0) return kChildSetupFailed;
      char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(arg), nullptr};
      ::execv(program.c_str(), argv);
      return kChildExecFailed;
    });
    if (status.exit_code == kChildSetupFailed) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(status.exit_code, driver::kOutputFailedStatus);
    EXPECT_EQ(read_file(dir / "stderr"), "qelto: could not write the standard output: No space left on device\n");
  }
}

// The program as a child whose descriptors 1 and 2 are closed and whose
// standard input is a pipe the test holds.
TEST(ProgramStart, ClosedStandardDescriptorsAreNotTakenByFiles) {
  temp_dir dir;
  fs::create_directory(dir / "out");
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  const std::string program = QELTO_BINARY;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0 || ::dup2(input[0], 0) < 0) ::_exit(kChildSetupFailed);
    ::close(input[0]);
    ::close(input[1]);
    ::close(1);
    ::close(2);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(program.c_str(), argv);
    ::_exit(kChildExecFailed);
  }
  ::close(input[0]);

  // While the dialogue waits for its answers, 1 and 2 are open on /dev/null.
  const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
  std::error_code ec;
  bool filled = false;
  for (auto until = std::chrono::steady_clock::now() + 5s; !filled && std::chrono::steady_clock::now() < until;) {
    filled = fs::read_symlink(fds / "1", ec) == "/dev/null" && fs::read_symlink(fds / "2", ec) == "/dev/null";
    if (!filled) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(filled) << "descriptors 1 and 2 are still closed";

  ASSERT_EQ(::write(input[1], kAnswers, sizeof kAnswers - 1), static_cast<ssize_t>(sizeof kAnswers - 1));
  ::close(input[1]);
  int raw = 0;
  ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1) << "the GIFs do not exist";
  EXPECT_EQ(read_file(dir / "out" / "MOVING.DAT"), std::string(96000, '\0'));
}

// A file size limit, with SIGXFSZ as the shell leaves it: the write that
// does not fit is "Disk full", and the bytes that fitted stay.
TEST(ProgramStart, FileSizeLimitIsDiskFullNotDeath) {
  temp_dir dir;
  fs::create_directory(dir / "out");
  temp_dir io;
  std::ofstream(io / "stdin") << kAnswers;
  const int in = ::open((io / "stdin").c_str(), O_RDONLY);
  const int out = ::open((io / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  const std::string program = QELTO_BINARY;
  child_limits limits;
  limits.file_size = 10240;  // a whole number of the channel's 512-byte writes: the next one meets the limit
  const child_status status = run_in_child(
      [&] {
        ::signal(SIGXFSZ, SIG_DFL);
        if (::chdir(dir.path().c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) return kChildSetupFailed;
        char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execv(program.c_str(), argv);
        return kChildExecFailed;
      },
      limits);
  ::close(in);
  ::close(out);
  ASSERT_TRUE(status.exited) << "killed by signal " << status.signal;
  EXPECT_EQ(status.exit_code, 61);
  EXPECT_TRUE(std::regex_search(read_file(io / "stdout"), std::regex("\r\nDisk full in module QELTO ")));
  EXPECT_EQ(read_file(dir / "out" / "MOVING.DAT"), std::string(10240, '\0'));
}

// No memory from the start: no console can be made, so the report is one
// plain line on standard error, and the status is 7.
TEST(ProgramStart, NoMemoryBeforeTheConsoleIsAPlainReport) {
  temp_dir io;
  std::ofstream(io / "stdin") << kAnswers;
  const int in = ::open((io / "stdin").c_str(), O_RDONLY);
  const int out = ::open((io / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open((io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  ASSERT_GE(err, 0);
  const child_status status = run_in_child([&] {
    g_refuse_allocations = true;
    const int code = driver::run_program(in, out, err);
    g_refuse_allocations = false;
    return code;
  });
  ::close(in);
  ::close(out);
  ::close(err);
  ASSERT_TRUE(status.exited) << "killed by signal " << status.signal;
  EXPECT_EQ(status.exit_code, 7) << "126: bad_alloc escaped";
  EXPECT_EQ(read_file(io / "stderr"), "qelto: Out of memory\n");
  EXPECT_EQ(read_file(io / "stdout"), "");
}

}  // namespace
}  // namespace qelto::test
