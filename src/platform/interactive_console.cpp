#include "platform/interactive_console.h"

#include <chrono>
#include <thread>

#include "platform/answer_field.h"
#include "platform/escape_sequences.h"
#include "platform/line_editor.h"

namespace qelto::platform {

namespace {

constexpr std::string_view kBreak = "*Break*";
constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
constexpr auto kPauseBeforeKey = std::chrono::milliseconds(250);

}  // namespace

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

void interactive_console::refresh() {
  redraw_if_continued();
  if (view_shows_graphics()) {
    view_->show_text_grid(display_, screen_);
    return;
  }
  const text_cursor cursor = !cursor_visible_ ? text_cursor::hidden
                             : insert_mode_   ? text_cursor::block
                                              : text_cursor::underline;
  rendered_text frame = render_text(screen_, term_->size(), cursor, shown_ ? &*shown_ : nullptr);
  shown_ = std::move(frame.shown);
  term_->write(frame.bytes);
}

// After a stop the terminal shows whatever the shell left: everything again.
void interactive_console::redraw_if_continued() {
  if (!term_->take_continued()) return;
  if (!title_.empty()) term_->set_title(title_);
  shown_.reset();
  if (view_ != nullptr) view_->redraw(display_);
}

void interactive_console::set_window_title(std::string_view text) {
  title_.clear();
  for (char c : text) append_glyph(title_, static_cast<std::uint8_t>(c));
  term_->set_title(title_);
}

void interactive_console::clear_screen() {
  screen_.clear();
  shown_.reset();  // the terminal may show anything from before the start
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
        discard_input();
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
    screen_.write(kRedoFromStart);
    screen_.line_end();
    refresh();
  }
}

// Drops every key typed ahead: the terminal's queued bytes, the decoded keys
// and a sequence half decoded.
void interactive_console::discard_input() {
  term_->discard_input();
  keys_.clear();
  decoder_ = key_decoder{};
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
  screen_.write(error_report_line(number, where));
  screen_.line_end();
  refresh();
}

void interactive_console::hit_any_key() {
  screen_.line_end();
  screen_.write(kHitAnyKey);
  refresh();
  std::this_thread::sleep_for(kPauseBeforeKey);
  discard_input();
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
    append_clear_screen(clear);
    term_->write(clear);
  }
}

void interactive_console::display_changed(const display& screen, display_event event) {
  redraw_if_continued();
  if (event == display_event::entered_text) {
    if (view_ != nullptr) view_->display_changed(screen, event);
    screen_.reset(screen.text_width);
    shown_.reset();
    refresh();
    return;
  }
  if (event == display_event::entered_graphics) {
    // The graphics mode's text grid: nothing written yet, the picture shows.
    screen_.reset(40, 0);
    cursor_visible_ = false;
    shown_.reset();
  }
  if (view_ != nullptr) view_->display_changed(screen, event);
  if (event == display_event::entered_graphics) refresh();
}

}  // namespace qelto::platform
