#include "platform/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>

#include "platform/write_all.h"

namespace qelto::platform {

namespace {

// The sequences of the restore path (ECMA-48, xterm).
constexpr char kLeaveAlternateScreen[] = "\x1b[?1049l";
constexpr char kGiveBack[] = "\x1b[0m\x1b[0 q\x1b[?25h";

constexpr int kRestoredSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr std::size_t kSignalCount = sizeof kRestoredSignals / sizeof kRestoredSignals[0];

// The taken terminal, shared with the signal handler. Written only while no
// handler is installed (take, and the end of restore); the handler reads it
// and sets `restored`.
struct taken_terminal {
  volatile std::sig_atomic_t active = 0;      // a terminal is taken
  volatile std::sig_atomic_t restored = 0;    // its settings are back
  volatile std::sig_atomic_t alternate = 0;   // the alternate screen is on
  int in_fd = -1;
  int out_fd = -1;
  termios saved{};
  struct sigaction previous[kSignalCount]{};
  std::terminate_handler previous_terminate = nullptr;
};
taken_terminal g_taken;

// Async-signal-safe: write(2) and tcsetattr(3) only.
void give_back() noexcept {
  if (!g_taken.active || g_taken.restored) return;
  g_taken.restored = 1;
  if (g_taken.alternate) {
    write_all(g_taken.out_fd, kLeaveAlternateScreen, sizeof kLeaveAlternateScreen - 1);
    g_taken.alternate = 0;
  }
  write_all(g_taken.out_fd, kGiveBack, sizeof kGiveBack - 1);
  ::tcsetattr(g_taken.in_fd, TCSADRAIN, &g_taken.saved);
}

extern "C" void on_restoring_signal(int signal_number) {
  const int saved_errno = errno;
  give_back();
  // SA_RESETHAND put the default action back; it ends the process once this
  // handler returns.
  ::raise(signal_number);
  errno = saved_errno;
}

void on_terminate() {
  give_back();
  if (g_taken.previous_terminate != nullptr) g_taken.previous_terminate();
  std::abort();
}

}  // namespace

std::unique_ptr<terminal> terminal::take(int in_fd, int out_fd) {
  if (g_taken.active) return nullptr;
  if (!::isatty(in_fd) || !::isatty(out_fd)) return nullptr;
  termios saved{};
  if (::tcgetattr(in_fd, &saved) != 0) return nullptr;

  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  g_taken.in_fd = in_fd;
  g_taken.out_fd = out_fd;
  g_taken.saved = saved;
  g_taken.alternate = 0;
  g_taken.restored = 0;
  // TCSANOW, not TCSAFLUSH: keys typed before the start are kept.
  if (::tcsetattr(in_fd, TCSANOW, &raw) != 0) return nullptr;
  g_taken.active = 1;

  struct sigaction action {};
  action.sa_handler = on_restoring_signal;
  sigemptyset(&action.sa_mask);
  for (int s : kRestoredSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    ::sigaction(kRestoredSignals[i], &action, &g_taken.previous[i]);
  }
  g_taken.previous_terminate = std::set_terminate(on_terminate);
  return std::unique_ptr<terminal>(new terminal(in_fd, out_fd));
}

terminal::~terminal() { restore(); }

void terminal::restore() noexcept {
  if (!g_taken.active) return;
  // Block the handled signals so that a signal now cannot restore twice or
  // run against half-changed state.
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : kRestoredSignals) sigaddset(&block, s);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  give_back();
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    ::sigaction(kRestoredSignals[i], &g_taken.previous[i], nullptr);
  }
  std::set_terminate(g_taken.previous_terminate);
  g_taken.active = 0;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void terminal::write(std::string_view bytes) const noexcept {
  write_all(out_fd_, bytes.data(), bytes.size());
}

void terminal::set_alternate_screen(bool active) noexcept { g_taken.alternate = active ? 1 : 0; }

bool terminal::alternate_screen() const noexcept { return g_taken.alternate != 0; }

terminal_size terminal::size() const noexcept {
  winsize ws{};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {80, 25};
  return {ws.ws_col, ws.ws_row};
}

int terminal::queued_bytes() const noexcept {
  int count = 0;
  if (::ioctl(in_fd_, FIONREAD, &count) != 0) return -1;
  return count;
}

terminal::wait_result terminal::wait_for_input(int timeout_ms) const noexcept {
  pollfd p{in_fd_, POLLIN, 0};
  const int n = ::poll(&p, 1, timeout_ms);
  if (n < 0) return errno == EINTR ? wait_result::interrupted : wait_result::gone;
  if (n == 0) return wait_result::timed_out;
  if ((p.revents & POLLIN) != 0) return wait_result::readable;
  return wait_result::gone;  // POLLHUP, POLLERR or POLLNVAL without data
}

long terminal::read_some(std::uint8_t* buffer, std::size_t capacity) const noexcept {
  for (;;) {
    const ssize_t n = ::read(in_fd_, buffer, capacity);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO) return 0;  // the terminal hung up
    return static_cast<long>(n);
  }
}

void terminal::discard_input() const noexcept { ::tcflush(in_fd_, TCIFLUSH); }

}  // namespace qelto::platform
