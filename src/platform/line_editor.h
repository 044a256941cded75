// The line editor of input_line: one answer of up to 255 characters, edited
// key by key and shown on the text screen model from where the prompt ended.
//
// A state machine in the manner of a small readline: start() anchors the
// answer at the screen's cursor, feed(key) edits and redraws the answer on the
// model and says whether the answer goes on (more), is complete (done, Enter)
// or was broken off (cancel, Ctrl+C). The editor never touches a terminal; the
// console shows the model after each feed.
//
// Keys (platform/key_decoder.h):
//   character   overwrites the character under the cursor (overwrite mode) or
//               is inserted before it (insert mode); at the end it is appended.
//               One that would make the answer longer than 255 is refused and
//               a beep is asked for (take_beep).
//   Backspace   removes the character before the cursor (nothing at 0)
//   Delete      removes the character under the cursor (nothing at the end)
//   Left, Right, Home, End   move within 0..length
//   Escape      erases the whole answer
//   Insert      switches insert mode (it starts off at every start())
//   Tab         enters blanks up to the next answer position that is a
//               multiple of 8, as character keys would
//   Enter       done;  Ctrl+C  cancel;  anything else is ignored.
//
// The answer continues onto following rows at the right edge; when it would
// reach row 25, rows 1..24 scroll up (the answer moves up with them). A cursor
// just past an answer that fills its last row exactly stands one column past
// the edge (pending wrap), as after any text written to the edge.
#pragma once

#include <cstddef>
#include <string>

#include "platform/answer_field.h"
#include "platform/key_decoder.h"
#include "platform/text_screen.h"

namespace qelto::platform {

enum class edit_result { more, done, cancel };

class line_editor {
 public:
  explicit line_editor(text_screen& screen) : screen_(screen) {}

  // A new, empty answer in overwrite mode, anchored at the screen's cursor.
  void start();
  edit_result feed(key k);
  // After done: the line end, written from the row the cursor stands on.
  void finish();
  // After cancel: the cursor moves to the end of the answer.
  void move_to_end_of_answer();

  const std::string& answer() const { return answer_; }
  std::size_t position() const { return position_; }  // 0..answer().size()
  bool insert_mode() const { return insert_mode_; }
  // True once after a refused character.
  bool take_beep();

 private:
  bool enter_character(char c);  // false: refused, the answer is full
  void move_left();
  void move_right();
  void move_home();
  void move_end();
  void delete_before();
  void delete_under();
  void erase_all();
  void toggle_insert();
  void tab();
  void refresh();

  text_screen& screen_;
  std::string answer_;          // 0..kMaxAnswerLength bytes
  std::size_t position_ = 0;    // 0..answer_.size()
  bool insert_mode_ = false;
  bool beep_ = false;
  long anchor_ = 0;             // linear screen cell of answer position 0: (row - 1) * width + column - 1
  bool anchor_pending_ = false; // the prompt ended in the last column
  std::size_t shown_ = 0;       // characters drawn by the last refresh
};

}  // namespace qelto::platform
