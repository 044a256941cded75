/*
 * Drives a text_screen through writes, cursor moves, scrolls and resets, then reads the result
 * back by row, cell and cursor. Rows and columns count from 1, and the screen has 25 rows. Running
 * text stays in rows 1 to 24, where a line end or wrap on row 24 scrolls. A cursor column of width
 * + 1 means that the row is full and the wrap is still pending. Each test builds its own screen,
 * so no state passes between them.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace qelto::platform {
namespace {

// row_text returns the blanks up to the full width, so expected text has to be filled out the same
// way before comparing.
std::string padded(std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

struct cursor_at {
  int row;
  int column;
};

void expect_cursor(const text_screen& screen, cursor_at want) {
  EXPECT_EQ(screen.cursor_row(), want.row) << "cursor row";
  EXPECT_EQ(screen.cursor_column(), want.column) << "cursor column";
}

TEST(TextScreen, EmptyLineOnClearedScreenLeavesRowOneEmpty) {
  text_screen screen(80);
  screen.clear();
  screen.print_line("");
  EXPECT_EQ(screen.row_text(1), padded("", 80));
  expect_cursor(screen, {2, 1});
}

TEST(TextScreen, PrintLineStartsANewRowOnlyWhenTheTextDoesNotFit) {
  const std::string text52(52, 'x');
  struct line_case {
    const char* name;
    int start_column;   // where the cursor stands on row 3
    int want_text_row;  // the row the 52 characters land on
  };
  // From column 29, 80 - 29 + 1 = 52 cells are left and the text stays on row 3. From column 30 it
  // is one cell short, so the whole text moves to row 4 instead of being split.
  const line_case cases[] = {
      {"column 1", 1, 3},
      {"column 29 (exactly 52 left)", 29, 3},
      {"column 30 (51 left)", 30, 4},
      {"column 40", 40, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    text_screen screen(80);
    screen.set_cursor(3, c.start_column);
    screen.print_line(text52);
    const int first_column = c.want_text_row == 3 ? c.start_column : 1;
    EXPECT_EQ(screen.row_text(c.want_text_row).substr(first_column - 1, 52), text52);
    expect_cursor(screen, {c.want_text_row + 1, 1});
  }
}

TEST(TextScreen, FullWidthLineWithLineEndOccupiesOneRow) {
  for (int width : {40, 80}) {
    SCOPED_TRACE(width);
    text_screen screen(width);
    const std::string full(static_cast<std::size_t>(width), 'a');
    // The full row leaves a pending wrap, and the line end uses it up: "next" lands on row 2 with
    // no blank row between.
    screen.print_line(full);
    screen.print_line("next");
    EXPECT_EQ(screen.row_text(1), full);
    EXPECT_EQ(screen.row_text(2), padded("next", width));
    EXPECT_EQ(screen.row_text(3), padded("", width));
    expect_cursor(screen, {3, 1});
  }
}

TEST(TextScreen, PendingWrapMovesOnlyWithTheNextCharacter) {
  text_screen screen(40);
  screen.write(std::string(40, 'b'));
  EXPECT_TRUE(screen.wrap_pending());
  expect_cursor(screen, {1, 41});
  screen.put_character('c');
  EXPECT_EQ(screen.character(2, 1), 'c');
  expect_cursor(screen, {2, 2});
}

TEST(TextScreen, LongTextWrapsOntoFollowingRows) {
  text_screen screen(40);
  // 95 = 40 + 40 + 15, so the text ends on row 3 and the line end moves the cursor to row 4.
  screen.print_line(std::string(95, 'w'));
  EXPECT_EQ(screen.row_text(1), std::string(40, 'w'));
  EXPECT_EQ(screen.row_text(2), std::string(40, 'w'));
  EXPECT_EQ(screen.row_text(3), padded(std::string(15, 'w'), 40));
  expect_cursor(screen, {4, 1});
}

TEST(TextScreen, LineEndOnRow24ScrollsRowsOneTo24AndLeavesRow25) {
  text_screen screen(80);
  screen.set_cell(25, 1, 'Z');  // only clear() writes row 25; scrolling must not
  for (int i = 1; i <= 24; ++i) screen.print_line("line " + std::to_string(i));
  // The 24th line end scrolled once: line 1 is gone, row 24 is blank.
  EXPECT_EQ(screen.row_text(1), padded("line 2", 80));
  EXPECT_EQ(screen.row_text(23), padded("line 24", 80));
  EXPECT_EQ(screen.row_text(24), padded("", 80));
  EXPECT_EQ(screen.character(25, 1), 'Z');
  expect_cursor(screen, {24, 1});

  // The text is written on row 24, then its own line end scrolls it up to row 23.
  screen.print_line("line 25");
  EXPECT_EQ(screen.row_text(1), padded("line 3", 80));
  EXPECT_EQ(screen.row_text(23), padded("line 25", 80));
  EXPECT_EQ(screen.character(25, 1), 'Z');
}

TEST(TextScreen, WrapOnRow24ScrollsInsteadOfWritingRow25) {
  text_screen screen(40);
  screen.set_cursor(24, 39);
  // x and y fill columns 39 and 40. The wrap before z scrolls them to row 23, and z starts the
  // blanked row 24.
  screen.write("xyz");
  EXPECT_EQ(screen.row_text(23).substr(38), "xy");
  EXPECT_EQ(screen.row_text(24), padded("z", 40));
  EXPECT_EQ(screen.row_text(25), padded("", 40));
  expect_cursor(screen, {24, 2});
}

TEST(TextScreen, ClearBlanksEveryRowIncluding25WithAttribute7) {
  text_screen screen(80);
  screen.write("abc");
  screen.set_cell(25, 80, 'q');
  screen.clear();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(screen.row_text(row), padded("", 80)) << "row " << row;
    EXPECT_EQ(screen.attribute(row, 80), kTextAttribute) << "row " << row;
  }
  expect_cursor(screen, {1, 1});
}

TEST(TextScreen, BellIsNotShown) {
  text_screen screen(80);
  // The escape is \a, the bell, followed by a plain b; the bell takes no column.
  screen.write("a\ab");
  EXPECT_EQ(screen.row_text(1).substr(0, 3), "ab ");
  expect_cursor(screen, {1, 3});
}

TEST(TextScreen, ResetGivesABlankScreenOfTheNewWidthAndFill) {
  text_screen screen(80);
  screen.write("hello");
  // The fill is the character code 0, not a space, so the cells read back as 0.
  screen.reset(40, 0);
  EXPECT_EQ(screen.width(), 40);
  EXPECT_EQ(screen.characters().size(), 25u * 40u);
  for (auto c : screen.characters()) ASSERT_EQ(c, 0);
  expect_cursor(screen, {1, 1});
}

TEST(TextScreen, AccessOutsideTheScreenIsHarmless) {
  text_screen screen(40);
  screen.set_cell(0, 1, 'x');
  screen.set_cell(26, 1, 'x');
  screen.set_cell(1, 41, 'x');
  EXPECT_EQ(screen.character(1, 41), 0);
  EXPECT_EQ(screen.row_text(26), "");
  for (auto c : screen.characters()) ASSERT_EQ(c, ' ');
  // The position is clamped to row 25 and column 41, the pending wrap column, so the next
  // character wraps before it is stored.
  screen.set_cursor(99, 99);
  expect_cursor(screen, {25, 41});
  screen.write("ab");  // a wrap on row 25 stays on row 25
  EXPECT_EQ(screen.row_text(25).substr(0, 3), "ab ");
}

}  // namespace
}  // namespace qelto::platform
