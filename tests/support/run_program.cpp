/*
 * Forks a child with three pipes as its standard streams, then runs one poll loop that writes the
 * input and drains both outputs together, so that neither process waits forever on a full pipe.
 * The loop ends once both outputs reach end of file or the time limit passes. Only then is the
 * child reaped and its wait status turned into the result.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace qelto::test {

namespace {

struct pipe_pair {
  int read = -1;
  int write = -1;
};

// Close-on-exec keeps the original pipe ends out of the started program; the dup2 copies do not
// inherit the flag and survive. A program still holding the write end of its own input would never
// read end of file there.
pipe_pair make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {fds[0], fds[1]};
}

}  // namespace

program_result run_program(const std::filesystem::path& program, std::string_view input,
                           const std::filesystem::path& cwd, const std::vector<std::string>& args,
                           std::chrono::milliseconds limit) {
  // A child that stops reading early must not end the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  const pipe_pair in = make_pipe(), out = make_pipe(), err = make_pipe();
  const std::string path = program.string();
  const std::string dir = cwd.string();
  // argv holds raw pointers into `path` and `args`, so both must stay alive and unchanged until
  // execv.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in.read, 0);
    ::dup2(out.write, 1);
    ::dup2(err.write, 2);
    if (::chdir(dir.c_str()) != 0) _exit(126);
    ::execv(argv[0], argv.data());
    // _exit skips the exit handlers and the stdio flush the child copied from the test process.
    // The caller sees 126 (no directory) or 127 (no exec) as an ordinary exit_status.
    _exit(127);
  }
  ::close(in.read);
  ::close(out.write);
  ::close(err.write);

  program_result result;
  std::size_t written = 0;
  int in_fd = in.write;
  if (input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  } else {
    ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  int out_fd = out.read, err_fd = err.read;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (out_fd >= 0 || err_fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    // poll skips negative descriptors and leaves their revents 0, so a closed stream keeps its
    // slot and the indexes stay fixed.
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (::poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    char buffer[8192];
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up without data must reach the read
      // that returns 0 and closes the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        (i == 0 ? out_fd : err_fd) = -1;
      }
    }
    if (in_fd >= 0 && fds[2].revents != 0) {
      // The pipe is non-blocking and may take only part of the input; `written` is where the next
      // round goes on.
      const ssize_t n = ::write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
        ::close(in_fd);  // all written, or the child stopped reading
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) ::close(in_fd);
  if (out_fd >= 0) ::close(out_fd);
  if (err_fd >= 0) ::close(err_fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // After a timeout exit_status stays -1, even if the child managed to exit by itself just before
  // the kill.
  if (WIFEXITED(status) && !result.timed_out) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

program_result run_qelto(std::string_view input, const std::filesystem::path& cwd) {
  return run_program(QELTO_BINARY, input, cwd);
}

}  // namespace qelto::test
