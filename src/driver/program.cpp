#include "driver/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <source_location>
#include <string>

#include "driver/conversion.h"
#include "platform/write_all.h"

namespace qelto::driver {

namespace {

void report_failed_pictures(int err_fd, const std::vector<picture_failure>& failures) {
  std::string text;
  for (const auto& failure : failures) text += failure_line(failure) + "\n";
  platform::write_all(err_fd, text);
}

}  // namespace

int end_program(platform::console& console, const platform::display& screen,
                platform::channel_table& channels) {
  platform::close_all_channels(channels);
  console.finish(screen);
  return 0;
}

int fatal_error_report(platform::console& console, const platform::display& screen,
                       platform::channel_table& channels, int number, platform::error_location where) {
  console.write_error_report(number, where);
  platform::close_all_channels(channels);
  console.hit_any_key();
  console.finish(screen);
  return number;
}

namespace {

// The run on an open console: its exit status.
int run_on_console(const std::unique_ptr<platform::console>& console, platform::display& screen,
                   platform::channel_table& channels, int err_fd) {
  try {
    const auto failures = run_conversion(*console, screen, channels);
    report_failed_pictures(err_fd, failures);
    return end_program(*console, screen, channels);
  } catch (const platform::platform_error& error) {
    return fatal_error_report(*console, screen, channels, error.number(), error.location());
  } catch (const platform::break_request&) {
    platform::close_all_channels(channels);
    console->hit_any_key();
    console->finish(screen);
    return platform::kBreakExitStatus;
  } catch (const std::bad_alloc&) {
    // Memory ran out outside the places that raise error 7 themselves.
    return fatal_error_report(*console, screen, channels, platform::kOutOfMemory,
                              platform::location_of(std::source_location::current()));
  }
}

// Standard output that could not be written (a full disk, a reader gone) is
// said once, at the end, on standard error. A status of 0 becomes
// kOutputFailedStatus; any other status (a fatal error's number) stays.
int report_failed_output(const platform::console& console, int err_fd, int status) {
  const int error = console.output_error();
  if (error == 0) return status;
  platform::write_all(err_fd, "qelto: could not write the standard output: " + std::string(std::strerror(error)) + "\n");
  return status == 0 ? kOutputFailedStatus : status;
}

}  // namespace

int run_program(int in_fd, int out_fd, int err_fd) {
  platform::display& screen = platform::active_display();
  platform::channel_table channels;
  const auto console = platform::open_console(in_fd, out_fd, screen);
  return report_failed_output(*console, err_fd, run_on_console(console, screen, channels, err_fd));
}

}  // namespace qelto::driver
