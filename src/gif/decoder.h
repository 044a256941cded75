// The GIF decoder: reads one GIF file and draws its first image straight into
// the active display's memory (platform/display.h), working only in a block of
// memory the caller provides.
//
// Three entries:
//   query_work_size()  -> 1972, the work area's size in 16-byte paragraphs
//   decode_gif(...)    -> 0 (success, or nothing to draw) or -1 (failure)
//   query_last_error() -> why the last decode_gif failed (codes below)
//
// The decoder allocates nothing and is not reentrant: its module state lives
// in one object (gif/decoder_state.h). The layout of the work area is fixed
// (gif/work_area.h); nothing in it carries over from one call to the next.
//
// A call that reaches the image data tells the display's observer
// display_event::surface_drawn once, when decoding ends; set_palette_block
// and the EGA palette registers report palette_loaded. picture_done is the
// caller's to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gif/decoder_codes.h"

namespace qelto::gif {

inline constexpr std::uint16_t kWorkParagraphs = 1972;
inline constexpr std::size_t kWorkAreaBytes = std::size_t{kWorkParagraphs} * 16;  // 31,552

// The values of display_layout, palette_method and last_error, each with
// what it means, are in gif/decoder_codes.h:
//   display_layout  kPlanar16 0, kLinear256 1, kUnchained256 2
//   palette_method  kPaletteRegisters 0, kColourDac 1
//   last_error      0 no error; -1..-7 bad parameters or bad GIF data;
//                   small positive values a device error code; 100 + n a
//                   failed file call, n the DOS-equivalent error code.

std::uint16_t query_work_size();

// The nineteen parameters in their order; segment:offset pairs are pointers.
//   work_area         the caller's block of query_work_size() * 16 bytes
//   path              NUL-terminated file path
//   display_layout    0 planar-16, 1 linear-256, 2 unchained-256
//   page_offset       display memory offset of pixel (0, 0)
//   row_bytes         display memory bytes from one row to the next (within a plane)
//   display_max_x/y   largest coordinates on the display, inclusive
//   clip_x1..clip_y2  two opposite corners of the clip window, inclusive
//   shift_x/y         added to logical screen coordinates to give display ones
//   palette_method    0 EGA palette registers, 1 colour DAC
//   keep_palette      low byte nonzero: the GIF's colours are not loaded
//   colour_copy       nullptr, or 768 bytes that receive the global colour table as read
//   colour_count_ref  receives the global table's size, negated without a table
//                     (nullptr: not wanted)
// work_area must hold kWorkAreaBytes; it is used as it comes (not checked).
// path nullptr counts as an empty path (file not found).
// The result is 0 also when the clip window misses the display (the file is
// then not opened) and for an image of width 0 (palette loaded, nothing drawn).
std::int16_t decode_gif(void* work_area, const char* path, std::uint16_t display_layout,
                        std::uint16_t page_offset, std::uint16_t row_bytes,
                        std::int16_t display_max_x, std::int16_t display_max_y,
                        std::int16_t clip_x1, std::int16_t clip_y1, std::int16_t clip_x2,
                        std::int16_t clip_y2, std::int16_t shift_x, std::int16_t shift_y,
                        std::uint16_t palette_method, std::uint16_t keep_palette,
                        std::uint8_t* colour_copy, std::int16_t* colour_count_ref);

// The parameters after work_area and path, in the same order, with
// the converter's values as defaults: linear-256 at page offset 0, 320 bytes a
// row, display 319 x 199, clip window (0, 0)-(319, 199), no shift, colour DAC,
// the GIF's colours loaded, no colour copy, no colour count.
struct decode_parameters {
  std::uint16_t display_layout = kLinear256;
  std::uint16_t page_offset = 0;
  std::uint16_t row_bytes = 320;
  std::int16_t display_max_x = 319;
  std::int16_t display_max_y = 199;
  std::int16_t clip_x1 = 0;
  std::int16_t clip_y1 = 0;
  std::int16_t clip_x2 = 319;
  std::int16_t clip_y2 = 199;
  std::int16_t shift_x = 0;
  std::int16_t shift_y = 0;
  std::uint16_t palette_method = kColourDac;
  std::uint16_t keep_palette = 0;
  std::uint8_t* colour_copy = nullptr;
  std::int16_t* colour_count_ref = nullptr;
};

// decode_gif above with the parameters taken from `p`.
std::int16_t decode_gif(void* work_area, const char* path, const decode_parameters& p);

std::int16_t query_last_error();

// A decoder error code in words, with the code: "file not found (102)",
// "not a GIF file (-3)", "end of data (-1)"; every code above has its words,
// other device and file codes read "device error (n)" and "file error (n)".
std::string describe_error(std::int16_t code);

}  // namespace qelto::gif
