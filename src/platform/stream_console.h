// The console's stream back-end, for standard input or output that is not a
// terminal (scripts, tests).
//
// Standard output carries exactly: each print_line text, each prompt, each
// answer as it was read (without its line end), the "Redo from start" of a
// rejected answer, the fatal error line and the bell byte; every line end as
// CR LF. Nothing is written for clear_screen, mode switches or the cursor.
//
// Standard input is read byte by byte: a carriage return ends an answer, and
// so does a line feed unless it directly follows a carriage return (CR LF is
// one line end). A line of more than 255 bytes raises error 64 "Bad file
// name" at its 256th byte (cut short it would name another file); the end of
// input before an answer's line end raises error 62, a failing read error 57.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace qelto::platform {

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
  std::size_t buffer_at_ = 0;   // 0..buffer_end_
  std::size_t buffer_end_ = 0;  // 0..buffer_.size()
  int write_error_ = 0;  // errno of the first failed write
};

}  // namespace qelto::platform
