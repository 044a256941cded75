// Draws the display surface on a character terminal.
//
// The 320 x 200 surface is shown through its palette with the upper-half-block
// character U+2580: one terminal cell shows two vertically adjacent pixels,
// the upper one as foreground and the lower one as background colour. A
// terminal of at least 320 x 100 cells shows the picture at 1:1, centred; a
// smaller one the largest picture of the same shape that fits (320:200 pixels,
// a cell being twice as high as wide), centred too, each half cell the average
// of the pixels it covers. The cells around the picture keep the terminal's
// default background.
//
// The renderer is pure: it reads the surface and palette it is given, never
// the terminal, and returns the bytes that bring a terminal showing the
// previous frame to the new one. It sends only the cells that changed, unless
// there is no previous frame or the terminal size or colour depth changed; then
// it clears the terminal and sends the whole picture.
//
// Escape sequences written (platform/escape_sequences.h): the colour reset
// and the clear of a frame from scratch, cursor positions, SGR colours; the
// glyphs are UTF-8: U+2580 and printable ASCII for text over the picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/escape_sequences.h"
#include "platform/terminal_size.h"

namespace qelto::platform {

// 24-bit colour when COLORTERM (may be null) is "truecolor" or "24bit", the
// xterm 256 colours otherwise.
colour_depth colour_depth_from_colorterm(const char* colorterm);

// A palette component 0..63 as an 8-bit one: round(v * 255 / 63). Bits 6
// and 7 of v are ignored, as the VGA's colour registers do.
std::uint8_t scale_component(std::uint8_t v);
rgb8 to_rgb8(rgb6 colour);

// The xterm colour 16..255 nearest to `colour` as the eye sees it (the
// distance in CIELAB).
// Colours 0..15 are left out: terminal themes redefine them, so only the
// 6 x 6 x 6 cube and the grey ramp have a known look.
int nearest_xterm_colour(rgb8 colour);

// The RGB value of xterm colour 16..255 (the cube and the grey ramp).
rgb8 xterm_colour(int index);

// The text grid of the graphics mode, shown over the picture: a character
// that was written replaces the picture under it, light grey on black, one
// terminal cell per text cell from the picture's top left corner (clipped to
// the picture). 0 means nothing was written there: the picture shows.
struct text_overlay {
  int columns = 0;                           // 0..
  int rows = 0;                              // 0..
  std::span<const std::uint8_t> characters;  // rows * columns bytes, row by row
};

// One terminal cell of the picture area as it was sent.
struct frame_cell {
  std::uint32_t foreground = 0;  // 0xRRGGBB, or the xterm index in indexed256
  std::uint32_t background = 0;
  std::uint8_t glyph = 0;        // 0 for U+2580, else an ASCII character
  friend bool operator==(const frame_cell&, const frame_cell&) = default;
};

// What a terminal shows after a frame: its size and depth, where the picture
// stands, and the picture's cells row by row.
struct cell_grid {
  terminal_size size{};
  colour_depth depth = colour_depth::direct;
  int left = 0;    // 0-based column of the picture's first cell
  int top = 0;     // 0-based row
  int width = 0;   // picture columns, 0..320
  int height = 0;  // picture rows, 0..100
  std::vector<frame_cell> cells;  // width * height
};

struct rendered_frame {
  std::string bytes;  // to be written to the terminal in one write
  cell_grid grid;     // the previous frame for the next call
};

// The shape a picture is shown in: the surface's own (320:200, square
// pixels), or the 4:3 of the monitor the game's 320 x 200 filled (each pixel
// 20 % taller than wide; at most 266 x 100 cells).
enum class picture_shape { surface, four_three };

// Where the picture stands on a terminal of `size` cells: the largest picture
// of `shape` that fits, at most 320 x 100, centred.
struct picture_area {
  int left = 0;
  int top = 0;
  int width = 0;   // 0..320
  int height = 0;  // 0..100
};
picture_area place_picture(terminal_size size, picture_shape shape = picture_shape::surface);

// Renders the surface through the palette for a terminal of `size` cells.
// `previous` is the grid returned for the frame the terminal shows now, or
// null when its content is unknown. `overlay` may be null.
rendered_frame render_surface(std::span<const std::uint8_t, kSurfaceBytes> pixels,
                              const std::array<rgb6, kPaletteEntries>& palette, terminal_size size,
                              colour_depth depth, const cell_grid* previous,
                              const text_overlay* overlay = nullptr,
                              picture_shape shape = picture_shape::surface);

}  // namespace qelto::platform
