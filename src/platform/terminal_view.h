// Shows the graphics state of the display on an interactive terminal.
//
// terminal_view observes the display (platform/display.h). While the graphics
// mode is active the terminal is on its alternate screen, the cursor hidden,
// and shows the surface through the palette (platform/surface_renderer.h),
// with the graphics mode's 40-column text grid over it when a text grid is
// set. Leaving the graphics mode gives the normal screen back; whoever owns
// the text screen then draws it there.
//
// When a frame is sent:
//   entered_graphics      the alternate screen and the blank surface
//   palette_loaded,
//   picture_done, refresh at once
//   surface_drawn         at most 30 times a second; what is held back shows
//                         with the next event that sends a frame
//   check_size            when the terminal's size changed since the last frame
// Every frame goes out in one write, and holds only the cells that changed.
//
// Escape sequences written besides the renderer's:
//   CSI ? 1049 h / l   enter / leave the alternate screen (xterm)
//   CSI ? 25 l         hide the cursor
// The view never reads the terminal. It is meant for interactive mode only;
// in stream mode no view is attached.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/surface_renderer.h"
#include "platform/text_screen.h"

namespace qelto::platform {

// What the view needs of a terminal.
struct terminal_port {
  std::function<void(std::string_view)> write;  // all bytes, in one write where the terminal takes them
  std::function<terminal_size()> size;          // the current size in cells
  std::function<std::chrono::steady_clock::time_point()> now;
};

// A port on file descriptor `fd`: write(2) (continued after a partial write
// or a signal), TIOCGWINSZ (0 x 0 when it fails), and the steady clock.
terminal_port terminal_port_for(int fd);

// The bytes that take a terminal off the view's alternate screen; safe to send
// when it is not on it. For the terminal guard's restore path.
std::string_view leave_view_sequence();

class terminal_view final : public display_observer {
 public:
  static constexpr std::chrono::milliseconds kFrameInterval{1000 / 30};

  terminal_view(terminal_port port, colour_depth depth);
  terminal_view(const terminal_view&) = delete;
  terminal_view& operator=(const terminal_view&) = delete;

  void display_changed(const display& screen, display_event event) override;

  // The text grid shown over the picture (not owned; null for none). Its
  // cells holding 0 let the picture show.
  void set_text_grid(const text_screen* grid) { text_grid_ = grid; }

  // Sends a frame now if the graphics view is shown (after the text grid
  // changed, for instance).
  void refresh(const display& screen);

  // Sends a frame if the terminal's size differs from the last frame's
  // (after SIGWINCH).
  void check_size(const display& screen);

  // True between entering and leaving the graphics view.
  bool showing_graphics() const { return showing_; }

 private:
  void send_frame(const display& screen, std::string prefix);
  void leave();

  terminal_port port_;
  colour_depth depth_;
  const text_screen* text_grid_ = nullptr;
  bool showing_ = false;
  std::optional<cell_grid> previous_;  // what the terminal shows; none when unknown
  std::optional<std::chrono::steady_clock::time_point> last_frame_;
};

// SIGWINCH: install_resize_signal() sets a handler (without SA_RESTART, so a
// blocking wait returns with EINTR) that only records the signal;
// take_resize_signal() tells whether one came since the last call.
void install_resize_signal();
bool take_resize_signal();

}  // namespace qelto::platform
