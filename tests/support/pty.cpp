/*
 * Runs programs on a pseudo-terminal and collects what they print. A master_reader thread drains
 * the master side into a locked string, which take hands over, so a program does not block on a
 * full terminal buffer. pty_pair holds both ends inside the test process, while pty_child forks a
 * program onto the slave side and follows it until it exits. In both, the reader must stop before
 * the master descriptor is closed. wait_for_screen feeds such output to a screen model until a
 * condition holds.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/write_all.h"

namespace qelto::test {

namespace {

void write_all(int fd, std::string_view bytes) {
  if (platform::write_all(fd, bytes).written < bytes.size())
    throw std::runtime_error("writing to the terminal failed");
}

winsize window(int rows, int columns) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  return ws;
}

}  // namespace

master_reader::master_reader(int master_fd) : fd_(master_fd) {
  thread_ = std::thread([this] {
    char buffer[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms limit lets the loop notice stop_ soon even when no output comes.
      const int ready = ::poll(&p, 1, 20);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // On Linux, reading the master fails with EIO once the last slave descriptor is closed;
        // wait_hung_up waits for this flag.
        if (n < 0 && errno == EIO) hung_up_ = true;
        // EIO: no slave is open now. A later open (or none) is all the same
        // to the tests: keep looking until stopped.
        std::this_thread::sleep_for(5ms);
        continue;
      }
      // The lock covers only the append, so take never waits for a poll or a read.
      std::lock_guard lock(mutex_);
      bytes_.append(buffer, static_cast<std::size_t>(n));
    }
  });
}

master_reader::~master_reader() { stop(); }

void master_reader::stop() {
  stop_ = true;
  // A second call, such as the destructor's after an explicit stop, finds nothing to join and
  // returns.
  if (thread_.joinable()) thread_.join();
}

bool master_reader::wait_hung_up(std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!hung_up_) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::string master_reader::take() {
  std::lock_guard lock(mutex_);
  std::string out;
  // Swapping under the lock empties the buffer, so each byte is handed out once.
  out.swap(bytes_);
  return out;
}

pty_pair::pty_pair(int rows, int columns) {
  winsize ws = window(rows, columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
  reader_.emplace(master_);
}

pty_pair::~pty_pair() {
  // The thread must end first, or it would go on polling a closed descriptor, whose number may
  // already belong to another file.
  reader_.reset();
  ::close(slave_);
  ::close(master_);
}

void pty_pair::type(std::string_view bytes) const { write_all(master_, bytes); }

// forkpty makes the child a session leader with the slave as its terminal. Without own_group that
// child becomes the program. With it, the child stays as a supervisor, forks the program into its
// own foreground process group, sends the program's pid back through a pipe and ends the way the
// program ended.
pty_child::pty_child(const std::vector<std::string>& argv, const std::filesystem::path& cwd, int rows,
                     int columns, const termios* settings, bool own_group) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The environment is built before the fork: the child only calls
  // async-signal-safe functions.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    // Dropped so that the value added below is the only TERM.
    if (std::string_view(*e).starts_with("TERM=")) continue;
    env_strings.emplace_back(*e);
  }
  env_strings.emplace_back("TERM=xterm-256color");
  std::vector<char*> env;
  for (auto& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  const std::string dir = cwd.string();
  winsize ws = window(rows, columns);
  termios initial{};
  if (settings != nullptr) initial = *settings;
  int pid_pipe[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe from leaking into the program.
  if (own_group && ::pipe2(pid_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::forkpty(&master_, nullptr, settings != nullptr ? &initial : nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // Failures in the child show as exit codes: 126 for chdir, 125 for the second fork, 127 for
    // execve.
    if (::chdir(dir.c_str()) != 0) _exit(126);
    if (own_group) {
      const pid_t program = ::fork();
      if (program < 0) _exit(125);
      // A background group that calls tcsetpgrp gets SIGTTOU, which would stop it, so the signal
      // is ignored for that call. The default is restored because an ignored signal stays ignored
      // across execve.
      if (program == 0) {
        // Into the foreground as a group of its own before the program
        // touches the terminal.
        ::signal(SIGTTOU, SIG_IGN);
        ::setpgid(0, 0);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        ::execve(args[0], args.data(), env.data());
        _exit(127);
      }
      ::setpgid(program, program);
      (void)!::write(pid_pipe[1], &program, sizeof program);
      int status = 0;
      while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
      }
      // The supervisor dies of the same signal, so the status of pid_ reads like the program's
      // own.
      if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    }
    ::execve(args[0], args.data(), env.data());
    _exit(127);
  }
  program_pid_ = pid_;
  if (own_group) {
    ::close(pid_pipe[1]);
    pid_t program = -1;
    // With the parent's write end closed, a child that dies before writing gives end of file
    // rather than a hang, and the pid becomes -1.
    if (::read(pid_pipe[0], &program, sizeof program) != static_cast<ssize_t>(sizeof program)) program = -1;
    ::close(pid_pipe[0]);
    program_pid_ = program;
  }
  reader_.emplace(master_);
}

pty_child::~pty_child() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so
  // nothing is killed.
  if (!status_) {
    // SIGKILL on the supervisor does not reach the program, so the program is killed by its own
    // pid first.
    if (program_pid_ > 0 && program_pid_ != pid_) ::kill(program_pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  reader_.reset();
  if (master_ >= 0) ::close(master_);
}

// Queried through the master, which on Linux reports the slave's settings; empty after hang_up.
std::optional<termios> pty_child::settings() const {
  termios now{};
  if (master_ < 0 || ::tcgetattr(master_, &now) != 0) return std::nullopt;
  return now;
}

// Closing the master makes the kernel hang up the terminal. The -1 keeps the destructor from
// closing the descriptor twice, and with the reader gone wait_exit no longer waits for last
// output.
void pty_child::hang_up() {
  reader_.reset();
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void pty_child::type(std::string_view bytes) const { write_all(master_, bytes); }

void pty_child::resize(int rows, int columns) const {
  const winsize ws = window(rows, columns);
  // A changed size makes the kernel send SIGWINCH to the foreground process group.
  if (::ioctl(master_, TIOCSWINSZ, &ws) != 0) throw std::runtime_error("TIOCSWINSZ failed");
}

// Gives the raw wait status, not the exit code: exit code 3 reads as 768, to be taken apart with
// WIFEXITED and WEXITSTATUS. It is empty on timeout, and later calls return the stored status.
// Even a zero timeout checks once.
std::optional<int> pty_child::wait_exit(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = status;
      // The kernel hands a pty's output to the master side asynchronously:
      // wait until the reader has taken the child's last bytes.
      if (reader_) reader_->wait_hung_up(2s);
      break;
    }
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(5ms);
  }
  return status_;
}

bool pty_child::running() { return !wait_exit(0ms).has_value(); }

bool process_stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state follows the name in parentheses, which may hold anything.
  const auto paren = text.rfind(')');
  // In "123 (sh) T 1" the state stands two characters after the last parenthesis. A pid that no
  // longer exists gives empty text and therefore false.
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'T';
}

bool wait_for_screen(vterm_screen& screen, const std::function<std::string()>& take,
                     const std::function<bool(const vterm_screen&)>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Output is fed before the test and the clock, so a zero timeout still gets one full check,
    // and after a false the screen shows everything taken so far.
    screen.feed(take());
    if (done(screen)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace qelto::test
