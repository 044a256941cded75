#include "platform/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <string>

#include "platform/escape_sequences.h"
#include "platform/write_all.h"

namespace qelto::platform {

namespace {

constexpr int kRestoredSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr std::size_t kSignalCount = sizeof kRestoredSignals / sizeof kRestoredSignals[0];
// Job control: SIGTSTP gives the terminal back and stops, SIGCONT takes it again.
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT};
constexpr std::size_t kJobSignalCount = sizeof kJobSignals / sizeof kJobSignals[0];

// The taken terminal, shared with the signal handler. Written only while no
// handler is installed (take, and the end of restore); the handler reads it
// and sets `restored`.
struct taken_terminal {
  volatile std::sig_atomic_t active = 0;      // a terminal is taken
  volatile std::sig_atomic_t restored = 0;    // its settings are back
  volatile std::sig_atomic_t alternate = 0;   // the alternate screen is on
  volatile std::sig_atomic_t title_pushed = 0;  // the terminal's own title is on its stack
  volatile std::sig_atomic_t continued = 0;   // stopped and continued since the last look
  volatile std::sig_atomic_t stops = 0;       // stops handled so far, modulo 65,536
  std::sig_atomic_t stops_at_write = 0;       // `stops` when terminal::write began
  int in_fd = -1;
  int out_fd = -1;
  termios saved{};
  termios raw{};
  struct sigaction previous[kSignalCount]{};
  struct sigaction previous_job[kJobSignalCount]{};
  struct sigaction on_stop{};  // put back after each stop
  std::terminate_handler previous_terminate = nullptr;
};
taken_terminal g_taken;

// The terminal as it was: normal screen, colours, cursor, title, settings.
// Async-signal-safe: write(2) and tcsetattr(3) only.
void put_back_screen_and_settings() noexcept {
  if (g_taken.alternate) write_all(g_taken.out_fd, kLeaveAlternateScreen);
  for (std::string_view sequence : {kResetColours, kDefaultCursor, kShowCursor}) {
    write_all(g_taken.out_fd, sequence);
  }
  if (g_taken.title_pushed) {
    write_all(g_taken.out_fd, kPopTitle);
    g_taken.title_pushed = 0;
  }
  ::tcsetattr(g_taken.in_fd, TCSADRAIN, &g_taken.saved);
}

void give_back() noexcept {
  if (!g_taken.active || g_taken.restored) return;
  g_taken.restored = 1;
  put_back_screen_and_settings();
  g_taken.alternate = 0;
}

// Raw input again after a stop; whoever draws sees `continued` and redraws.
void take_again() noexcept {
  if (!g_taken.active || g_taken.restored) return;
  ::tcsetattr(g_taken.in_fd, TCSANOW, &g_taken.raw);
  g_taken.continued = 1;
}

extern "C" void on_continue_signal(int) {
  const int saved_errno = errno;
  take_again();
  errno = saved_errno;
}

// SIGTSTP: the shell gets its terminal as it was, the process stops as the
// default action would stop it, and once continued takes the terminal again.
// The alternate screen is left but stays marked: the view enters it again.
extern "C" void on_stop_signal(int) {
  const int saved_errno = errno;
  g_taken.stops = (g_taken.stops + 1) & 0xFFFF;
  if (g_taken.active && !g_taken.restored) put_back_screen_and_settings();
  struct sigaction stop_by_default {};
  stop_by_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_by_default.sa_mask);
  ::sigaction(SIGTSTP, &stop_by_default, nullptr);
  ::raise(SIGTSTP);  // pending: blocked while this handler runs
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until SIGCONT
  ::sigaction(SIGTSTP, &g_taken.on_stop, nullptr);
  // SIGCONT's handler took the terminal already; an orphaned process group
  // is not stopped at all and takes it here.
  take_again();
  errno = saved_errno;
}

extern "C" void on_restoring_signal(int signal_number) {
  const int saved_errno = errno;
  give_back();
  // SA_RESETHAND put the default action back; it ends the process once this
  // handler returns.
  ::raise(signal_number);
  errno = saved_errno;
}

// A stop came while terminal::write was under way.
bool stopped_during_write() { return g_taken.stops != g_taken.stops_at_write; }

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

  termios& raw = g_taken.raw;
  raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  g_taken.in_fd = in_fd;
  g_taken.out_fd = out_fd;
  g_taken.saved = saved;
  g_taken.alternate = 0;
  g_taken.restored = 0;
  g_taken.title_pushed = 0;
  g_taken.continued = 0;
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
  // The job signals run with the restoring ones blocked, so that a SIGTERM
  // during a stop is handled once the process goes on.
  g_taken.on_stop = action;
  g_taken.on_stop.sa_handler = on_stop_signal;
  g_taken.on_stop.sa_flags = SA_RESTART;
  struct sigaction on_continue = g_taken.on_stop;
  on_continue.sa_handler = on_continue_signal;
  ::sigaction(SIGTSTP, &g_taken.on_stop, &g_taken.previous_job[0]);
  ::sigaction(SIGCONT, &on_continue, &g_taken.previous_job[1]);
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
  for (int s : kJobSignals) sigaddset(&block, s);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  give_back();
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    ::sigaction(kRestoredSignals[i], &g_taken.previous[i], nullptr);
  }
  for (std::size_t i = 0; i < kJobSignalCount; ++i) {
    ::sigaction(kJobSignals[i], &g_taken.previous_job[i], nullptr);
  }
  std::set_terminate(g_taken.previous_terminate);
  g_taken.active = 0;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void terminal::write(std::string_view bytes) const noexcept {
  // A stop in the middle gives the terminal back: the rest of the bytes would
  // land on the shell's screen, so they are dropped, and once continued
  // whoever draws sends everything again (take_continued).
  g_taken.stops_at_write = g_taken.stops;
  const write_all_result result =
      write_all(out_fd_, bytes.data(), bytes.size(), stopped_during_write);
  if (result.written < bytes.size() && !stopped_during_write() && write_error_ == 0) {
    write_error_ = result.error != 0 ? result.error : EIO;
  }
}

void terminal::set_title(std::string_view text) const {
  if (!g_taken.title_pushed) {
    // Marked once written: a stop in between leaves an extra entry on the
    // stack rather than popping one that is not ours.
    write(kPushTitle);
    g_taken.title_pushed = 1;
  }
  std::string sequence;
  append_set_title(sequence, text);
  write(sequence);
}

bool terminal::take_continued() const noexcept {
  if (g_taken.continued == 0) return false;
  g_taken.continued = 0;
  return true;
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
