#include "platform/text_screen.h"

#include <algorithm>

namespace qelto::platform {

text_screen::text_screen(int width) { reset(width); }

void text_screen::reset(int width, std::uint8_t fill) {
  width_ = width == 40 ? 40 : 80;
  fill_ = fill;
  const auto cells = static_cast<std::size_t>(kScreenRows) * static_cast<std::size_t>(width_);
  characters_.assign(cells, fill);
  attributes_.assign(cells, kTextAttribute);
  cursor_row_ = 1;
  cursor_column_ = 1;
}

std::size_t text_screen::index(int row, int column) const {
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
         static_cast<std::size_t>(column - 1);
}

void text_screen::blank_row(int row) {
  const auto first = index(row, 1);
  std::fill_n(characters_.begin() + static_cast<std::ptrdiff_t>(first), width_, fill_);
  std::fill_n(attributes_.begin() + static_cast<std::ptrdiff_t>(first), width_, kTextAttribute);
}

void text_screen::clear() {
  fill_ = kBlank;
  // Rows 1..24 first, then row 25: the whole screen ends up blank either way.
  for (int row = 1; row <= kScrollRows; ++row) blank_row(row);
  blank_row(kScreenRows);
  cursor_row_ = 1;
  cursor_column_ = 1;
}

void text_screen::scroll_up() {
  const auto row_cells = static_cast<std::ptrdiff_t>(width_);
  const auto region_end = static_cast<std::ptrdiff_t>(index(kScrollRows, 1)) + row_cells;
  std::copy(characters_.begin() + row_cells, characters_.begin() + region_end, characters_.begin());
  std::copy(attributes_.begin() + row_cells, attributes_.begin() + region_end, attributes_.begin());
  blank_row(kScrollRows);
}

void text_screen::line_end() {
  // From a pending wrap too this is exactly one row down: the row the last
  // character went to is the cursor's row.
  cursor_column_ = 1;
  if (cursor_row_ == kScrollRows) {
    scroll_up();
  } else if (cursor_row_ < kScrollRows) {
    ++cursor_row_;
  }
  // On row 25 (only reachable through set_cursor) the cursor stays put.
}

void text_screen::put_character(std::uint8_t character) {
  if (character == 7) return;  // the bell sounds, it is not shown
  if (wrap_pending()) line_end();
  const auto at = index(cursor_row_, cursor_column_);
  characters_[at] = character;
  attributes_[at] = kTextAttribute;
  ++cursor_column_;  // width + 1 when the row is full: pending wrap
}

void text_screen::write(std::string_view text) {
  for (char c : text) put_character(static_cast<std::uint8_t>(c));
}

void text_screen::print_line(std::string_view text) {
  const int room = width_ - cursor_column_ + 1;  // 0 while a wrap is pending
  if (static_cast<long>(text.size()) > room && cursor_column_ != 1) line_end();
  write(text);
  line_end();
}

void text_screen::set_cursor(int row, int column) {
  cursor_row_ = std::clamp(row, 1, kScreenRows);
  cursor_column_ = std::clamp(column, 1, width_ + 1);
}

void text_screen::set_cell(int row, int column, std::uint8_t character) {
  if (row < 1 || row > kScreenRows || column < 1 || column > width_) return;
  const auto at = index(row, column);
  characters_[at] = character;
  attributes_[at] = kTextAttribute;
}

std::uint8_t text_screen::character(int row, int column) const {
  if (row < 1 || row > kScreenRows || column < 1 || column > width_) return 0;
  return characters_[index(row, column)];
}

std::uint8_t text_screen::attribute(int row, int column) const {
  if (row < 1 || row > kScreenRows || column < 1 || column > width_) return 0;
  return attributes_[index(row, column)];
}

std::string text_screen::row_text(int row) const {
  if (row < 1 || row > kScreenRows) return {};
  const auto first = characters_.begin() + static_cast<std::ptrdiff_t>(index(row, 1));
  return std::string(first, first + width_);
}

}  // namespace qelto::platform
