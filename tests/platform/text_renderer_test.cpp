#include "platform/text_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/escape_sequences.h"
#include "support/vterm_screen.h"

namespace qelto::platform {
namespace {

using test::vterm_screen;

// A terminal emulator fed the frames, each from what the last one returned.
struct rendered_terminal {
  explicit rendered_terminal(terminal_size terminal)
      : size(terminal), screen(terminal.rows, terminal.columns) {}

  // Renders and feeds one frame; returns its bytes.
  std::string show(const text_screen& model, text_cursor cursor = text_cursor::hidden) {
    rendered_text frame = render_text(model, size, cursor, shown.rows.empty() ? nullptr : &shown);
    screen.feed(frame.bytes);
    shown = std::move(frame.shown);
    return frame.bytes;
  }

  terminal_size size;
  vterm_screen screen;
  shown_text shown;
};

TEST(TextRenderer, TheTerminalShowsTheModel) {
  text_screen model(80);
  model.print_line("Qelto");
  model.write(std::string("\x82\xB0\xE1|\x01\x1b\x7f|\0|", 11));
  rendered_terminal term({80, 25});
  term.screen.feed("left over from the shell");
  term.show(model, text_cursor::underline);

  EXPECT_EQ(term.screen.row_trimmed(1), "Qelto") << "the unknown terminal is cleared first";
  EXPECT_EQ(term.screen.row_trimmed(2), "\u00E9\u2591\u00DF|  \u2302| |")
      << "code page 437 from 0x7F, control bytes and 0 as blanks";
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(term.screen.row_trimmed(row), "") << "row " << row;
  EXPECT_EQ(term.screen.cursor_row(), 2);
  EXPECT_EQ(term.screen.cursor_column(), 12);
  EXPECT_TRUE(term.screen.cursor_visible());
  EXPECT_EQ(term.screen.cursor_shape(), 2) << "underline";
  EXPECT_TRUE(term.screen.background(1, 1).is_default);

  term.show(model, text_cursor::block);
  EXPECT_EQ(term.screen.cursor_shape(), 1) << "block";
  term.show(model, text_cursor::hidden);
  EXPECT_FALSE(term.screen.cursor_visible());
}

// Frame by frame, the terminal ends up as a frame from scratch would leave
// it, while each frame sends only the rows that changed.
TEST(TextRenderer, LaterFramesSendOnlyTheRowsThatChanged) {
  text_screen model(80);
  rendered_terminal term({80, 25});
  model.print_line("title");
  model.write("Save-path: ");
  term.show(model);

  model.write("out/");
  const std::string typed = term.show(model, text_cursor::underline);
  EXPECT_EQ(typed.find("title"), std::string::npos) << "an unchanged row is not sent again";
  EXPECT_NE(typed.find("Save-path: out/"), std::string::npos);
  EXPECT_EQ(typed.find(kClearScreen), std::string::npos);

  // Scrolling moves every row: each shows its new text, blank rows included.
  for (int line = 0; line < 30; ++line) model.print_line("line " + std::to_string(line));
  term.show(model);
  rendered_terminal fresh({80, 25});
  fresh.show(model);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(term.screen.row_text(row), fresh.screen.row_text(row)) << "row " << row;
  }
  model.clear();
  term.show(model);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(term.screen.row_trimmed(row), "") << "row " << row;
}

TEST(TextRenderer, AnUnknownOrResizedTerminalStartsFromScratch) {
  text_screen model(80);
  model.print_line("kept");
  rendered_terminal term({80, 25});
  term.show(model);

  // A previous frame of another size, or not of the frame's shape, is no
  // frame the terminal shows.
  shown_text other_size = term.shown;
  other_size.size = {80, 24};
  shown_text cut = term.shown;
  cut.rows.resize(3);
  const shown_text* const previous_frames[] = {nullptr, &other_size, &cut};
  for (const shown_text* previous : previous_frames) {
    const std::string bytes = render_text(model, {80, 25}, text_cursor::hidden, previous).bytes;
    EXPECT_NE(bytes.find(std::string(kResetColours) + std::string(kCursorHome) +
                         std::string(kClearScreen)),
              std::string::npos);
    EXPECT_NE(bytes.find("kept"), std::string::npos);
  }
  EXPECT_EQ(render_text(model, {80, 25}, text_cursor::hidden, &term.shown).bytes.find("kept"),
            std::string::npos);
}

// A terminal smaller than the model shows the part that holds the cursor,
// as near to the top left as it can be.
TEST(TextRenderer, SmallerTerminalsShowTheWindowAroundTheCursor) {
  struct window_case {
    const char* name;
    int width;
    int cursor_row, cursor_column;
    terminal_size size;
    screen_window want;
  };
  const window_case cases[] = {
      {"large enough: all of it", 80, 25, 80, {100, 40}, {1, 25, 1, 80}},
      {"cursor in the top left part", 80, 3, 10, {40, 10}, {1, 10, 1, 40}},
      {"cursor at the bottom right", 80, 24, 80, {40, 10}, {15, 10, 41, 40}},
      {"pending wrap stands in the last column", 80, 5, 81, {20, 25}, {1, 25, 61, 20}},
      {"40-column model", 40, 12, 30, {25, 5}, {8, 5, 6, 25}},
      {"a size of 0 counts as 1", 80, 7, 9, {0, 0}, {7, 1, 9, 1}},
  };
  for (const window_case& c : cases) {
    SCOPED_TRACE(c.name);
    text_screen model(c.width);
    model.set_cursor(c.cursor_row, c.cursor_column);
    EXPECT_EQ(window_onto(model, c.size), c.want);
  }

  text_screen model(80);
  for (int row = 1; row <= 24; ++row)
    model.print_line("row " + std::to_string(row) + std::string(60, '.') + "end");
  rendered_terminal term({40, 10});
  term.show(model, text_cursor::underline);
  // The cursor is on row 24, column 1: rows 15..24, columns 1..40.
  EXPECT_EQ(term.screen.row_trimmed(1), "row 16" + std::string(34, '.'));
  EXPECT_EQ(term.screen.row_trimmed(9), "row 24" + std::string(34, '.'));
  EXPECT_EQ(term.screen.row_trimmed(10), "");
  EXPECT_EQ(term.screen.cursor_row(), 10);
  EXPECT_EQ(term.screen.cursor_column(), 1);
}

}  // namespace
}  // namespace qelto::platform
