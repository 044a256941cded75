#include "platform/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/answer_field.h"
#include "platform/escape_sequences.h"
#include "platform/line_editor.h"
#include "platform/terminal_view.h"
#include "platform/write_all.h"

namespace qelto::platform {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kRedo = "Redo from start";
constexpr std::string_view kBreak = "*Break*";
constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
constexpr std::string_view kModuleName = "QELTO   ";  // the 8-character module name field
constexpr auto kPauseBeforeKey = std::chrono::milliseconds(250);

// The error line of the fatal error report, without its line ends.
std::string error_line(int number, error_location where) {
  std::string line(error_text(number));
  line += " in ";
  line += "module ";
  line += kModuleName;
  line += " at address ";
  line += format_location(where);
  return line;
}

// Code page 437, bytes 0x7F..0xFF, as UTF-8.
constexpr std::string_view kCodePage437High[129] = {
    "\u2302",  // 0x7F
    "\u00C7", "\u00FC", "\u00E9", "\u00E2", "\u00E4", "\u00E0", "\u00E5", "\u00E7",
    "\u00EA", "\u00EB", "\u00E8", "\u00EF", "\u00EE", "\u00EC", "\u00C4", "\u00C5",
    "\u00C9", "\u00E6", "\u00C6", "\u00F4", "\u00F6", "\u00F2", "\u00FB", "\u00F9",
    "\u00FF", "\u00D6", "\u00DC", "\u00A2", "\u00A3", "\u00A5", "\u20A7", "\u0192",
    "\u00E1", "\u00ED", "\u00F3", "\u00FA", "\u00F1", "\u00D1", "\u00AA", "\u00BA",
    "\u00BF", "\u2310", "\u00AC", "\u00BD", "\u00BC", "\u00A1", "\u00AB", "\u00BB",
    "\u2591", "\u2592", "\u2593", "\u2502", "\u2524", "\u2561", "\u2562", "\u2556",
    "\u2555", "\u2563", "\u2551", "\u2557", "\u255D", "\u255C", "\u255B", "\u2510",
    "\u2514", "\u2534", "\u252C", "\u251C", "\u2500", "\u253C", "\u255E", "\u255F",
    "\u255A", "\u2554", "\u2569", "\u2566", "\u2560", "\u2550", "\u256C", "\u2567",
    "\u2568", "\u2564", "\u2565", "\u2559", "\u2558", "\u2552", "\u2553", "\u256B",
    "\u256A", "\u2518", "\u250C", "\u2588", "\u2584", "\u258C", "\u2590", "\u2580",
    "\u03B1", "\u00DF", "\u0393", "\u03C0", "\u03A3", "\u03C3", "\u00B5", "\u03C4",
    "\u03A6", "\u0398", "\u03A9", "\u03B4", "\u221E", "\u03C6", "\u03B5", "\u2229",
    "\u2261", "\u00B1", "\u2265", "\u2264", "\u2320", "\u2321", "\u00F7", "\u2248",
    "\u00B0", "\u2219", "\u00B7", "\u221A", "\u207F", "\u00B2", "\u25A0", "\u00A0",
};

// A blank screen in default colours, the cursor at the top left.
void append_clear(std::string& out) {
  out += kResetColours;
  out += kCursorHome;
  out += kClearScreen;
}

void append_glyph(std::string& out, std::uint8_t c) {
  if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
  } else if (c >= 0x7F) {
    out += kCodePage437High[c - 0x7F];
  } else {
    out += ' ';  // 0 (nothing written) and control bytes, which the console never stores
  }
}

}  // namespace

std::unique_ptr<console> open_console(int in_fd, int out_fd, display& screen) {
  if (auto term = terminal::take(in_fd, out_fd)) {
    auto interactive = std::make_unique<interactive_console>(std::move(term), screen);
    // The graphics state is shown on the same terminal.
    interactive->attach_view(make_terminal_view(interactive->term()));
    return interactive;
  }
  return std::make_unique<stream_console>(in_fd, out_fd);
}

// ============================================================================
// Stream back-end
// ============================================================================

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
    redo += kRedo;
    redo += kLineEnd;
    write(redo);
  }
}

void stream_console::beep() { write(kBell); }

void stream_console::write_error_report(int number, error_location where) {
  std::string report(kLineEnd);
  report += error_line(number, where);
  report += kLineEnd;
  write(report);
}

