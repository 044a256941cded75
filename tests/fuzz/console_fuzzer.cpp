// libFuzzer target for the console's input side: the key decoder, the line
// editor on the text screen model, the field rules of an answer, and the
// stream back-end reading answers from standard input.
//
// Input: byte 0 chooses the screen width (bit 0), the prompt (bits 1..3),
// whether a NUL byte stands for "the Escape timeout passed" (bit 4 clear) or
// is fed as a byte, and keys or stream input (bit 5); byte 1 the row the
// prompt starts on. The remaining bytes are what the terminal sends, or what
// standard input holds.
//
// Keys: Enter completes an answer (its field is then checked and a new answer
// begins on the next row), Ctrl+C breaks one off. After every key the
// editor's promises are checked: an answer of at most 255 bytes, no control
// byte in it, the cursor inside it, the answer shown on the screen exactly
// from its anchor and the cells it no longer covers blanked; once per answer:
// row 25 never written and every cell attribute 7.
//
// Stream: input_line is called until the input ends (error 62) or a line
// passes 255 bytes (error 64); standard output must hold exactly each prompt,
// each line as read with CR LF, and "Redo from start" after each rejected one, and the
// fields returned must be those of the accepted lines.
//
// Every field is checked against what the field rules guarantee. A broken
// promise aborts with "have X, want Y".
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/answer_field.h"
#include "platform/stream_console.h"
#include "platform/error.h"
#include "platform/key_decoder.h"
#include "platform/line_editor.h"
#include "platform/text_screen.h"

