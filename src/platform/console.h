// The console dialogue services: clearing the screen, printing a line,
// reading a prompted answer, the bell, waiting for a key, and the screen side
// of the program's ending and of the fatal error report.
//
// Two back-ends, chosen once at start (platform/open_console.h):
//   interactive (platform/interactive_console.h), when standard input and
//     standard output are both terminals: the text screen model drawn on the
//     terminal, answers edited in raw mode;
//   stream (platform/stream_console.h) otherwise (scripts, tests): exactly
//     the dialogue's text on standard output, answers read as lines.
#pragma once

#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/error.h"

namespace qelto::platform {

// Thrown by input_line when Ctrl+C is pressed while an answer is edited, after
// "*Break*" was written at the end of the answer and the keyboard queue
// emptied. The program then ends as after a fatal error from closing the
// channels on (hit_any_key, finish), with exit status 130.
struct break_request {};

inline constexpr int kBreakExitStatus = 130;

class console {
 public:
  virtual ~console() = default;

  // Blanks the whole screen, cursor to row 1, column 1.
  virtual void clear_screen() = 0;
  // Writes the text and a line end (on a new row first when it does not fit).
  virtual void print_line(std::string_view text) = 0;
  // Writes the prompt unchanged, reads one answer and returns its field
  // (platform/answer_field.h), asking again after "Redo from start" while the
  // answer is rejected. Raises error 62 when input ends inside an answer,
  // 57 when it cannot be read, 64 for a line of more than 255 bytes (stream);
  // throws break_request on Ctrl+C (interactive).
  virtual std::string input_line(std::string_view prompt) = 0;
  // Writes the bell byte 7 to standard output.
  virtual void beep() = 0;
  // Interactive: returns once a key is typed after the call began, reading
  // nothing, so the key stays queued for whoever reads next. Keys queued
  // before the call do not count. Stream: returns at once.
  virtual void wait_for_key() = 0;

  // Interactive: the terminal's window title (control bytes shown as blanks,
  // bytes 0x80..0xFF as code page 437), the terminal's own title back when
  // the program ends. Stream: nothing.
  virtual void set_window_title(std::string_view text) = 0;

  // fatal-error-report, first part: a line end, then
  // "<text> in module QELTO    at address SSSS:OOOO" and a line end.
  virtual void write_error_report(int number, error_location where) = 0;
  // fatal-error-report after the channels are closed (interactive only;
  // nothing in stream mode): a line end, "Hit any key to return to system",
  // a short pause, the keyboard queue emptied, one key read (not shown), a
  // line end.
  virtual void hit_any_key() = 0;
  // end-program: when the text screen is not the 80-column one the program
  // started on, it returns (blank); the terminal is given back.
  virtual void finish(const display& screen) = 0;

  // The errno of the first write to standard output that failed (EPIPE,
  // ENOSPC, EIO of a terminal that hung up ...), 0 when every byte went out.
  // The dialogue drops what it cannot write and goes on; the program reports
  // this once at its end.
  virtual int output_error() const = 0;
};

// --- what both back-ends write ---

// Said after a rejected answer, on a line of its own, before asking again.
inline constexpr std::string_view kRedoFromStart = "Redo from start";

// The error line of the fatal error report, without its line ends.
std::string error_report_line(int number, error_location where);

}  // namespace qelto::platform
