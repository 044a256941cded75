/*
 * Attempts to take the terminal and lets a null result select the stream console.
 */
#include "platform/open_console.h"

#include "platform/interactive_console.h"
#include "platform/stream_console.h"
#include "platform/terminal_view.h"

namespace qelto::platform {

std::unique_ptr<console> open_console(int in_fd, int out_fd, display& screen) {
  if (auto term = terminal::take(in_fd, out_fd)) {
    // term is moved from here, so the view must use interactive->term().
    auto interactive = std::make_unique<interactive_console>(std::move(term), screen);
    // The graphics state is shown on the same terminal.
    interactive->attach_view(make_terminal_view(interactive->term()));
    return interactive;
  }
  // Also reached while an earlier terminal is still taken.
  return std::make_unique<stream_console>(in_fd, out_fd);
}

}  // namespace qelto::platform
