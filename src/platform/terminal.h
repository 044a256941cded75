// The terminal of an interactive run, taken over for the program's lifetime
// and given back as it was on every way out.
//
// Taking it: the input terminal's settings are saved and it is switched to
// raw input: no echo, no line buffering, and no signal keys (ISIG off, so
// Ctrl+C arrives as byte 3 for the line editor, Ctrl+Z and Ctrl+\ as plain
// bytes), no XON/XOFF, no CR to LF translation. Output processing is left as
// it was.
//
// Giving it back (restore(): the destructor, a normal end, a fatal error, the
// end after Ctrl+C; and a handler for SIGTERM, SIGHUP, SIGQUIT and SIGINT sent
// from outside, and std::terminate), with the sequences of
// platform/escape_sequences.h:
//   kLeaveAlternateScreen   only when marked as active
//   kResetColours, kDefaultCursor, kShowCursor
//   kPopTitle               the terminal's own window title back (xterm's
//                           title stack), only when set_title pushed it
//   the saved settings, with TCSADRAIN: bytes typed but not read stay queued
//                           for the shell
// After a signal the handler restores, then the signal's default action ends
// the process as it would have without us.
//
// Job control: SIGTSTP from outside gives the terminal back in the same way
// (only async-signal-safe calls in the handler: write, tcsetattr, sigaction)
// and stops the process; SIGCONT puts raw input back and marks the terminal
// as continued (take_continued), so that whoever draws redraws it all: the
// alternate screen, the title and the frame. Ctrl+Z itself is a plain byte.
//
// Only one terminal can be taken at a time (the signal handlers share its
// saved state, the one piece of mutable global state of this module).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/terminal_size.h"

namespace qelto::platform {

class terminal {
 public:
  // Takes the terminal on in_fd (keys) and out_fd (output), or returns null
  // when in_fd or out_fd is not a terminal, its settings cannot be changed, or
  // another terminal is taken.
  static std::unique_ptr<terminal> take(int in_fd, int out_fd);

  ~terminal();
  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;

  // Gives the terminal back (see above). Idempotent; the object stays usable
  // for writing, but input is no longer raw.
  void restore() noexcept;

  // Writes all bytes (continuing after partial writes and signals). A
  // terminal that went away is not an error: the bytes are dropped, and
  // write_error() tells the errno of the first write that failed (0: none).
  // A stop in the middle drops the rest too (no error): it would land on the
  // shell's screen, and take_continued() asks for everything again.
  void write(std::string_view bytes) const noexcept;
  int write_error() const noexcept { return write_error_; }

  // Sets the window title (append_set_title). The first call pushes the
  // terminal's own title (kPushTitle) for restore() and a stop to pop.
  // `text` must hold no control bytes.
  void set_title(std::string_view text) const;
  // True once after the process was stopped and continued: the terminal is
  // raw again, but what it shows and its title are unknown.
  bool take_continued() const noexcept;

  // Records whether the alternate screen is on (the terminal view switches
  // it); restore() leaves it when it is.
  void set_alternate_screen(bool active) noexcept;
  bool alternate_screen() const noexcept;

  // The size in cells (TIOCGWINSZ on the output), 80 x 25 when unknown.
  terminal_size size() const noexcept;

  // --- input; nothing here echoes ---
  // Bytes waiting in the input queue (FIONREAD); -1 when the terminal is gone.
  int queued_bytes() const noexcept;
  // Waits until input is readable or timeout_ms passes (-1: no limit).
  enum class wait_result {
    readable,     // a read will not block
    timed_out,
    interrupted,  // a signal came (a resize); the caller may look and wait again
    gone,         // hung up or failed: no key will come
  };
  wait_result wait_for_input(int timeout_ms) const noexcept;
  // Reads what is there, at most `capacity` bytes, blocking for the first.
  // 0 at the end of input (hang-up); -1 on error.
  long read_some(std::uint8_t* buffer, std::size_t capacity) const noexcept;
  // Empties the input queue (tcflush).
  void discard_input() const noexcept;

 private:
  terminal(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

  int in_fd_;
  int out_fd_;
  mutable int write_error_ = 0;
};

}  // namespace qelto::platform