namespace {

using namespace qelto::platform;

[[noreturn]] void fail(const char* what, long have, long want) {
  std::fprintf(stderr, "console_fuzzer: %s: have %ld, want %ld\n", what, have, want);
  std::abort();
}

constexpr std::string_view kPrompts[8] = {
    "Save-path: ",
    "Load-Path: ",
    "Gif-file to load: ",
    "Gif-file to load 3: ",
    "",
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890",  // 80
    "123456789012345678901234567890123456789",                                           // 39
    "1234567890123456789012345678901234567890",                                          // 40
};

bool is_skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// What the field rules guarantee, without restating them: the field is a piece
// of the answer; an answer without quotes is refused exactly when it holds a
// comma; an unquoted field has no comma, no leading or trailing blank; and a
// field reads back as itself, plainly and in quotes.
void check_field(std::string_view answer) {
  const std::optional<std::string> field = answer_field(answer);
  const bool has_quote = answer.find('"') != std::string_view::npos;
  const bool has_comma = answer.find(',') != std::string_view::npos;
  if (!has_quote && field.has_value() == has_comma) fail("answer without quotes accepted", has_comma, !has_comma);
  if (!field) return;
  if (answer.find(*field) == std::string_view::npos) fail("field is not part of the answer", static_cast<long>(field->size()), 0);

  std::size_t first = 0;
  while (first < answer.size() && is_skipped(answer[first])) ++first;
  const bool quoted = first < answer.size() && answer[first] == '"';
  if (!quoted) {
    if (field->find(',') != std::string::npos) fail("comma in an unquoted field", 1, 0);
    if (!field->empty() && (is_skipped(field->front()) || field->back() == ' ')) fail("blank at an end of an unquoted field", 1, 0);
  }
  if (field->find('"') == std::string::npos) {
    const auto requoted = answer_field("\"" + *field + "\"");
    if (!requoted || *requoted != *field) fail("quoted field does not read back", requoted ? static_cast<long>(requoted->size()) : -1, static_cast<long>(field->size()));
    const bool plain = field->find(',') == std::string::npos &&
                       (field->empty() || (!is_skipped(field->front()) && field->back() != ' '));
    if (plain) {
      const auto again = answer_field(*field);
      if (!again || *again != *field) fail("plain field does not read back", again ? static_cast<long>(again->size()) : -1, static_cast<long>(field->size()));
    }
  }
}

// The screen's rows 1..24 as one run of cells; cursor_cell the cursor's index in it.
long cursor_cell(const text_screen& screen) {
  return static_cast<long>(screen.cursor_row() - 1) * screen.width() + (screen.cursor_column() - 1);
}

// `longest`: the longest the answer has been since start(); the cells it once
// covered beyond the answer's end must be blank again (the line end of a
// finished answer is written from the cursor's row, so a later prompt may
// stand on the rows of an earlier long answer: cells past `longest` are not
// the editor's).
void check_editor(const text_screen& screen, const line_editor& editor, std::size_t& longest) {
  const std::string& answer = editor.answer();
  if (answer.size() > kMaxAnswerLength) fail("answer length", static_cast<long>(answer.size()), kMaxAnswerLength);
  if (editor.position() > answer.size()) fail("position past the answer", static_cast<long>(editor.position()), static_cast<long>(answer.size()));
  for (unsigned char c : answer) {
    if (c < 0x20 || c == 0x7F) fail("control byte in the answer", c, ' ');
  }
  const int width = screen.width();
  if (screen.cursor_row() < 1 || screen.cursor_row() > kScrollRows) fail("cursor row", screen.cursor_row(), kScrollRows);
  if (screen.cursor_column() < 1 || screen.cursor_column() > width + 1) fail("cursor column", screen.cursor_column(), width);

  const auto cells = screen.characters();
  const long start = cursor_cell(screen) - static_cast<long>(editor.position());
  const long scroll_cells = static_cast<long>(kScrollRows) * width;
  if (start < 0 || start + static_cast<long>(answer.size()) > scroll_cells) fail("answer anchor", start, 0);
  for (std::size_t i = 0; i < answer.size(); ++i) {
    if (cells[static_cast<std::size_t>(start) + i] != static_cast<unsigned char>(answer[i])) {
      fail("screen cell of the answer", static_cast<long>(i), static_cast<unsigned char>(answer[i]));
    }
  }
  longest = std::max(longest, answer.size());
  for (long i = start + static_cast<long>(answer.size()); i < start + static_cast<long>(longest); ++i) {
    if (cells[static_cast<std::size_t>(i)] != kBlank) fail("cell after the answer not blank", i, kBlank);
  }
}

// Once per answer: row 25 is never written, every cell has attribute 7.
void check_whole_screen(const text_screen& screen) {
  for (int column = 1; column <= screen.width(); ++column) {
    if (screen.character(kScreenRows, column) != kBlank) fail("row 25 written at column", column, 0);
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= screen.width(); ++column) {
      if (screen.attribute(row, column) != kTextAttribute) fail("attribute", screen.attribute(row, column), kTextAttribute);
    }
  }
}

void begin_answer(text_screen& screen, line_editor& editor, std::string_view prompt,
                  std::size_t& longest) {
  screen.write(prompt);
  editor.start();
  longest = 0;
  check_editor(screen, editor, longest);
}

// The lines of stream input as the console takes them: CR, LF or CR LF ends a
// line; a last line without its end is not a line (the input ends inside the
// answer, error 62); a line of more than 255 bytes ends the input with error
// 64 at its 256th byte.
struct stream_input {
  std::vector<std::string> lines;
  int error = kInputPastEndOfFile;
};

stream_input stream_lines(std::string_view input) {
  stream_input in;
  std::string line;
  bool after_cr = false;
  for (char c : input) {
    const bool lf_of_cr_lf = after_cr && c == '\n';
    after_cr = c == '\r';
    if (lf_of_cr_lf) continue;
    if (c == '\r' || c == '\n') {
      in.lines.push_back(line);
      line.clear();
    } else if (line.size() == kMaxAnswerLength) {
      in.error = kBadFileName;
      break;
    } else {
      line += c;
    }
  }
  return in;
}

int memory_file(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) {
    std::perror("console_fuzzer: memfd_create");
    std::exit(2);
  }
  return fd;
}

