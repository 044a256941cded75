/*
 * Feeds scripted keys to a line_editor drawing on an in-memory text_screen, and checks the answer,
 * the position, the cells and the cursor. The order is fixed: the prompt is written first, start()
 * anchors the answer where the cursor then stands, feed() takes the keys, and finish() or
 * move_to_end_of_answer() places the cursor for the text that follows. Most tests go through
 * run(), while those that check states in between drive the editor themselves.
 */
#include "platform/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelto::platform {
namespace {

using K = key_kind;

// Key scripts: text is typed as character keys, and named keys are spliced in.
struct keys {
  std::vector<key> list;
  // Returns the object itself, as press() does, so that a script reads as one chain in typing
  // order.
  keys& type(std::string_view text) {
    for (char c : text) list.push_back(key::printable(static_cast<std::uint8_t>(c)));
    return *this;
  }
  keys& press(K kind, int times = 1) {
    for (int i = 0; i < times; ++i) list.push_back(key::of(kind));
    return *this;
  }
};

// row_text gives a row at its full width, so expected text is filled with blanks; text longer than
// `width` would be cut.
std::string padded(std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

// `last` is the result of the final key only and stays `more` for an empty script.
struct run_result {
  std::string answer;
  std::size_t position;
  int beeps;
  edit_result last;
};

// Writes the prompt, starts the editor and feeds every key.
run_result run(text_screen& screen, std::string_view prompt, const keys& script) {
  // Must come before start(), because the answer begins at the cursor the prompt leaves behind.
  screen.write(prompt);
  line_editor editor(screen);
  editor.start();
  run_result result{{}, 0, 0, edit_result::more};
  for (key k : script.list) {
    // Feeding does not stop at done or cancel, so a script that tests one of them has to end with
    // that key.
    result.last = editor.feed(k);
    // Asked after each key, so one key adds at most one beep.
    if (editor.take_beep()) ++result.beeps;
  }
  result.answer = editor.answer();
  result.position = editor.position();
  return result;
}

TEST(LineEditor, KeySequencesGiveTheAnswerAndTheScreen) {
  struct edit_case {
    const char* name;
    keys script;
    std::string want_answer;
    std::size_t want_position;
  };
  const std::string full(255, 'a');
  // Tab stops are multiples of 8 counted from the start of the answer, not from the screen edge:
  // from position 2 six blanks lead to 8, and the "c" then ends at 9. At the limit a Tab is cut
  // short: from 250 the next stop would be 256, but five blanks fill the answer to 255.
  const edit_case cases[] = {
      {"typing", keys().type("out/"), "out/", 4},
      {"overwrite", keys().type("abc").press(K::home).type("X"), "Xbc", 1},
      {"overwrite past the end appends", keys().type("abc").press(K::left).type("XYZ"), "abXYZ", 5},
      {"insert", keys().type("abc").press(K::home).press(K::insert).type("XY"), "XYabc", 2},
      {"insert toggled back off", keys().type("abc").press(K::home).press(K::insert, 2).type("X"), "Xbc", 1},
      {"backspace at 0 does nothing", keys().type("ab").press(K::home).press(K::backspace), "ab", 0},
      {"backspace in the middle", keys().type("abc").press(K::left).press(K::backspace), "ac", 1},
      {"backspace at the end", keys().type("abc").press(K::backspace, 2), "a", 1},
      {"delete at the end does nothing", keys().type("abc").press(K::delete_key), "abc", 3},
      {"delete in the middle", keys().type("abc").press(K::home).press(K::delete_key), "bc", 0},
      {"home and end", keys().type("bc").press(K::home).press(K::insert).type("a").press(K::end).type("d"),
       "abcd", 4},
      {"left at 0, right at the end", keys().type("ab").press(K::left, 5).press(K::right, 9), "ab", 2},
      {"escape erases the answer", keys().type("abc").press(K::left).press(K::escape).type("x"), "x", 1},
      {"tab from 0", keys().press(K::tab), std::string(8, ' '), 8},
      {"tab from 2", keys().type("ab").press(K::tab).type("c"), "ab      c", 9},
      {"tab from 8 goes to 16", keys().type("12345678").press(K::tab), "12345678" + std::string(8, ' '), 16},
      {"tab overwrites in overwrite mode", keys().type("abcdefghij").press(K::home).press(K::tab),
       "        ij", 8},
      {"tab inserts in insert mode", keys().type("ab").press(K::home).press(K::insert).press(K::tab),
       "        ab", 8},
      {"up, down and other keys are ignored", keys().type("a").press(K::up).press(K::down).press(K::other),
       "a", 1},
      {"255 characters are accepted", keys().type(full), full, 255},
      {"the 256th character is refused", keys().type(full).type("b"), full, 255},
      {"overwriting a full answer is allowed", keys().type(full).press(K::home).type("b"),
       "b" + full.substr(1), 1},
      {"inserting into a full answer is refused",
       keys().type(full).press(K::home).press(K::insert).type("b"), full, 0},
      {"tab into a full answer stops at the limit", keys().type(full.substr(0, 250)).press(K::tab),
       full.substr(0, 250) + "     ", 255},
      {"quotes and commas are plain keys", keys().type("\"a,b\""), "\"a,b\"", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    text_screen screen(80);
    const auto result = run(screen, "Save-path: ", c.script);
    EXPECT_EQ(result.answer, c.want_answer);
    EXPECT_EQ(result.position, c.want_position);
    EXPECT_EQ(result.last, edit_result::more);
    // The screen shows the prompt and the answer, nothing else.
    std::string shown = screen.row_text(1);
    // Four rows hold 320 cells, enough for the longest case: 11 for the prompt and 255 for the
    // answer make 266.
    for (int row = 2; row <= 4; ++row) shown += screen.row_text(row);
    EXPECT_EQ(shown, padded("Save-path: " + c.want_answer, 320));
    // The cursor stands on the answer position (or one past the edge just
    // after an answer that ends exactly there).
    const long cell = 11 + static_cast<long>(result.position);
    // `cell` counts from 0 at the top left, past the 11 prompt characters. A full answer with the
    // cursor at its end gives 266, which is row 4, column 27. A count of exactly 80 at the end of
    // the answer would be row 1, column 81, because the wrap waits for the next character.
    const bool at_edge = result.position == result.answer.size() && cell % 80 == 0;
    EXPECT_EQ(screen.cursor_row(), at_edge ? cell / 80 : cell / 80 + 1);
    EXPECT_EQ(screen.cursor_column(), at_edge ? 81 : cell % 80 + 1);
  }
}

TEST(LineEditor, RefusedCharacterAsksForOneBeepEach) {
  text_screen screen(80);
  // The first 255 characters fit; "y" and "z" are each refused with a beep of their own.
  const auto result = run(screen, "", keys().type(std::string(255, 'x')).type("yz"));
  EXPECT_EQ(result.beeps, 2);
  text_screen other(80);
  EXPECT_EQ(run(other, "", keys().type("abc")).beeps, 0);
}

TEST(LineEditor, EnterIsDoneAndCtrlCIsCancel) {
  text_screen screen(80);
  EXPECT_EQ(run(screen, "", keys().type("ab").press(K::enter)).last, edit_result::done);
  text_screen other(80);
  const auto broken = run(other, "", keys().type("ab").press(K::break_key));
  EXPECT_EQ(broken.last, edit_result::cancel);
  // Cancel does not clear the text typed so far.
  EXPECT_EQ(broken.answer, "ab");
}

TEST(LineEditor, StartsEmptyInOverwriteModeEveryTime) {
  text_screen screen(80);
  line_editor editor(screen);
  editor.start();
  editor.feed(key::of(K::insert));
  editor.feed(key::printable('q'));
  EXPECT_TRUE(editor.insert_mode());
  // The second start on the same editor has to drop the insert mode and the "q" left by the first.
  editor.start();
  EXPECT_FALSE(editor.insert_mode());
  EXPECT_EQ(editor.answer(), "");
  EXPECT_EQ(editor.position(), 0u);
}

TEST(LineEditor, ShorterAnswerBlanksWhatTheLongerOneLeft) {
  text_screen screen(40);
  // Prompt and answer take 48 cells, so 8 of them lie on row 2; erasing must blank that row as
  // well as the first.
  run(screen, "P: ", keys().type(std::string(45, 'w')).press(K::escape).type("ok"));
  EXPECT_EQ(screen.row_text(1), padded("P: ok", 40));
  EXPECT_EQ(screen.row_text(2), padded("", 40));
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 6);
}

TEST(LineEditor, AnswerWrapsAndScrollsAtRow24WithoutTouchingRow25) {
  text_screen screen(40);
  // A marker on row 25, which would move or vanish if the scroll took in more than rows 1 to 24.
  screen.set_cell(25, 1, 'Z');
  screen.set_cursor(24, 1);
  run(screen, "Gif-file to load: ", keys().type(std::string(30, 'g')));
  // 18 + 30 characters: the answer reached row 25's place, so everything
  // moved up one row.
  EXPECT_EQ(screen.row_text(23), "Gif-file to load: " + std::string(22, 'g'));
  EXPECT_EQ(screen.row_text(24), padded(std::string(8, 'g'), 40));
  EXPECT_EQ(screen.character(25, 1), 'Z');
  EXPECT_EQ(screen.cursor_row(), 24);
  // Of the 30 characters 22 fit behind the prompt and 8 go to the next row, so the cursor stands
  // in column 9.
  EXPECT_EQ(screen.cursor_column(), 9);
}

TEST(LineEditor, PromptEndingAtTheEdgeAnchorsTheAnswerOnTheNextRow) {
  text_screen screen(40);
  screen.set_cursor(24, 1);
  line_editor editor(screen);
  screen.write(std::string(40, 'p'));
  // The editor was built before the prompt was written, so the anchor has to be taken here and not
  // in the constructor.
  editor.start();
  // Nothing typed yet: the cursor waits one past the edge, nothing scrolled.
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 41);
  EXPECT_EQ(screen.row_text(24), std::string(40, 'p'));
  // The first character triggers the delayed wrap: the prompt scrolls up to row 23 and "a" lands
  // in column 1 of row 24.
  editor.feed(key::printable('a'));
  EXPECT_EQ(screen.row_text(23), std::string(40, 'p'));
  EXPECT_EQ(screen.row_text(24), padded("a", 40));
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 2);
}

