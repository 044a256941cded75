// The console dialogue services: clearing the screen, printing a line,
// reading a prompted answer, the bell, waiting for a key, and the screen side
// of the program's ending and of the fatal error report.
//
// Two back-ends, chosen once at start (open_console):
//
// Interactive, when standard input and standard output are both terminals.
//   The text screen (platform/text_screen.h) is a model in memory shown at the
//   terminal's top left; a terminal smaller than the model shows the part of
//   it that holds the cursor (window_onto), redrawn when the terminal's size
//   changes. Answers are edited with the line editor
//   (platform/line_editor.h) in raw mode (platform/terminal.h). The cursor is
//   visible only while an answer is edited: an underline in overwrite mode, a
//   block in insert mode. The console observes the display: entering the text
//   state gives a blank model of the display's text width, entering the
//   graphics state the graphics mode's 40-column text grid (cells 0 until
//   written). Bytes 0x80..0xFF are shown as the PC character set has them
//   (code page 437), sent to the terminal as UTF-8.
//
// Stream, otherwise (scripts, tests). Standard output carries exactly: each
//   print_line text, each prompt, each answer as it was read (without its
//   line end), the "Redo from start" of a rejected answer,
//   the fatal error line and the bell byte; every line end as CR LF. Nothing
//   is written for clear_screen, mode switches or the cursor. Standard input is
//   read byte by byte: a carriage return ends an answer, and so does a line
//   feed unless it directly follows a carriage return (CR LF is one line end).
//   A line of more than 255 bytes raises error 64 "Bad file name" at its
//   256th byte (cut short it would name another file); the end of input
//   before an answer's line end raises error 62, a failing read error 57.
//
// The interactive back-end writes the sequences of platform/escape_sequences.h:
// a frame hides the cursor, starts from scratch (colours reset, cursor home,
// screen cleared) when the terminal's content is unknown, places each changed
// row and the cursor, and shows the cursor in its shape while an answer is
// edited; the bell is BEL.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/error.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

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

// The interactive back-end when in_fd and out_fd are both terminals and the
// terminal can be taken, the stream back-end otherwise.
std::unique_ptr<console> open_console(int in_fd, int out_fd, display& screen);

class stream_console final : public console {
 public:
  stream_console(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

  void clear_screen() override {}
  void print_line(std::string_view text) override;
  std::string input_line(std::string_view prompt) override;
  void beep() override;
  void wait_for_key() override {}
  void set_window_title(std::string_view) override {}
  void write_error_report(int number, error_location where) override;
  void hit_any_key() override {}
  void finish(const display&) override {}
  int output_error() const override { return write_error_; }

 private:
  static constexpr int kEndOfInput = -1;
  static constexpr int kReadFailed = -2;

  void write(std::string_view bytes);
  void note_write_error(int error);
  std::string read_answer();
  int next_byte();  // 0..255, kEndOfInput or kReadFailed

  int in_fd_;
  int out_fd_;
  bool after_cr_ = false;  // the last byte read ended a line with CR
  std::vector<char> buffer_ = std::vector<char>(4096);
  std::size_t buffer_at_ = 0;
  std::size_t buffer_end_ = 0;
  int write_error_ = 0;  // errno of the first failed write
};

// What draws the graphics state on the terminal (the terminal view). While one
// is attached and shows the graphics state, the interactive console leaves the
// terminal to it and hands it the graphics mode's text grid instead.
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

// The part of the 80 x 25 (or 40 x 25) model a smaller terminal shows: the
// rows and columns that hold the cursor, as near to the top left as they can
// be. On a terminal as large as the model, all of it.
struct screen_window {
  int first_row = 1;     // 1..25
  int rows = 25;         // 1..25
  int first_column = 1;  // 1..width
  int columns = 80;      // 1..width
  friend bool operator==(const screen_window&, const screen_window&) = default;
};
screen_window window_onto(const text_screen& model, terminal_size size);

class interactive_console final : public console, public display_observer {
 public:
  // Becomes the display's observer until destroyed.
  interactive_console(std::unique_ptr<terminal> term, display& screen);
  ~interactive_console() override;
  interactive_console(const interactive_console&) = delete;
  interactive_console& operator=(const interactive_console&) = delete;

  void clear_screen() override;
  void print_line(std::string_view text) override;
  std::string input_line(std::string_view prompt) override;
  void beep() override;
  void wait_for_key() override;
  void set_window_title(std::string_view text) override;
  void write_error_report(int number, error_location where) override;
  void hit_any_key() override;
  void finish(const display& screen) override;
  int output_error() const override { return term_->write_error(); }

  void display_changed(const display& screen, display_event event) override;

  // --- hooks for the terminal view ---
  // The view the console owns from then on (open_console attaches the
  // terminal view, platform/terminal_view.h). Display events are passed on to
  // it after the console's own handling of entered_graphics (before it for
  // entered_text, so that the view leaves the alternate screen first).
  void attach_view(std::unique_ptr<graphics_view> view) { view_ = std::move(view); }
  terminal& term() { return *term_; }
  // The text screen model; in the graphics state the 40-column text grid.
  const text_screen& text() const { return screen_; }

 private:
  key next_key();
  void refresh();
  void redraw_if_continued();
  std::string render_row(int row, int first_column, int columns) const;
  bool view_shows_graphics() const;

  std::unique_ptr<terminal> term_;
  display& display_;
  text_screen screen_{80};
  key_decoder decoder_;
  std::deque<key> keys_;  // decoded, not yet used

  // What the terminal shows now, for sending only what changed.
  bool frame_known_ = false;
  std::vector<std::string> shown_rows_;
  terminal_size shown_size_{};
  bool cursor_visible_ = false;
  bool insert_mode_ = false;
  std::string title_;  // the window title as sent, empty until set

  std::unique_ptr<graphics_view> view_;
};

}  // namespace qelto::platform