// ============================================================================
// Interactive back-end
// ============================================================================

interactive_console::interactive_console(std::unique_ptr<terminal> term, display& screen)
    : term_(std::move(term)), display_(screen) {
  screen_.reset(screen.text_width);
  display_.observer = this;
}

interactive_console::~interactive_console() {
  if (display_.observer == this) display_.observer = nullptr;
  term_->restore();
}

bool interactive_console::view_shows_graphics() const {
  return view_ != nullptr && display_.state == screen_state::graphics && view_->showing_graphics();
}

std::string interactive_console::render_row(int row, int first_column, int columns) const {
  std::string out;
  for (int column = first_column; column < first_column + columns; ++column) {
    append_glyph(out, screen_.character(row, column));
  }
  return out;
}

screen_window window_onto(const text_screen& model, terminal_size size) {
  const int rows = std::min(model.rows(), size.rows);
  const int columns = std::min(model.width(), size.columns);
  // A cursor one past the edge stands in the last column.
  const int cursor_column = std::min(model.cursor_column(), model.width());
  return {std::clamp(model.cursor_row() - rows + 1, 1, model.rows() - rows + 1), rows,
          std::clamp(cursor_column - columns + 1, 1, model.width() - columns + 1), columns};
}

// One frame: the rows that differ from what the terminal shows, then the
// cursor, in one write. The cursor is hidden while the rows are drawn.
void interactive_console::refresh() {
  redraw_if_continued();
  if (view_shows_graphics()) {
    view_->show_text_grid(display_, screen_);
    return;
  }
  const terminal_size size = term_->size();
  const screen_window window = window_onto(screen_, size);

  std::string out(kHideCursor);
  if (!frame_known_ || size.rows != shown_size_.rows || size.columns != shown_size_.columns) {
    append_clear(out);
    shown_rows_.assign(kScreenRows, std::string());
    shown_size_ = size;
    frame_known_ = true;
    for (int row = 1; row <= window.rows; ++row) {
      // A blank row is what the cleared terminal shows already.
      std::string text = render_row(window.first_row + row - 1, window.first_column, window.columns);
      if (text.find_first_not_of(' ') == std::string::npos) {
        shown_rows_[static_cast<std::size_t>(row - 1)] = std::move(text);
      }
    }
  }
  for (int row = 1; row <= window.rows; ++row) {
    std::string text = render_row(window.first_row + row - 1, window.first_column, window.columns);
    auto& shown = shown_rows_[static_cast<std::size_t>(row - 1)];
    if (text == shown) continue;
    append_cursor_position(out, row, 1);
    out += text;
    shown = std::move(text);
  }
  const int cursor_row = screen_.cursor_row() - window.first_row + 1;
  const int cursor_column = std::min(screen_.cursor_column(), screen_.width()) - window.first_column + 1;
  append_cursor_position(out, cursor_row, cursor_column);
  if (cursor_visible_) {
    out += insert_mode_ ? kBlockCursor : kUnderlineCursor;
    out += kShowCursor;
  }
  term_->write(out);
}

// After a stop the terminal shows whatever the shell left: everything again.
void interactive_console::redraw_if_continued() {
  if (!term_->take_continued()) return;
  if (!title_.empty()) term_->set_title(title_);
  frame_known_ = false;
  if (view_ != nullptr) view_->redraw(display_);
}

void interactive_console::set_window_title(std::string_view text) {
  title_.clear();
  for (char c : text) append_glyph(title_, static_cast<std::uint8_t>(c));
  term_->set_title(title_);
}

void interactive_console::clear_screen() {
  screen_.clear();
  frame_known_ = false;  // the terminal may show anything from before the start
  refresh();
}

void interactive_console::print_line(std::string_view text) {
  screen_.print_line(text);
  refresh();
}

key interactive_console::next_key() {
  while (keys_.empty()) {
    // Inside an escape sequence the next byte must follow quickly; otherwise
    // what came so far was a lone Escape.
    const auto waited = term_->wait_for_input(decoder_.pending() ? kEscapeTimeoutMs : -1);
    if (waited == terminal::wait_result::timed_out) {
      for (key k : decoder_.flush()) keys_.push_back(k);
      continue;
    }
    if (waited == terminal::wait_result::interrupted) {
      // A resize, most likely: the frame is sent again if the size changed.
      if (view_ != nullptr) view_->interrupted(display_);
      refresh();
      continue;
    }
    std::uint8_t bytes[64];
    const long n = term_->read_some(bytes, sizeof bytes);
    if (n == 0) raise_error(kInputPastEndOfFile);  // the terminal hung up
    if (n < 0) raise_error(kDeviceIoError);
    for (long i = 0; i < n; ++i) {
      for (key k : decoder_.feed(bytes[i])) keys_.push_back(k);
    }
  }
  const key k = keys_.front();
  keys_.pop_front();
  return k;
}

