#include "platform/terminal_view.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

namespace qelto::platform {

namespace {

constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
// Colours reset first, so that the normal screen is not painted with the last picture colour.
constexpr std::string_view kLeaveAlternateScreen = "\x1b[m\x1b[?1049l";

// The one piece of state a signal handler may touch.
volatile std::sig_atomic_t g_resize_signalled = 0;

extern "C" void on_resize_signal(int) { g_resize_signalled = 1; }

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal is gone: there is nobody left to show anything to
    }
  }
}

terminal_size size_of(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_col, ws.ws_row};
}

}  // namespace

terminal_port terminal_port_for(int fd) {
  return {[fd](std::string_view bytes) { write_all(fd, bytes); },
          [fd] { return size_of(fd); },
          [] { return std::chrono::steady_clock::now(); }};
}

std::string_view leave_view_sequence() { return kLeaveAlternateScreen; }

terminal_view::terminal_view(terminal_port port, colour_depth depth)
    : port_(std::move(port)), depth_(depth) {}

void terminal_view::display_changed(const display& screen, display_event event) {
  switch (event) {
    case display_event::entered_graphics:
      if (!showing_) {
        showing_ = true;
        previous_.reset();
        send_frame(screen, std::string(kEnterAlternateScreen) + std::string(kHideCursor));
      }
      return;
    case display_event::entered_text:
      leave();
      return;
    case display_event::palette_loaded:
    case display_event::picture_done:
      refresh(screen);
      return;
    case display_event::surface_drawn:
      if (showing_ && last_frame_ && port_.now() - *last_frame_ < kFrameInterval) return;
      refresh(screen);
      return;
  }
}

void terminal_view::refresh(const display& screen) {
  if (showing_) send_frame(screen, {});
}

void terminal_view::check_size(const display& screen) {
  if (showing_ && (!previous_ || previous_->size != port_.size())) refresh(screen);
}

void terminal_view::send_frame(const display& screen, std::string prefix) {
  text_overlay overlay;
  if (text_grid_ != nullptr) {
    overlay = {text_grid_->width(), text_grid_->rows(), text_grid_->characters()};
  }
  rendered_frame frame =
      render_surface(surface(screen), screen.palette, port_.size(), depth_,
                     previous_ ? &*previous_ : nullptr, text_grid_ != nullptr ? &overlay : nullptr);
  previous_ = std::move(frame.grid);
  last_frame_ = port_.now();
  prefix += frame.bytes;
  if (!prefix.empty()) port_.write(prefix);
}

void terminal_view::leave() {
  if (!showing_) return;
  showing_ = false;
  previous_.reset();
  last_frame_.reset();
  port_.write(kLeaveAlternateScreen);
}

void install_resize_signal() {
  struct sigaction action{};
  action.sa_handler = on_resize_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read or poll returns with EINTR
  sigaction(SIGWINCH, &action, nullptr);
}

bool take_resize_signal() {
  if (g_resize_signalled == 0) return false;
  g_resize_signalled = 0;
  return true;
}

}  // namespace qelto::platform
