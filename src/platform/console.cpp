/*
 * Builds the fatal error line and picks the console back-end, trying to take the terminal first
 * and falling back to plain streams.
 */
#include "platform/console.h"

#include "platform/interactive_console.h"
#include "platform/stream_console.h"
#include "platform/terminal_view.h"

namespace qelto::platform {

namespace {

// The three padding blanks and the one before "at" make four spaces in the report.
constexpr std::string_view kModuleName = "QELTO   ";  // the 8-character module name field

}  // namespace

std::string error_report_line(int number, error_location where) {
  std::string line(error_text(number));
  line += " in ";
  line += "module ";
  line += kModuleName;
  line += " at address ";
  line += format_location(where);
  return line;
}

std::unique_ptr<console> open_console(int in_fd, int out_fd, display& screen) {
  if (auto term = terminal::take(in_fd, out_fd)) {
    // `term` is handed over here, so the view is built from interactive->term().
    auto interactive = std::make_unique<interactive_console>(std::move(term), screen);
    // The graphics state is shown on the same terminal.
    interactive->attach_view(make_terminal_view(interactive->term()));
    return interactive;
  }
  return std::make_unique<stream_console>(in_fd, out_fd);
}

}  // namespace qelto::platform
