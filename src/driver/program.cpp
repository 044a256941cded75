#include "driver/program.h"

#include <unistd.h>

#include <cerrno>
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
  platform::close_run(channels);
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

int run_program(int in_fd, int out_fd, int err_fd) {
  platform::display& screen = platform::active_display();
  platform::channel_table channels;
  const auto console = platform::open_console(in_fd, out_fd, screen);
  try {
    const auto failures = run_conversion(*console, screen, channels);
    report_failed_pictures(err_fd, failures);
    return end_program(*console, screen, channels);
  } catch (const platform::platform_error& error) {
    const int status = fatal_error_report(*console, screen, channels, error.number(), error.location());
    // After the screen is given back, so that the line stays visible.
    platform::write_all(err_fd, platform::error_line(error));
    return status;
  } catch (const platform::break_request&) {
    platform::close_all_channels(channels);
    console->hit_any_key();
    console->finish(screen);
    return platform::kBreakExitStatus;
  } catch (const std::bad_alloc&) {
    // Memory ran out outside the places that raise error 7 themselves.
    const int status = fatal_error_report(*console, screen, channels, platform::kOutOfMemory,
                                          platform::location_of(std::source_location::current()));
    platform::write_all(err_fd, platform::error_line(platform::kOutOfMemory));
    return status;
  }
}

}  // namespace qelto::driver
