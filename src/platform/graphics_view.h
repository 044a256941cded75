// What draws the graphics state of the display on the terminal (the terminal
// view, platform/terminal_view.h), as the interactive console sees it. While
// one is attached and shows the graphics state, the interactive console
// leaves the terminal to it and hands it the graphics mode's text grid
// instead of drawing the text screen itself.
#pragma once

#include "platform/display.h"
#include "platform/text_screen.h"

namespace qelto::platform {

class graphics_view : public display_observer {
 public:
  // True while the view is showing the graphics state (on the alternate screen).
  virtual bool showing_graphics() const = 0;
  // The graphics text grid changed (a fatal error report): draw it over the picture.
  virtual void show_text_grid(const display& screen, const text_screen& grid) = 0;
  // A wait of the console was interrupted by a signal (a resize).
  virtual void interrupted(const display& screen) = 0;
  // The terminal lost what it showed (the program was stopped and
  // continued): while showing the graphics state, enter the alternate screen
  // again and send a whole frame.
  virtual void redraw(const display& screen) = 0;
};

}  // namespace qelto::platform
