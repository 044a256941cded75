/*
 * Turns display events into terminal output. display_changed decides whether an event deserves a
 * frame; send_frame renders the surface against previous_, the grid of the last frame, and writes
 * the difference through port_. Resetting previous_ forces a whole frame, which redraw relies on
 * when the terminal's content is unknown. last_frame_ and hold_until_ pace the output, and leave
 * clears this state when graphics mode ends. The resize handler only sets a flag; drawing happens
 * later, outside the handler.
 */
#include "platform/terminal_view.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/escape_sequences.h"

namespace qelto::platform {

namespace {

// The one piece of state a signal handler may touch.
volatile std::sig_atomic_t g_resize_signalled = 0;

extern "C" void on_resize_signal(int) { g_resize_signalled = 1; }

bool blank(std::span<const std::uint8_t, kSurfaceBytes> pixels) {
  return std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

terminal_port terminal_port_for(terminal& term) {
  return {[&term](std::string_view bytes) { term.write(bytes); },
          [&term] { return term.size(); },
          [] { return std::chrono::steady_clock::now(); },
          [](terminal_port::time_point t) { std::this_thread::sleep_until(t); },
          [&term](bool active) { term.set_alternate_screen(active); }};
}

std::unique_ptr<terminal_view> make_terminal_view(terminal& term) {
  install_resize_signal();
  return std::make_unique<terminal_view>(terminal_port_for(term),
                                         colour_depth_from_colorterm(std::getenv("COLORTERM")));
}

terminal_view::terminal_view(terminal_port port, colour_depth depth)
    : port_(std::move(port)), depth_(depth) {}

void terminal_view::display_changed(const display& screen, display_event event) {
  switch (event) {
    case display_event::entered_graphics:
      if (!showing_) {
        showing_ = true;
        redraw(screen);  // onto the alternate screen, a whole frame
      }
      return;
    case display_event::entered_text:
      leave();
      return;
    case display_event::palette_loaded:
      refresh(screen);
      return;
    case display_event::picture_done:
      if (showing_) send_frame(screen, {}, true);
      return;
    case display_event::surface_drawn:
      // A skipped draw leaves previous_ untouched, so the next frame's difference still includes
      // it. With an interval of 33 ms, a draw 20 ms after the last frame is skipped and one after
      // 40 ms is sent.
      if (showing_ && last_frame_ && port_.now() - *last_frame_ < kFrameInterval) return;
      refresh(screen);
      return;
  }
}

void terminal_view::refresh(const display& screen) {
  if (showing_) send_frame(screen, {});
}

// Only the address is kept, so the grid must outlive its use here, until leave or another call
// replaces it. Outside graphics mode it is remembered but nothing is sent.
void terminal_view::show_text_grid(const display& screen, const text_screen& grid) {
  text_grid_ = &grid;
  refresh(screen);
}

// The flag is cleared before the size is read, so a resize arriving afterwards sets it again. Its
// value is not needed, because check_size compares the sizes itself.
void terminal_view::interrupted(const display& screen) {
  take_resize_signal();
  check_size(screen);
}

void terminal_view::redraw(const display& screen) {
  if (!showing_) return;
  previous_.reset();
  mark_alternate_screen(true);
  send_frame(screen, std::string(kEnterAlternateScreen) + std::string(kHideCursor));
}

void terminal_view::check_size(const display& screen) {
  if (showing_ && (!previous_ || previous_->size != port_.size())) refresh(screen);
}

void terminal_view::send_frame(const display& screen, std::string prefix, bool finished_picture) {
  text_overlay overlay;
  if (text_grid_ != nullptr) {
    overlay = {text_grid_->width(), text_grid_->rows(), text_grid_->characters()};
  }
  rendered_frame frame =
      render_surface(surface(screen), screen.view_palette ? *screen.view_palette : screen.palette, port_.size(), depth_,
                     previous_ ? &*previous_ : nullptr, text_grid_ != nullptr ? &overlay : nullptr);
  previous_ = std::move(frame.grid);
  prefix += frame.bytes;
  if (!prefix.empty()) {  // else the terminal shows this frame already
    // An earlier picture's hold is waited out here, just before writing: a changed frame ready 200
    // ms after the picture sleeps for the remaining 800 ms. A frame without bytes neither waits
    // nor ends the hold.
    if (hold_until_ && port_.now() < *hold_until_) port_.sleep_until(*hold_until_);
    hold_until_.reset();
    port_.write(prefix);
    last_frame_ = port_.now();
  }
  // The hold counts from the frame that brought the picture into view, which
  // may have been sent on an earlier surface_drawn.
  if (finished_picture && last_frame_ && !blank(surface(screen))) {
    hold_until_ = *last_frame_ + kPictureHold;
  }
}

// Leaving does not wait for a pending hold. Dropping previous_ matters because the next graphics
// session starts from unknown content.
void terminal_view::leave() {
  if (!showing_) return;
  showing_ = false;
  text_grid_ = nullptr;
  previous_.reset();
  last_frame_.reset();
  hold_until_.reset();
  port_.write(kLeaveAlternateScreen);
  mark_alternate_screen(false);
}

void terminal_view::mark_alternate_screen(bool active) {
  if (port_.mark_alternate_screen) port_.mark_alternate_screen(active);
}

void install_resize_signal() {
  struct sigaction action{};
  action.sa_handler = on_resize_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // poll() is never restarted: the console's waits see EINTR
  sigaction(SIGWINCH, &action, nullptr);
}

bool take_resize_signal() {
  if (g_resize_signalled == 0) return false;
  g_resize_signalled = 0;
  return true;
}

}  // namespace qelto::platform
