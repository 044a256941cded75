// A real terminal emulator (libvterm) for tests: feed it the bytes a program
// wrote to its terminal and read back what a user would see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace qelto::test {

struct rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool is_default = false;  // the terminal's default colour, not a set one
  friend bool operator==(const rgb&, const rgb&) = default;
};

class vterm_screen {
 public:
  vterm_screen(int rows, int columns);
  ~vterm_screen();
  vterm_screen(const vterm_screen&) = delete;
  vterm_screen& operator=(const vterm_screen&) = delete;

  void feed(std::string_view bytes);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The cells of row `row` (1-based) as UTF-8, an empty cell as a blank:
  // always `columns` characters.
  std::string row_text(int row) const;
  // row_text without the blanks at its end.
  std::string row_trimmed(int row) const;
  // The character of one cell (1-based), 0 for an empty cell.
  std::uint32_t character(int row, int column) const;
  rgb foreground(int row, int column) const;
  rgb background(int row, int column) const;

  int cursor_row() const;     // 1-based
  int cursor_column() const;  // 1-based
  bool cursor_visible() const { return cursor_visible_; }
  bool cursor_blink() const { return cursor_blink_; }
  // 1 block, 2 underline, 3 bar (VTERM_PROP_CURSORSHAPE_*).
  int cursor_shape() const { return cursor_shape_; }
  bool alternate_screen() const { return alternate_screen_; }
  bool alternate_screen_seen() const { return alternate_screen_seen_; }
  // How often the alternate screen was left while the pen held a colour of
  // its own (foreground or background not the default): what a terminal
  // that erases as it switches would paint the normal screen with.
  int coloured_leaves() const { return coloured_leaves_; }
  int bells() const { return bells_; }
  // Every window title set (OSC 0 or 2), in order.
  const std::vector<std::string>& titles() const { return titles_; }

  // The terminal's new size, as a resized window has it.
  void resize(int rows, int columns);

  // Called from libvterm's callbacks.
  void on_property(int property, const void* value);
  void on_bell() { ++bells_; }

 private:
  int rows_;
  int columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  bool cursor_blink_ = true;
  int cursor_shape_ = 1;
  bool alternate_screen_ = false;
  bool alternate_screen_seen_ = false;
  int coloured_leaves_ = 0;
  int bells_ = 0;
  std::vector<std::string> titles_;
};

}  // namespace qelto::test
