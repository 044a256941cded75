// The colour text screen as the console writes it: 25 rows of 40 or 80 cells,
// each a character and an attribute, and a cursor.
//
// Rules (the console's, and the graphics mode's text grid too):
// - Line output scrolls rows 1..24 only: a line end on row 24 moves rows 2..24
//   up by one and blanks row 24. Row 25 is written by clear() alone.
// - Pending wrap: a character written in the last column leaves the cursor
//   one column past the edge (column width + 1). The next character first
//   moves to column 1 of the next row (scrolling on row 24); a line end in
//   this state moves down exactly one row.
// - Everything written and cleared has attribute 7 (light grey on black).
//
// Rows and columns are 1-based. The model knows nothing of a terminal; the
// console shows it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelto::platform {

inline constexpr int kScreenRows = 25;
inline constexpr int kScrollRows = 24;  // line output scrolls rows 1..24
inline constexpr std::uint8_t kTextAttribute = 7;
inline constexpr std::uint8_t kBlank = ' ';

class text_screen {
 public:
  // A blank screen of `width` columns (40 or 80, anything else is taken as 80).
  explicit text_screen(int width = 80);

  // A new screen of `width` columns, every cell `fill` with attribute 7,
  // the cursor at row 1, column 1. The graphics mode's grid uses fill 0
  // ("nothing written here").
  void reset(int width, std::uint8_t fill = kBlank);

  // Blanks rows 1..24, then row 25; cursor to row 1, column 1.
  void clear();

  // Stores a character at the cursor and advances (pending wrap at the edge).
  // Bell (7) is not shown: callers sound it themselves.
  void put_character(std::uint8_t character);
  // Column 1 of the next row; on row 24 the scroll region moves up instead.
  void line_end();
  // put_character for each byte.
  void write(std::string_view text);
  // The print-line rule: a text longer than the room left on the row, with
  // the cursor not in column 1, starts on a new row; then the text, then a
  // line end.
  void print_line(std::string_view text);

  // Moves rows 2..24 up by one and blanks row 24; the cursor does not move.
  void scroll_up();

  // Places the cursor; column may be width + 1 (pending wrap). Out-of-range
  // values are clamped to the screen.
  void set_cursor(int row, int column);
  int cursor_row() const { return cursor_row_; }        // 1..25
  int cursor_column() const { return cursor_column_; }  // 1..width + 1
  bool wrap_pending() const { return cursor_column_ > width_; }

  // Sets one cell (attribute 7); positions outside the screen are ignored.
  void set_cell(int row, int column, std::uint8_t character);

  int width() const { return width_; }
  int rows() const { return kScreenRows; }
  std::uint8_t character(int row, int column) const;  // 0 outside the screen
  std::uint8_t attribute(int row, int column) const;  // 0 outside the screen
  // The characters of one row, `width` bytes.
  std::string row_text(int row) const;
  // All characters, row by row (rows * width bytes).
  std::span<const std::uint8_t> characters() const { return characters_; }

 private:
  std::size_t index(int row, int column) const;
  void blank_row(int row);

  int width_ = 80;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  std::uint8_t fill_ = kBlank;
  std::vector<std::uint8_t> characters_;  // kScreenRows * width_
  std::vector<std::uint8_t> attributes_;  // kScreenRows * width_
};

}  // namespace qelto::platform
