/*
 * Keeps the answer as bytes plus a cursor index and, after an editing key, redraws it on the
 * screen model. feed() picks an editing verb that changes the answer, the index or a flag;
 * refresh() then turns that state into cells, numbering the screen as one linear run from its top
 * left. start() has to come first, because it sets the anchor from which refresh() measures.
 */
#include "platform/line_editor.h"

#include <algorithm>

namespace qelto::platform {

void line_editor::start() {
  answer_.clear();
  position_ = 0;
  insert_mode_ = false;
  beep_ = false;
  shown_ = 0;
  const long width = screen_.width();
  // A cursor one past the edge anchors the answer at the next row's start.
  anchor_ = (screen_.cursor_row() - 1) * width + (screen_.cursor_column() - 1);
  // Lets refresh() leave the cursor past the edge while the answer is still empty; an anchor at a
  // row's start looks the same with or without a pending wrap.
  anchor_pending_ = screen_.wrap_pending();
  refresh();
}

bool line_editor::take_beep() {
  const bool beep = beep_;
  beep_ = false;
  return beep;
}

edit_result line_editor::feed(key k) {
  switch (k.kind) {
    case key_kind::character: enter_character(static_cast<char>(k.character)); break;
    case key_kind::backspace: delete_before(); break;
    case key_kind::delete_key: delete_under(); break;
    case key_kind::left: move_left(); break;
    case key_kind::right: move_right(); break;
    case key_kind::home: move_home(); break;
    case key_kind::end: move_end(); break;
    case key_kind::escape: erase_all(); break;
    case key_kind::insert: toggle_insert(); break;
    case key_kind::tab: tab(); break;
    case key_kind::enter: return edit_result::done;
    case key_kind::break_key: return edit_result::cancel;
    case key_kind::up:
    case key_kind::down:
    case key_kind::other: return edit_result::more;
  }
  refresh();
  return edit_result::more;
}

// --- editing verbs: change the answer, then refresh() shows it ---

bool line_editor::enter_character(char c) {
  // Overwriting doesn't lengthen the answer, so it still works when the answer is full.
  if (!insert_mode_ && position_ < answer_.size()) {
    answer_[position_++] = c;
  } else if (answer_.size() < kMaxAnswerLength) {
    answer_.insert(answer_.begin() + static_cast<std::ptrdiff_t>(position_), c);
    ++position_;
  } else {
    beep_ = true;
    return false;
  }
  return true;
}

void line_editor::move_left() {
  if (position_ > 0) --position_;
}

void line_editor::move_right() {
  if (position_ < answer_.size()) ++position_;
}

void line_editor::move_home() { position_ = 0; }

void line_editor::move_end() { position_ = answer_.size(); }

void line_editor::delete_before() {
  if (position_ == 0) return;
  answer_.erase(--position_, 1);
}

void line_editor::delete_under() {
  if (position_ < answer_.size()) answer_.erase(position_, 1);
}

void line_editor::erase_all() {
  answer_.clear();
  position_ = 0;
}

void line_editor::toggle_insert() { insert_mode_ = !insert_mode_; }

void line_editor::tab() {
  // The stop lies strictly after the cursor: position 5 gives 8, position 8 gives 16. A refused
  // blank ends the loop, so a full answer asks for one beep.
  const std::size_t stop = (position_ / 8 + 1) * 8;
  while (position_ < stop && enter_character(' ')) {
  }
}

// --- showing the answer on the model ---

void line_editor::refresh() {
  const long width = screen_.width();
  const long length = static_cast<long>(answer_.size());
  const long region_cells = static_cast<long>(kScrollRows) * width;

  // Just past an answer that ends exactly at the edge the cursor stands one
  // column past it, not on the next row.
  const bool pending =
      position_ == answer_.size() && (anchor_ + length) % width == 0 && (length > 0 || anchor_pending_);
  // With width 80, anchor 70 and 10 characters, the pending cursor takes cell 79, not 80, so it
  // stays on row 1 at column 81 and causes no scroll.
  long cursor_cell = pending ? anchor_ + length - 1 : anchor_ + static_cast<long>(position_);

  long last_needed = std::max(cursor_cell, anchor_ + length - 1);
  // Each scroll moves the text up one row, so the anchor and both cells drop by one width to keep
  // naming the same characters.
  while (last_needed >= region_cells) {
    screen_.scroll_up();
    anchor_ -= width;
    cursor_cell -= width;
    last_needed -= width;
  }

  // The answer, then blanks over what a longer answer left.
  const long drawn = std::max(length, static_cast<long>(shown_));
  for (long i = 0; i < drawn; ++i) {
    const long cell = anchor_ + i;
    if (cell < 0) continue;  // scrolled off the top (cannot happen within 255 characters)
    const auto c = i < length ? static_cast<std::uint8_t>(answer_[static_cast<std::size_t>(i)]) : kBlank;
    screen_.set_cell(static_cast<int>(cell / width) + 1, static_cast<int>(cell % width) + 1, c);
  }
  // Stored after drawing, so that the next refresh knows how many old cells to blank: going from
  // 10 characters to 9 blanks one.
  shown_ = answer_.size();

  const int row = static_cast<int>(cursor_cell / width) + 1;
  const int column = pending ? static_cast<int>(width) + 1 : static_cast<int>(cursor_cell % width) + 1;
  screen_.set_cursor(row, column);
}

void line_editor::finish() { screen_.line_end(); }

// move_end() changes just the index; refresh() is what moves the screen's cursor.
void line_editor::move_to_end_of_answer() {
  move_end();
  refresh();
}

}  // namespace qelto::platform
