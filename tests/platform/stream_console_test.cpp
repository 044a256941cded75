/*
 * Drives stream_console over real file descriptors and checks the answers it returns together with
 * the exact bytes it writes. stream_run fills one pipe with the whole input before the console
 * exists, and a second pipe holds the output until output() drains it. Where a read or write must
 * fail, a directory or /dev/full takes the pipe's place.
 */
#include "platform/stream_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelto::platform {
namespace {

// The stream back-end: bytes in, bytes out.

class stream_run {
 public:
  explicit stream_run(std::string_view input) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    std::string_view rest = input;
    // Nothing reads this pipe yet, so the input must fit in its buffer or write would block. A
    // write may take only part of the bytes; the loop sends the rest.
    while (!rest.empty()) {
      const ssize_t n = ::write(in[1], rest.data(), rest.size());
      if (n <= 0) throw std::runtime_error("write");
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(in[1]);
    in_ = in[0];
    out_ = out[0];
    out_write_ = out[1];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
    console_ = std::make_unique<stream_console>(in_, out_write_);
  }
  ~stream_run() {
    ::close(in_);
    ::close(out_);
    ::close(out_write_);
  }
  stream_console& console() { return *console_; }
  std::string output() {
    std::string bytes;
    char buffer[4096];
    // out_write_ is still open, so reading an empty pipe would block; with O_NONBLOCK read returns
    // -1 and ends the loop. The bytes are consumed, so a later call gives only newer output.
    ssize_t n;
    while ((n = ::read(out_, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
  }

 private:
  int in_ = -1, out_ = -1, out_write_ = -1;
  std::unique_ptr<stream_console> console_;
};

// Returns 0 when no platform_error was thrown; an exception of another type passes through to the
// test.
int error_number_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform_error& e) {
    return e.number();
  }
  return 0;
}

TEST(StreamConsole, DialogueBytesAreExact) {
  stream_run run("  out/  \n");
  auto& c = run.console();
  c.clear_screen();
  c.print_line("Qelto (Vendrake Moving.dat editor) By Brannewick");
  c.print_line("");
  // The answer loses its outer blanks, but the echo expected below keeps them.
  EXPECT_EQ(c.input_line("Save-path: "), "out/");
  c.beep();
  // The input is used up here, so both key waits must return at its end, and neither adds a byte.
  c.wait_for_key();
  c.hit_any_key();
  EXPECT_EQ(run.output(),
            "Qelto (Vendrake Moving.dat editor) By Brannewick\r\n"
            "\r\n"
            "Save-path:   out/  \r\n"
            "\a");
}

TEST(StreamConsole, LineEndsOfEveryKind) {
  struct line_case {
    const char* name;
    std::string input;
    std::vector<std::string> want;
  };
  const line_case cases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"CR LF then LF is an empty line", "a\r\n\nb\n", {"a", "", "b"}},
      {"LF CR is two line ends", "a\n\rb\n", {"a", "", "b"}},
      {"CR CR LF", "a\r\r\nb\n", {"a", "", "b"}},
      {"empty lines", "\n\r\n", {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stream_run run(c.input);
    // The calls share one console, so the LF of a CR LF must not become an empty answer for the
    // next call.
    for (const auto& want : c.want) EXPECT_EQ(run.console().input_line("> "), want);
    EXPECT_EQ(error_number_of([&] { run.console().input_line("> "); }), kInputPastEndOfFile)
        << "the input holds no further answer";
  }
}

TEST(StreamConsole, RejectedAnswerIsAskedAgain) {
  // A bare comma and text after a closing quote are refused; a comma inside quotes is accepted.
  stream_run run("a,b\n\"x\" y\n\"ok, fine\"\n");
  EXPECT_EQ(run.console().input_line("Load-Path: "), "ok, fine");
  EXPECT_EQ(run.output(),
            "Load-Path: a,b\r\n\r\nRedo from start\r\n"
            "Load-Path: \"x\" y\r\n\r\nRedo from start\r\n"
            "Load-Path: \"ok, fine\"\r\n");
}

TEST(StreamConsole, LineOf255BytesIsAnAnswerAndALongerOneIsError64) {
  stream_run fits(std::string(255, 'k') + "\nnext\n");
  EXPECT_EQ(fits.console().input_line(""), std::string(255, 'k'));
  EXPECT_EQ(fits.console().input_line(""), "next");

  // Cut short it would be another path: refused before it is echoed.
  stream_run longer(std::string(256, 'k') + "\nnext\n");
  EXPECT_EQ(error_number_of([&] { longer.console().input_line("Save-path: "); }), kBadFileName);
  EXPECT_EQ(longer.output(), "Save-path: ");
}

TEST(StreamConsole, ControlBytesAreAnswerBytes) {
  // The length is explicit because of the zero byte, which would otherwise end the string after 5
  // bytes.
  const std::string answer("a\x01\x1b[b\x00z\x7f", 8);
  stream_run run(answer + "\n");
  EXPECT_EQ(run.console().input_line(""), answer);
  EXPECT_EQ(run.output(), answer + "\r\n");
}

TEST(StreamConsole, EndOfInputIsError62AndAReadErrorIs57) {
  // A last line without a line end is no answer either, and it is not echoed.
  for (std::string input : {"", "no line end"}) {
    SCOPED_TRACE(input);
    stream_run run(input);
    EXPECT_EQ(error_number_of([&] { run.console().input_line("Save-path: "); }), kInputPastEndOfFile);
    EXPECT_EQ(run.output(), "Save-path: ");
  }
  // A directory cannot be read (EISDIR).
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  const int null = ::open("/dev/null", O_WRONLY);
  stream_console unreadable(directory, null);
  EXPECT_EQ(error_number_of([&] { unreadable.input_line("Save-path: "); }), kDeviceIoError);
  ::close(directory);
  ::close(null);
}

TEST(StreamConsole, FirstFailedWriteIsKept) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  stream_console c(full, full);
  EXPECT_EQ(c.output_error(), 0);
  c.print_line("lost");
  EXPECT_EQ(c.output_error(), ENOSPC);
  ::close(full);
}

TEST(StreamConsole, ErrorReportLine) {
  stream_run run("");
  // Both address numbers print as four upper-case hex digits, so 0x0F becomes 000F.
  run.console().write_error_report(kPathNotFound, {0x1234, 0xABCD});
  run.console().write_error_report(99, {0, 0x0F});
  EXPECT_EQ(run.output(),
            "\r\nPath not found in module QELTO    at address 1234:ABCD\r\n"
            "\r\nUnprintable error in module QELTO    at address 0000:000F\r\n");
}

}  // namespace
}  // namespace qelto::platform
