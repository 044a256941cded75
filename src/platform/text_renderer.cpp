/*
 * Draws a text model on a terminal that may be smaller than it. render_text asks window_onto for
 * the part to show, turns each visible row into UTF-8 through append_glyph, and compares it with
 * the row recorded in the previous shown_text. Rows that differ are sent whole, and the returned
 * record serves as input for the next call. The cursor is hidden first and placed last, so it is
 * not seen jumping between rows.
 */
#include "platform/text_renderer.h"

#include <algorithm>
#include <string_view>

#include "platform/escape_sequences.h"

namespace qelto::platform {

namespace {

// Code page 437, bytes 0x7F..0xFF, as UTF-8, eight to a row.
// clang-format off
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
// clang-format on

// Row `row` of the model, columns first_column .. first_column + columns - 1.
std::string window_row(const text_screen& model, int row, int first_column, int columns) {
  std::string out;
  for (int column = first_column; column < first_column + columns; ++column) {
    append_glyph(out, model.character(row, column));
  }
  return out;
}

// Tests for plain spaces only: byte 0xFF becomes U+00A0, so a row containing it is not blank and
// gets sent.
bool blank(const std::string& row) { return row.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// Each byte yields exactly one character, which keeps columns aligned. Bytes below 0x20 become
// spaces, so a control code in the model cannot move the cursor or start an escape sequence.
void append_glyph(std::string& out, std::uint8_t character) {
  if (character >= 0x20 && character < 0x7F) {
    out += static_cast<char>(character);
  } else if (character >= 0x7F) {
    // The table starts at 0x7F: byte 0x80 takes entry 1, U+00C7, and 0xFF takes entry 128, the
    // last.
    out += kCodePage437High[character - 0x7F];
  } else {
    out += ' ';
  }
}

// Colours are reset before clearing because many terminals fill erased cells with the current
// background colour.
void append_clear_screen(std::string& out) {
  out += kResetColours;
  out += kCursorHome;
  out += kClearScreen;
}

screen_window window_onto(const text_screen& model, terminal_size size) {
  const int rows = std::clamp(size.rows, 1, model.rows());
  const int columns = std::clamp(size.columns, 1, model.width());
  // A cursor one past the edge stands in the last column.
  const int cursor_column = std::min(model.cursor_column(), model.width());
  // Scrolls just far enough to keep the cursor visible. With 25 model rows and 10 terminal rows,
  // cursor row 18 gives first row 18 - 10 + 1 = 9, so rows 9 to 18 show; cursor row 4 gives -5,
  // clamped to 1. The upper bound, here 16, keeps the window inside the model.
  return {std::clamp(model.cursor_row() - rows + 1, 1, model.rows() - rows + 1), rows,
          std::clamp(cursor_column - columns + 1, 1, model.width() - columns + 1), columns};
}

rendered_text render_text(const text_screen& model, terminal_size size, text_cursor cursor,
                          const shown_text* previous) {
  const screen_window window = window_onto(model, size);
  rendered_text frame;
  std::string& out = frame.bytes;
  shown_text& shown = frame.shown;
  out += kHideCursor;

  // Without a matching record the terminal's content cannot be trusted, so the frame starts from a
  // clear. The row count is checked because rows are indexed below; the model must not have more
  // than kScreenRows rows.
  const bool known = previous != nullptr && previous->size == size &&
                     previous->rows.size() == static_cast<std::size_t>(kScreenRows);
  if (known) {
    shown = *previous;
  } else {
    append_clear_screen(out);
    shown.size = size;
    shown.rows.assign(kScreenRows, std::string());
  }
  for (int row = 1; row <= window.rows; ++row) {
    // The text spans the full window width, so sending it overwrites the old row without an erase.
    // Comparing text rather than model row numbers keeps this correct when the window scrolls.
    std::string text =
        window_row(model, window.first_row + row - 1, window.first_column, window.columns);
    std::string& on_terminal = shown.rows[static_cast<std::size_t>(row - 1)];
    // A blank row is what the cleared terminal shows already.
    if (known ? text == on_terminal : blank(text)) {
      on_terminal = std::move(text);
      continue;
    }
    append_cursor_position(out, row, 1);
    out += text;
    on_terminal = std::move(text);
  }

  // Model coordinates become terminal ones: cursor row 18 in a window starting at row 9 lands on
  // terminal row 10. This is sent even when no row changed, since the cursor may have moved alone.
  const int cursor_row = model.cursor_row() - window.first_row + 1;
  const int cursor_column =
      std::min(model.cursor_column(), model.width()) - window.first_column + 1;
  append_cursor_position(out, cursor_row, cursor_column);
  if (cursor != text_cursor::hidden) {
    out += cursor == text_cursor::block ? kBlockCursor : kUnderlineCursor;
    out += kShowCursor;
  }
  return frame;
}

}  // namespace qelto::platform
