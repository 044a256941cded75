// The program from start to exit status: the console chosen for the standard
// streams, the conversion flow, and the one place where the numbered runtime
// error of the platform services is caught and reported.
//
// Exit status: 0 after a normal end; 1 after a normal end with a picture
// that was not loaded; the error's number after a fatal error report (5, 7,
// 52, 61, 62, 64, 76, ...); 130 after Ctrl+C ("*Break*"). After a normal end,
// standard error gets the closing report of driver/run_report.h. Memory that
// runs out before the console exists gives the plain line "qelto: Out of
// memory" on standard error and the status 7.
// When writing to standard output failed (EPIPE, ENOSPC, ...), standard error
// gets "qelto: could not write the standard output: <reason>" at the end; a
// normal end then has the status kOutputFailedStatus (0 and 1 become 74), a
// fatal error keeps its number, Ctrl+C its 130.
#pragma once

#include "platform/console.h"
#include "platform/data_channel.h"
#include "platform/display.h"
#include "platform/error.h"

namespace qelto::driver {

// The exit status of a run whose only fault was its standard output
// (sysexits' EX_IOERR; no error number of the dialogue has it).
inline constexpr int kOutputFailedStatus = 74;

// Runs the whole program on the given descriptors and the active display.
int run_program(int in_fd, int out_fd, int err_fd);

// Where nothing can be shown on the screen: "qelto: <error text>" on err_fd,
// written without allocating. Returns the number.
int plain_error(int err_fd, int number);

// "qelto: could not write the standard output: <strerror(error)>" on err_fd,
// written without allocating.
void say_output_failed(int err_fd, int error);

// end-program: every channel closed, the start's text screen back, the
// terminal given back. Returns the exit status 0.
int end_program(platform::console& console, const platform::display& screen,
                platform::channel_table& channels);

// fatal-error-report: the error line, every channel closed, "Hit any key to
// return to system" when interactive, then as end_program. Returns the exit
// status, the error's number.
int fatal_error_report(platform::console& console, const platform::display& screen,
                       platform::channel_table& channels, int number, platform::error_location where);

}  // namespace qelto::driver