TEST(LineEditor, LineEndAfterEnterStartsFromTheCursorsRow) {
  struct finish_case {
    const char* name;
    keys script;
    int want_row;  // where the line end leaves the cursor (column 1)
  };
  // With the 11-character prompt, 80 characters end on row 2, so the line end leads to row 3.
  // After Home the cursor is on row 1 and the line end goes to row 2, which still shows the
  // answer's tail. With 69 characters the row is exactly full, and the waiting wrap must not add
  // an empty row.
  const finish_case cases[] = {
      {"one-row answer", keys().type("abc"), 2},
      {"two-row answer, cursor at its end", keys().type(std::string(80, 'x')), 3},
      {"two-row answer, cursor on its first row", keys().type(std::string(80, 'x')).press(K::home), 2},
      {"answer ending exactly at the edge", keys().type(std::string(69, 'x')), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    text_screen screen(80);
    screen.write("Save-path: ");
    line_editor editor(screen);
    editor.start();
    for (key k : c.script.list) editor.feed(k);
    // Called without an Enter key in the script, as the line end depends only on where the cursor
    // stands.
    editor.finish();
    EXPECT_EQ(screen.cursor_row(), c.want_row);
    EXPECT_EQ(screen.cursor_column(), 1);
  }
}

TEST(LineEditor, BreakMovesTheCursorToTheEndOfTheAnswer) {
  text_screen screen(80);
  screen.write("Load-Path: ");
  line_editor editor(screen);
  editor.start();
  for (char c : std::string("gifs/")) editor.feed(key::printable(static_cast<std::uint8_t>(c)));
  editor.feed(key::of(K::home));
  ASSERT_EQ(editor.feed(key::of(K::break_key)), edit_result::cancel);
  // Home left the cursor on the "g"; without this step *Break* would be written over the answer.
  editor.move_to_end_of_answer();
  screen.write("*Break*");
  EXPECT_EQ(screen.row_text(1), padded("Load-Path: gifs/*Break*", 80));
}

}  // namespace
}  // namespace qelto::platform
