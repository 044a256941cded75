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
#include <iterator>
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
// SIGPIPE disposition a shell would give it; standard error goes to
// dir/stderr.
pid_t start_qelto(const fs::path& dir, int in, int out) {
  const std::string err_path = (dir / "stderr").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    if (::chdir(dir.c_str()) != 0) _exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    ::execl(QELTO_BINARY, QELTO_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

std::string stderr_of(const fs::path& dir) {
  std::ifstream in(dir / "stderr");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int exit_code_of(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr std::uintmax_t kNoDataFile = static_cast<std::uintmax_t>(-1);

// kNoDataFile when out/MOVING.DAT does not exist.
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

// Output that cannot be written does not stop the conversion; it is said
// once on standard error at the end, and the status is not 0.
TEST(StreamRobustness, FailedOutputIsReportedAtTheEnd) {
  struct output_case {
    const char* name;
    bool full_disk;        // /dev/full, else a pipe nobody reads
    const char* answers;
    int exit_status;       // 74 after a normal end (here 1 otherwise: no GIFs); a fatal error keeps its number
    const char* reason;
    std::uintmax_t data_bytes;
  };
  const output_case cases[] = {
      {"PipeWithoutReader", false, kAnswers, 74, "Broken pipe", 96000},
      {"FullDisk", true, kAnswers, 74, "No space left on device", 96000},
      {"FullDiskAndPathNotFound", true, "nodir/\ngifs/\na.gif\nb.gif\nc.gif\n", 76, "No space left on device",
       kNoDataFile},
  };
  for (const output_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    fs::create_directory(dir / "out");
    std::ofstream(dir / "answers") << c.answers;
    const int in = ::open((dir / "answers").c_str(), O_RDONLY);
    int out = -1;
    if (c.full_disk) {
      out = ::open("/dev/full", O_WRONLY);
    } else {
      int output[2];
      ASSERT_EQ(::pipe(output), 0);
      ::close(output[0]);  // nobody reads
      out = output[1];
    }
    const pid_t pid = start_qelto(dir.path(), in, out);
    ::close(in);
    ::close(out);
    EXPECT_EQ(exit_code_of(pid), c.exit_status) << "have death by SIGPIPE (141) or a silent 0, want "
                                                << c.exit_status;
    EXPECT_EQ(data_file_size(dir.path()), c.data_bytes);
    const std::string err = stderr_of(dir.path());
    const std::string line = std::string("qelto: could not write the standard output: ") + c.reason + "\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line), err.rfind(line)) << "said once";
  }
}

// Standard input that fails: each ends the run with its report before any
// file is touched.
TEST(StreamRobustness, FailingStandardInputIsReportedBeforeAnyFileIsTouched) {
  std::string long_save_path;  // cut at 255 bytes it would be "out/m": out/mMOVING.DAT
  for (int i = 0; i < 125; ++i) long_save_path += "./";
  long_save_path += "out/missing/";
  struct input_case {
    const char* name;
    bool directory;       // standard input is a directory: a read fails (EISDIR)
    std::string answers;  // else these bytes
    int exit_status;
    const char* report;
    const char* err;  // the plain line on standard error
  };
  const input_case cases[] = {
      {"ReadError", true, "", 57, "Device I/O error",
       "qelto: cannot read the standard input: Device I/O error (57)\n"},
      {"EndOfInput", false, "out/\n", 62, "Input past end of file", "qelto: Input past end of file (62)\n"},
      {"AnswerOver255Bytes", false, long_save_path + "\ngifs/\na.gif\nb.gif\nc.gif\n", 64, "Bad file name",
       "qelto: cannot take an answer of more than 255 bytes from the standard input: Bad file name (64)\n"},
  };
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    fs::create_directory(dir / "out");
    std::ofstream(dir / "answers") << c.answers;
    const int in = c.directory ? ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY)
                               : ::open((dir / "answers").c_str(), O_RDONLY);
    const fs::path out_path = dir / "stdout";
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = start_qelto(dir.path(), in, out);
    ::close(in);
    ::close(out);
    EXPECT_EQ(exit_code_of(pid), c.exit_status);
    std::ifstream written(out_path);
    const std::string text{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find(std::string("\r\n") + c.report + " in module QELTO    at address "), std::string::npos)
        << text;
    EXPECT_EQ(stderr_of(dir.path()), c.err);
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "nothing may be written";
  }
}

}  // namespace
}  // namespace qelto::test
