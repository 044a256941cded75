// The console's interactive back-end, for standard input and output that are
// both terminals.
//
// The text screen (platform/text_screen.h) is a model in memory, drawn on the
// terminal by the text renderer (platform/text_renderer.h): at the terminal's
// top left, or the part that holds the cursor on a smaller terminal, redrawn
// when the terminal's size changes. Answers are edited with the line editor
// (platform/line_editor.h) in raw mode (platform/terminal.h). The cursor is
// visible only while an answer is edited: an underline in overwrite mode, a
// block in insert mode.
//
// The console observes the display: entering the text state gives a blank
// model of the display's text width, entering the graphics state the graphics
// mode's 40-column text grid (cells 0 until written), which the graphics view
// (platform/graphics_view.h) draws over the picture while it shows it.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/graphics_view.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"
#include "platform/text_renderer.h"
#include "platform/text_screen.h"

namespace qelto::platform {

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
  void discard_input();
  void refresh();
  void redraw_if_continued();
  bool view_shows_graphics() const;

  std::unique_ptr<terminal> term_;
  display& display_;
  text_screen screen_{80};
  key_decoder decoder_;
  std::deque<key> keys_;  // decoded, not yet used

  std::optional<shown_text> shown_;  // what the terminal shows; none when unknown
  bool cursor_visible_ = false;
  bool insert_mode_ = false;
  std::string title_;  // the window title as sent, empty until set

  std::unique_ptr<graphics_view> view_;
};

}  // namespace qelto::platform