void run_stream(std::string_view prompt, std::string_view input) {
  const int in_fd = memory_file("stdin");
  const int out_fd = memory_file("stdout");
  if (::write(in_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
      ::lseek(in_fd, 0, SEEK_SET) != 0) {
    std::perror("console_fuzzer: stdin");
    std::exit(2);
  }

  const stream_input expected = stream_lines(input);
  const std::vector<std::string>& lines = expected.lines;
  std::vector<std::string> fields;
  {
    stream_console console(in_fd, out_fd);
    for (std::size_t call = 0;; ++call) {
      if (call > lines.size()) fail("answers returned past the end of input", static_cast<long>(call), static_cast<long>(lines.size()));
      try {
        fields.push_back(console.input_line(prompt));
      } catch (const platform_error& e) {
        if (e.number() != expected.error) fail("error number", e.number(), expected.error);
        break;
      }
    }
  }

  std::string want_output;
  std::vector<std::string> want_fields;
  for (const std::string& line : lines) {
    want_output += prompt;
    want_output += line;
    want_output += "\r\n";
    check_field(line);
    if (auto field = answer_field(line)) {
      want_fields.push_back(*field);
    } else {
      want_output += "\r\nRedo from start\r\n";
    }
  }
  want_output += prompt;  // asked again, then the input ended

  const off_t length = ::lseek(out_fd, 0, SEEK_END);
  std::string output(static_cast<std::size_t>(length < 0 ? 0 : length), '\0');
  if (::pread(out_fd, output.data(), output.size(), 0) != static_cast<ssize_t>(output.size())) {
    std::perror("console_fuzzer: stdout");
    std::exit(2);
  }
  ::close(in_fd);
  ::close(out_fd);

  if (output != want_output) {
    const auto mismatch = std::mismatch(output.begin(), output.end(), want_output.begin(), want_output.end());
    fail("standard output differs at byte", static_cast<long>(mismatch.first - output.begin()), static_cast<long>(want_output.size()));
  }
  if (fields != want_fields) fail("fields returned", static_cast<long>(fields.size()), static_cast<long>(want_fields.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int width = (data[0] & 1) ? 40 : 80;
  const std::string_view prompt = kPrompts[(data[0] >> 1) & 7];
  const bool nul_is_timeout = (data[0] & 0x10) == 0;
  if (data[0] & 0x20) {
    run_stream(prompt, std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
    return 0;
  }

  text_screen screen(width);
  screen.clear();
  screen.set_cursor(1 + data[1] % kScrollRows, 1);
  line_editor editor(screen);
  key_decoder decoder;
  std::size_t longest = 0;
  begin_answer(screen, editor, prompt, longest);

  auto feed_keys = [&](const key_batch& keys) {
    for (const key& k : keys) {
      const edit_result result = editor.feed(k);
      check_editor(screen, editor, longest);
      if (result == edit_result::done) {
        const std::string answer = editor.answer();
        editor.finish();
        if (screen.cursor_column() != 1) fail("column after the line end", screen.cursor_column(), 1);
        check_field(answer);
        check_whole_screen(screen);
        begin_answer(screen, editor, prompt, longest);
      } else if (result == edit_result::cancel) {
        const long start = cursor_cell(screen) - static_cast<long>(editor.position());
        editor.move_to_end_of_answer();
        const long want = start + static_cast<long>(editor.answer().size());
        if (cursor_cell(screen) != want) fail("cursor after a break", cursor_cell(screen), want);
        screen.line_end();
        begin_answer(screen, editor, prompt, longest);
      }
    }
  };

  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == 0 && nul_is_timeout) {
      feed_keys(decoder.flush());
      continue;
    }
    feed_keys(decoder.feed(data[i]));
  }
  feed_keys(decoder.flush());
  check_whole_screen(screen);
  if (decoder.pending()) fail("decoder still pending after a flush", 1, 0);
  return 0;
}
