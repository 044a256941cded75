// Draws the text screen model (platform/text_screen.h) on a character
// terminal.
//
// The renderer is pure, as the picture renderer (platform/surface_renderer.h)
// is: from the model, the terminal's size, the cursor's look and what the
// terminal shows now, it returns the bytes that bring the terminal to the
// model and what the terminal shows after them. It never reads the terminal.
//
// The model stands at the terminal's top left; a terminal smaller than the
// model shows the part of it that holds the cursor (window_onto). Characters
// 0x20..0x7E show as themselves, 0x7F..0xFF as the PC character set (code
// page 437) has them, in UTF-8; 0 (nothing written) and control bytes show as
// blanks, so no byte of the model reaches the terminal as a control.
//
// A frame, in one string (sequences of platform/escape_sequences.h):
//   kHideCursor                       the cursor hidden while rows are drawn
//   kResetColours, kCursorHome,       when what the terminal shows is unknown
//   kClearScreen                      or its size changed; then every row
//                                     that is not blank follows
//   a cursor position and a row       for each row that differs from what
//                                     the terminal shows (from its column 1)
//   a cursor position                 the model's cursor in the window
//   kUnderlineCursor or kBlockCursor, only when the cursor is visible
//   kShowCursor
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal_size.h"
#include "platform/text_screen.h"

namespace qelto::platform {

// The part of the 80 x 25 (or 40 x 25) model a smaller terminal shows: the
// rows and columns that hold the cursor, as near to the top left as they can
// be. On a terminal as large as the model, all of it; a size below 1 counts
// as 1.
struct screen_window {
  int first_row = 1;     // 1..25
  int rows = 25;         // 1..25
  int first_column = 1;  // 1..width
  int columns = 80;      // 1..width
  friend bool operator==(const screen_window&, const screen_window&) = default;
};
screen_window window_onto(const text_screen& model, terminal_size size);

// How the cursor shows.
enum class text_cursor {
  hidden,
  underline,  // overwrite mode
  block,      // insert mode
};

// What a terminal shows after a text frame: its size, and its rows 1..25 as
// they were sent (UTF-8; only the window's first `rows` count).
struct shown_text {
  terminal_size size{};
  std::vector<std::string> rows;  // kScreenRows entries
};

struct rendered_text {
  std::string bytes;  // to be written to the terminal in one write
  shown_text shown;   // what the terminal shows then, for the next call
};

// `previous` is what render_text returned for the frame the terminal shows
// now, or null when its content is unknown (the start, a clear, a stop).
rendered_text render_text(const text_screen& model, terminal_size size, text_cursor cursor,
                          const shown_text* previous);

// Blanks the terminal in default colours, the cursor at the top left.
void append_clear_screen(std::string& out);

// One character of the model as the terminal shows it (see above): also used
// for the window title.
void append_glyph(std::string& out, std::uint8_t character);

}  // namespace qelto::platform