std::string interactive_console::input_line(std::string_view prompt) {
  for (;;) {
    screen_.write(prompt);
    line_editor editor(screen_);
    editor.start();
    cursor_visible_ = true;
    insert_mode_ = false;
    refresh();

    for (;;) {
      const edit_result result = editor.feed(next_key());
      if (editor.take_beep()) beep();
      insert_mode_ = editor.insert_mode();
      if (result == edit_result::done) break;
      if (result == edit_result::cancel) {
        editor.move_to_end_of_answer();
        term_->discard_input();
        keys_.clear();
        decoder_ = key_decoder{};
        screen_.write(kBreak);
        cursor_visible_ = false;
        refresh();
        throw break_request{};
      }
      refresh();
    }

    editor.finish();
    cursor_visible_ = false;
    auto field = answer_field(editor.answer());
    if (field) {
      refresh();
      return *std::move(field);
    }
    screen_.line_end();
    screen_.write(kRedo);
    screen_.line_end();
    refresh();
  }
}

void interactive_console::beep() { term_->write(kBell); }

void interactive_console::wait_for_key() {
  // Only a byte arriving after this point ends the wait. Nothing is read:
  // the key stays queued for the shell.
  int before = term_->queued_bytes();
  for (;;) {
    const int now = term_->queued_bytes();
    if (now < 0) return;  // the terminal is gone
    if (now > before) return;
    before = now;
    if (now == 0) {
      const auto waited = term_->wait_for_input(-1);
      if (waited == terminal::wait_result::gone) return;
      if (waited == terminal::wait_result::interrupted) {
        redraw_if_continued();
        if (view_ != nullptr) view_->interrupted(display_);
      }
    } else {
      // poll() reports the queued keys as readable at once, so look again
      // at the count after a short sleep.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

void interactive_console::write_error_report(int number, error_location where) {
  cursor_visible_ = false;
  screen_.line_end();
  screen_.write(error_line(number, where));
  screen_.line_end();
  refresh();
}

void interactive_console::hit_any_key() {
  screen_.line_end();
  screen_.write(kHitAnyKey);
  refresh();
  std::this_thread::sleep_for(kPauseBeforeKey);
  term_->discard_input();
  keys_.clear();
  decoder_ = key_decoder{};
  for (;;) {
    const auto waited = term_->wait_for_input(-1);
    if (waited == terminal::wait_result::interrupted) {
      refresh();  // a resize or a stop
      continue;
    }
    if (waited == terminal::wait_result::gone) break;
    // One key: the bytes one key press sends arrive together.
    std::uint8_t bytes[64];
    term_->read_some(bytes, sizeof bytes);
    break;
  }
  screen_.line_end();
  refresh();
}

void interactive_console::finish(const display& screen) {
  const bool start_screen = screen.state == screen_state::text && screen.text_width == 80;
  // Leave the alternate screen (if a view is on it) before anything else.
  term_->restore();
  if (!start_screen) {
    // The text screen of the start comes back blank.
    std::string clear;
    append_clear(clear);
    term_->write(clear);
  }
}

void interactive_console::display_changed(const display& screen, display_event event) {
  redraw_if_continued();
  if (event == display_event::entered_text) {
    if (view_ != nullptr) {
      view_->display_changed(screen, event);
      term_->set_alternate_screen(view_->showing_graphics());
    }
    screen_.reset(screen.text_width);
    frame_known_ = false;
    refresh();
    return;
  }
  if (event == display_event::entered_graphics) {
    // The graphics mode's text grid: nothing written yet, the picture shows.
    screen_.reset(40, 0);
    cursor_visible_ = false;
    frame_known_ = false;
  }
  if (view_ != nullptr) {
    view_->display_changed(screen, event);
    term_->set_alternate_screen(view_->showing_graphics());
  }
  if (event == display_event::entered_graphics) refresh();
}

}  // namespace qelto::platform
