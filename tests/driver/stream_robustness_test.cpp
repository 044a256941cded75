// The converter on standard streams that are not plain files: a non-blocking
// input whose answers come later, and an output whose reader has gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace qelto::test {
namespace {

namespace fs = std::filesystem;

constexpr char kAnswers[] = "out/\ngifs/\na.gif\nb.gif\nc.gif\n";
// The GIFs do not exist: a run that reaches its end exits with 1.
constexpr int kFinished = 1;

// Starts the converter in `dir` on the given descriptors, with the default
// SIGPIPE disposition a shell would give it.
pid_t start_qelto(const fs::path& dir, int in, int out) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    if (::chdir(dir.c_str()) != 0) _exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execl(QELTO_BINARY, QELTO_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int exit_code_of(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::uintmax_t data_file_size(const fs::path& dir) {
  std::error_code ignored;
  return fs::file_size(dir / "out" / "MOVING.DAT", ignored);
}

TEST(StreamRobustness, NonBlockingInputWithoutAnswersYetIsWaitedFor) {
  temp_dir dir;
  fs::create_directory(dir / "out");
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::fcntl(input[0], F_SETFL, O_NONBLOCK), 0);
  const int null = ::open("/dev/null", O_WRONLY);
  const pid_t pid = start_qelto(dir.path(), input[0], null);
  ::close(input[0]);
  ::close(null);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(::write(input[1], kAnswers, sizeof kAnswers - 1), static_cast<ssize_t>(sizeof kAnswers - 1));
  ::close(input[1]);
  EXPECT_EQ(exit_code_of(pid), kFinished) << "have an early end, want the answers waited for";
  EXPECT_EQ(data_file_size(dir.path()), 96000u);
}

TEST(StreamRobustness, OutputWhoseReaderIsGoneDoesNotStopTheConversion) {
  temp_dir dir;
  fs::create_directory(dir / "out");
  std::ofstream(dir / "answers") << kAnswers;
  const int in = ::open((dir / "answers").c_str(), O_RDONLY);
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  ::close(output[0]);  // nobody reads
  const pid_t pid = start_qelto(dir.path(), in, output[1]);
  ::close(in);
  ::close(output[1]);
  EXPECT_EQ(exit_code_of(pid), kFinished) << "have death by SIGPIPE (141), want a finished run";
  EXPECT_EQ(data_file_size(dir.path()), 96000u);
}

}  // namespace
}  // namespace qelto::test
