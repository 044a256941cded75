// The display: a 320 x 200 surface of one-byte colour indices shown through a
// 256-entry palette of 6-bit components, and the text state the console runs in.
//
// The graphics state's display memory is one 64 KiB block; its first 64,000
// bytes are the surface, pixel (x, y) at 320 * y + x. The GIF decoder writes
// this block directly (offsets modulo 65,536), and the encoder reads and
// blanks the surface directly, row by row, leaving the last point where
// write_pixel would have left it; read_pixel and write_pixel take one pixel
// by its coordinates (rules below). Every failure raises error 5, "Illegal
// function call" (platform/error.h).
//
// The program has one display, reachable through active_display(); tests bind
// their own with display_binding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/vga_planes.h"

namespace qelto::platform {

inline constexpr int kSurfaceWidth = 320;
inline constexpr int kSurfaceHeight = 200;
inline constexpr std::size_t kSurfaceBytes = 64000;
inline constexpr std::size_t kDisplayMemoryBytes = 65536;
inline constexpr int kPaletteEntries = 256;

enum class screen_state { text, graphics };

struct rgb6 {
  std::uint8_t red = 0;    // 0..63
  std::uint8_t green = 0;  // 0..63
  std::uint8_t blue = 0;   // 0..63
  friend bool operator==(const rgb6&, const rgb6&) = default;
};

// A colour at 8 bits a component, as GIF files and terminals give it.
struct rgb8 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const rgb8&, const rgb8&) = default;
};

struct point16 {
  std::int16_t x = 0;
  std::int16_t y = 0;
  friend bool operator==(const point16&, const point16&) = default;
};

// What changed on the display, for whoever shows it.
enum class display_event {
  entered_graphics,  // the surface is new and blank, the default palette loaded
  entered_text,      // a blank text screen of text_width columns
  palette_loaded,    // palette entries changed
  surface_drawn,     // surface bytes may have changed (decoder rows, encoder blanking)
  picture_done,      // a decode or encode call returned: show the surface now
};

struct display;

// Shows the display somewhere (a terminal view, a test recorder).
class display_observer {
 public:
  virtual ~display_observer() = default;
  virtual void display_changed(const display& screen, display_event event) = 0;
};

struct display {
  screen_state state = screen_state::text;
  bool has_graphics_mode = true;  // false: a display that cannot show 320 x 200 in 256 colours
  int text_width = 80;  // columns of the text screen, 40 or 80; the graphics text grid is 40

  // Graphics state: display memory, the surface in its first 64,000 bytes.
  std::array<std::uint8_t, kDisplayMemoryBytes> memory{};
  std::array<rgb6, kPaletteEntries> palette{};
  std::array<std::uint8_t, 16> ega_palette_registers{};  // 6-bit EGA palette values
  vga_planes planes;  // display memory of the planar layouts (written by the planar row writers)

  // Pixel window, inclusive, and the last point written (by write_pixel, or
  // the last pixel the encoder blanked).
  std::int16_t window_left = 0;
  std::int16_t window_top = 0;
  std::int16_t window_right = kSurfaceWidth - 1;
  std::int16_t window_bottom = kSurfaceHeight - 1;
  point16 last_point{};

  // What a view shows the surface through, when set, instead of `palette`:
  // the colours its pixels will have where they end up (the converter shows
  // the game's). The display itself never reads it.
  std::optional<std::array<rgb6, kPaletteEntries>> view_palette;

  display_observer* observer = nullptr;  // not owned
};

// The standard VGA default 256-colour palette (entry 0 black).
const std::array<rgb6, kPaletteEntries>& default_palette();

// Tells the display's observer, if any, about an event.
void notify(const display& screen, display_event event);

// Switches to the graphics state: surface all 0, the default palette, the
// pixel window the whole surface, the last point (160, 100), a 40-column text
// grid. Does nothing in the graphics state; error 5 without a graphics mode.
void enter_graphics_mode(display& screen);

// Loads all 256 entries from values laid out as 0x00BBGGRR; -1 keeps an entry.
// Fewer than 256 values, or any invalid value, fails with error 5 and changes nothing.
void set_palette(display& screen, std::span<const std::int32_t> values);

// Entries first .. first + count - 1 take `count` red, green, blue triples;
// as in the colour DAC, only the low six bits of a component are kept.
// first 0..255 and count 1..256 - first, else error 5.
void set_palette_block(display& screen, int first, int count, const std::uint8_t* components);

// Coordinates are rounded to the nearest integer, halves to even; a rounded
// coordinate outside -32768..32767 (or NaN) is error 5, and so is a pixel
// operation in the text state.

// Colour index 0..255 at the rounded point, or -1 outside the surface.
std::int16_t read_pixel(const display& screen, float x, float y);

// Stores the low byte of colour at the rounded point when it is inside, and
// makes the point the last point whether it is inside or not.
void write_pixel(display& screen, float x, float y, std::int16_t colour);

// Switches to the text state with the current text grid's width (40 coming
// from the graphics state); does nothing in the text state.
void enter_text_mode(display& screen);

// A blank text screen of 40 or 80 columns; nothing happens when the text
// screen already has that width. Any other width is error 5 and changes nothing.
void set_text_width(display& screen, int columns);

// The surface as 64,000 bytes.
inline std::span<std::uint8_t, kSurfaceBytes> surface(display& screen) {
  return std::span<std::uint8_t, kSurfaceBytes>(screen.memory.data(), kSurfaceBytes);
}
inline std::span<const std::uint8_t, kSurfaceBytes> surface(const display& screen) {
  return std::span<const std::uint8_t, kSurfaceBytes>(screen.memory.data(), kSurfaceBytes);
}

// The program's one display. display_binding makes another display the active
// one for its lifetime (tests).
display& active_display();

class display_binding {
 public:
  explicit display_binding(display& screen);
  ~display_binding();
  display_binding(const display_binding&) = delete;
  display_binding& operator=(const display_binding&) = delete;

 private:
  display* previous_;
};

}  // namespace qelto::platform
