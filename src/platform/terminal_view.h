// Shows the graphics state of the display on an interactive terminal.
//
// terminal_view observes the display (platform/display.h). While the graphics
// mode is active the terminal is on its alternate screen, the cursor hidden,
// and shows the surface through the palette (the display's view_palette
// where one is set; platform/surface_renderer.h), with the graphics mode's
// 40-column text grid over it when a text grid is set. Leaving the graphics
// mode gives the normal screen back; whoever owns the text screen then draws
// it there.
//
// When a frame is sent:
//   entered_graphics      the alternate screen and the blank surface
//   palette_loaded,
//   picture_done, refresh at once
//   surface_drawn         at most 30 times a second; what is held back shows
//                         with the next event that sends a frame
//   check_size,
//   interrupted           when the terminal's size changed since the last frame
// Every frame goes out in one write, and holds only the cells that changed.
//
// A finished picture stays in view: after picture_done has shown a surface
// that is not blank (some colour index not 0), the next frame waits until
// kPictureHold has passed. Decoding and encoding take milliseconds, so the
// picture would otherwise be gone before a person could see it.
//
// Escape sequences written besides the renderer's (platform/escape_sequences.h):
// kEnterAlternateScreen and kHideCursor before the first frame of the
// graphics mode (and after a stop), kLeaveAlternateScreen when it ends.
// The view never reads the terminal. It is meant for interactive mode only
// (the interactive console passes the display's events on to it); in stream
// mode no view exists.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/graphics_view.h"
#include "platform/surface_renderer.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

namespace qelto::platform {

// What the view needs of a terminal and of time.
struct terminal_port {
  using time_point = std::chrono::steady_clock::time_point;
  std::function<void(std::string_view)> write;  // all bytes, in one write where the terminal takes them
  std::function<terminal_size()> size;          // the current size in cells
  std::function<time_point()> now;
  std::function<void(time_point)> sleep_until;
  // Tells the terminal's give-back whether to leave the alternate screen
  // (terminal::set_alternate_screen); may be empty. Marked before the enter
  // sequence is written and cleared after the leave, so that a signal in the
  // middle of a frame, the first one included, still gives the normal screen
  // back.
  std::function<void(bool)> mark_alternate_screen;
};

// A port on a taken terminal: its write, size and alternate-screen mark, the
// steady clock.
terminal_port terminal_port_for(terminal& term);

class terminal_view final : public graphics_view {
 public:
  static constexpr std::chrono::milliseconds kFrameInterval{1000 / 30};
  static constexpr std::chrono::milliseconds kPictureHold{1000};

  terminal_view(terminal_port port, colour_depth depth);
  terminal_view(const terminal_view&) = delete;
  terminal_view& operator=(const terminal_view&) = delete;

  void display_changed(const display& screen, display_event event) override;

  // graphics_view: the console's graphics text grid changed; show it now.
  void show_text_grid(const display& screen, const text_screen& grid) override;
  // graphics_view: a wait was interrupted by a signal; redraws after a resize.
  void interrupted(const display& screen) override;
  // graphics_view: the terminal lost what it showed; a whole frame again.
  void redraw(const display& screen) override;

  // Sends a frame now if the graphics view is shown (after the text grid
  // changed, for instance).
  void refresh(const display& screen);

  // Sends a frame if the terminal's size differs from the last frame's
  // (after SIGWINCH).
  void check_size(const display& screen);

  // True between entering and leaving the graphics view.
  bool showing_graphics() const override { return showing_; }

 private:
  void send_frame(const display& screen, std::string prefix, bool finished_picture = false);
  void leave();
  void mark_alternate_screen(bool active);

  terminal_port port_;
  colour_depth depth_;
  const text_screen* text_grid_ = nullptr;
  bool showing_ = false;
  std::optional<cell_grid> previous_;  // what the terminal shows; none when unknown
  std::optional<terminal_port::time_point> last_frame_;
  std::optional<terminal_port::time_point> hold_until_;  // a finished picture is in view
};

// The view for an interactive console's terminal: 24-bit colour when
// COLORTERM is "truecolor" or "24bit", the xterm 256 colours otherwise. Also
// installs the SIGWINCH handler, so that a resize interrupts the console's
// waits and the view redraws.
std::unique_ptr<terminal_view> make_terminal_view(terminal& term);

// SIGWINCH: install_resize_signal() sets a handler that only records the
// signal (SA_RESTART, so reads and writes carry on; poll() still returns with
// EINTR, which is how the console's waits notice it). take_resize_signal()
// tells whether one came since the last call.
void install_resize_signal();
bool take_resize_signal();

}  // namespace qelto::platform
