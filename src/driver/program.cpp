#include "driver/program.h"

#include <cstring>
#include <memory>
#include <new>
#include <source_location>
#include <string>

#include "driver/conversion.h"
#include "driver/run_report.h"
#include "platform/open_console.h"
#include "platform/write_all.h"

namespace qelto::driver {

int plain_error(int err_fd, int number) {
  platform::write_all(err_fd, "qelto: ");
  platform::write_all(err_fd, platform::error_text(number));
  platform::write_all(err_fd, "\n");
  return number;
}

void say_output_failed(int err_fd, int error) {
  platform::write_all(err_fd, "qelto: could not write the standard output: ");
  platform::write_all(err_fd, std::strerror(error));
  platform::write_all(err_fd, "\n");
}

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

namespace {

// The run on an open console: its exit status.
int run_on_console(platform::console& console, platform::display& screen, int err_fd) {
  platform::channel_table channels;
  try {
    const conversion_result run = run_conversion(console, screen, channels);
    // The closing of the data file can still fail the run: the report that
    // it was written comes after it, once the screen is given back.
    end_program(console, screen, channels);
    platform::write_all(err_fd, closing_report(run));
    // A normal end whose dialogue was lost is not a success.
    return console.output_error() != 0 ? kOutputFailedStatus : exit_status_of(run);
  } catch (const platform::platform_error& error) {
    const int status = fatal_error_report(console, screen, channels, error.number(), error.location());
    // After the screen is given back, so that the line stays visible.
    platform::write_all(err_fd, platform::error_line(error));
    return status;
  } catch (const platform::break_request&) {
    platform::close_all_channels(channels);
    console.hit_any_key();
    console.finish(screen);
    return platform::kBreakExitStatus;
  } catch (const std::bad_alloc&) {
    // Memory ran out outside the places that raise error 7 themselves.
    const int status = fatal_error_report(console, screen, channels, platform::kOutOfMemory,
                                          platform::location_of(std::source_location::current()));
    platform::write_all(err_fd, platform::error_line(platform::kOutOfMemory));
    return status;
  }
}

// Standard output that could not be written (a full disk, a reader gone) is
// said once, at the end, on standard error.
int report_failed_output(const platform::console& console, int err_fd, int status) {
  if (const int error = console.output_error(); error != 0) say_output_failed(err_fd, error);
  return status;
}

}  // namespace

int run_program(int in_fd, int out_fd, int err_fd) {
  platform::display* screen = nullptr;
  std::unique_ptr<platform::console> console;
  try {
    screen = &platform::active_display();
    console = platform::open_console(in_fd, out_fd, *screen);
  } catch (const std::bad_alloc&) {
    return plain_error(err_fd, platform::kOutOfMemory);
  } catch (const platform::platform_error& error) {
    return plain_error(err_fd, error.number());
  }
  return report_failed_output(*console, err_fd, run_on_console(*console, *screen, err_fd));
}

}  // namespace qelto::driver
