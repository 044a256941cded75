/*
 * Wraps a libvterm terminal. feed() hands bytes to its parser, which updates the cell grid and
 * calls back into the object for property changes and bells; text, colours and the cursor are read
 * from libvterm when asked for. Rows and columns are 1-based for callers and 0-based in libvterm,
 * so the accessors convert between them.
 */
#include "support/vterm_screen.h"

#include <vterm.h>

namespace qelto::test {

namespace {

// `user` is the vterm_screen registered in the constructor. Returning 1 tells libvterm that the
// change is accepted.
int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
  static_cast<vterm_screen*>(user)->on_property(prop, value);
  return 1;
}

int on_bell(void* user) {
  static_cast<vterm_screen*>(user)->on_bell();
  return 1;
}

void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example U+20AC gives E2 82 AC: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The entries are positional and must follow the order of libvterm's struct; a null one means no
// notification. libvterm keeps the pointer, so the table has to outlive every screen.
const VTermScreenCallbacks kCallbacks = {
    nullptr,          // damage
    nullptr,          // moverect
    nullptr,          // movecursor
    on_settermprop,   // settermprop
    on_bell,          // bell
    nullptr,          // resize
    nullptr,          // sb_pushline
    nullptr,          // sb_popline
};

rgb to_rgb(VTermScreen* screen, VTermColor colour, bool foreground) {
  rgb out;
  // The default flag must be read before the conversion, which turns the colour into plain RGB and
  // clears it.
  out.is_default = foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
  vterm_screen_convert_color_to_rgb(screen, &colour);
  out.red = colour.rgb.red;
  out.green = colour.rgb.green;
  out.blue = colour.rgb.blue;
  return out;
}

}  // namespace

vterm_screen::vterm_screen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // The callbacks are set before the reset below, so the cursor properties that the reset reports
  // already reach on_property.
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  // libvterm keeps no second buffer unless asked, and a program's switch to the alternate screen
  // would then not take effect.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

// This frees the screen and state layers too, so screen_ is not released separately.
vterm_screen::~vterm_screen() { vterm_free(vt_); }

void vterm_screen::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void vterm_screen::on_property(int property, const void* raw) {
  // Which member of the value is valid depends on the property: boolean, number or string.
  const auto* value = static_cast<const VTermValue*>(raw);
  switch (property) {
    case VTERM_PROP_CURSORVISIBLE: cursor_visible_ = value->boolean != 0; break;
    case VTERM_PROP_CURSORBLINK: cursor_blink_ = value->boolean != 0; break;
    case VTERM_PROP_CURSORSHAPE: cursor_shape_ = value->number; break;
    case VTERM_PROP_ALTSCREEN:
      alternate_screen_ = value->boolean != 0;
      if (alternate_screen_) {
        // Never cleared, so a test can still tell after the program has left the alternate screen.
        alternate_screen_seen_ = true;
      } else {
        // libvterm reports the switch before it restores the saved cursor
        // and pen: this is the pen the terminal switches with.
        VTermState* state = vterm_obtain_state(vt_);
        VTermValue foreground{}, background{};
        vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
        vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
        // One leave counts once, even with both colours set.
        if (!VTERM_COLOR_IS_DEFAULT_FG(&foreground.color) ||
            !VTERM_COLOR_IS_DEFAULT_BG(&background.color)) {
          ++coloured_leaves_;
        }
      }
      break;
    case VTERM_PROP_TITLE: titles_.emplace_back(value->string != nullptr ? value->string : ""); break;
    default: break;
  }
}

void vterm_screen::resize(int rows, int columns) {
  // row_text() walks columns_, so the stored size has to change together with libvterm's.
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  vterm_screen_flush_damage(screen_);
}

std::uint32_t vterm_screen::character(int row, int column) const {
  VTermScreenCell cell{};
  // A position outside the grid also gives 0, just like an empty cell.
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) return 0;
  // Only the cell's first code point is returned; combining marks after it are left out.
  return cell.chars[0];
}

std::string vterm_screen::row_text(int row) const {
  std::string out;
  for (int column = 1; column <= columns_; ++column) {
    const std::uint32_t c = character(row, column);
    append_utf8(out, c == 0 ? U' ' : c);
  }
  return out;
}

std::string vterm_screen::row_trimmed(int row) const {
  std::string text = row_text(row);
  const auto end = text.find_last_not_of(' ');
  // In "ab  " the last non-blank is at 1, so erasing starts at 2; a row of blanks has none and
  // becomes empty.
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

rgb vterm_screen::foreground(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return to_rgb(screen_, cell.fg, true);
}

rgb vterm_screen::background(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return to_rgb(screen_, cell.bg, false);
}

int vterm_screen::cursor_row() const {
  VTermPos pos{};
  // The position comes from the state layer at the time of the call, which is why no movecursor
  // callback is needed.
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int vterm_screen::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace qelto::test
