#include "platform/stream_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/answer_field.h"
#include "platform/escape_sequences.h"
#include "platform/write_all.h"

namespace qelto::platform {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

void stream_console::write(std::string_view bytes) {
  // Standard output going away (a closed pipe, a full disk) is not the
  // dialogue's failure: the bytes are dropped, the conversion goes on, and the
  // first error is kept for the end of the run.
  const write_all_result result = write_all(out_fd_, bytes);
  if (result.written < bytes.size()) note_write_error(result.error != 0 ? result.error : EIO);
}

void stream_console::note_write_error(int error) {
  if (write_error_ == 0) write_error_ = error;
}

int stream_console::next_byte() {
  if (buffer_at_ == buffer_end_) {
    ssize_t n;
    for (;;) {
      n = ::read(in_fd_, buffer_.data(), buffer_.size());
      if (n >= 0) break;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return kReadFailed;
      // A non-blocking input with nothing in it yet is not its end: wait.
      pollfd ready{in_fd_, POLLIN, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return kReadFailed;
    }
    if (n == 0) return kEndOfInput;
    buffer_at_ = 0;
    buffer_end_ = static_cast<std::size_t>(n);
  }
  return static_cast<unsigned char>(buffer_[buffer_at_++]);
}

std::string stream_console::read_answer() {
  std::string answer;
  for (;;) {
    const int byte = next_byte();
    if (byte == kEndOfInput) raise_error(kInputPastEndOfFile);
    if (byte == kReadFailed) raise_file_error(kDeviceIoError, "read", "the standard input");
    const bool lf_of_cr_lf = after_cr_ && byte == '\n';
    after_cr_ = byte == '\r';
    if (lf_of_cr_lf) continue;
    if (byte == '\r' || byte == '\n') return answer;
    // Cutting a longer line would make it another path.
    if (answer.size() == kMaxAnswerLength) {
      raise_file_error(kBadFileName, "take an answer of more than 255 bytes from", "the standard input");
    }
    answer += static_cast<char>(byte);
  }
}

void stream_console::print_line(std::string_view text) {
  std::string line(text);
  line += kLineEnd;
  write(line);
}

std::string stream_console::input_line(std::string_view prompt) {
  for (;;) {
    write(prompt);
    std::string answer = read_answer();
    std::string echo = answer;
    echo += kLineEnd;
    write(echo);
    if (auto field = answer_field(answer)) return *std::move(field);
    std::string redo(kLineEnd);
    redo += kRedoFromStart;
    redo += kLineEnd;
    write(redo);
  }
}

void stream_console::beep() { write(kBell); }

void stream_console::write_error_report(int number, error_location where) {
  std::string report(kLineEnd);
  report += error_report_line(number, where);
  report += kLineEnd;
  write(report);
}

}  // namespace qelto::platform
