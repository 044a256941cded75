// The GIF writer: one indexed image as a GIF89a file (global colour table,
// one image descriptor, LZW-compressed image data, trailer).
//
//   gif_image picture = make_gif_image(320, 200, colours, indices);
//   std::vector<std::uint8_t> bytes = write_gif(picture);
//   save_gif("picture-1.gif", picture, if_exists::fail);
//
// What is written, in order (GIF89a standard, sections 17 to 27):
//   "GIF89a"
//   logical screen descriptor: screen_width, screen_height, a global colour
//     table flag with the table's size, background 0, aspect ratio 0
//   global colour table: `colours` padded with black to 2^n entries, n 1..8
//   image descriptor: left, top, width, height, the interlace flag
//   minimum code size max(2, n), then the LZW codes in sub-blocks of at most
//     255 bytes and the zero-length block
//   trailer 0x3B
//
// The LZW stream starts with a clear code, widens its codes as a decoder
// expects (a code of width w + 1 follows once entry 2^w - 1 is made, at most
// 12 bits), sends a clear code whenever the table has reached 4096 entries and
// ends with the end-of-information code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/display.h"

namespace qelto::gif {

inline constexpr std::size_t kMaxGifColours = 256;

// One colour table entry, 8 bits per component as GIF stores them.
using platform::rgb8;

struct gif_image {
  std::uint16_t screen_width = 0;   // logical screen; may differ from the image
  std::uint16_t screen_height = 0;
  std::uint16_t left = 0;           // image position on the logical screen
  std::uint16_t top = 0;
  std::uint16_t width = 0;          // image size; 0 is allowed (no pixels)
  std::uint16_t height = 0;
  bool interlaced = false;          // rows stored in the four interlace passes
  std::vector<rgb8> colours;        // 1..256 entries
  // width * height colour indices, row by row from the top, in display order
  // whether or not the image is interlaced. Each index is below the padded
  // table size (the power of two at least as large as colours.size(), at
  // least 2); indices into the padding are black.
  std::vector<std::uint8_t> indices;
};

// An image at (0, 0) on a logical screen of its own size, not interlaced.
gif_image make_gif_image(std::uint16_t width, std::uint16_t height, std::vector<rgb8> colours,
                         std::vector<std::uint8_t> indices);

// Bits of the padded colour table: the smallest n >= 1 with 2^n >= count.
unsigned colour_table_bits(std::size_t count);

// The file's bytes. Throws std::invalid_argument (saying what is wrong, have
// and want) for an empty or oversized colour table, an index count other than
// width * height, or an index beyond the padded table.
std::vector<std::uint8_t> write_gif(const gif_image& image);

// The LZW codes of `indices` (each below 2^min_code_size, min_code_size
// 2..8), packed least significant bit first, not yet cut into sub-blocks.
std::vector<std::uint8_t> lzw_compress(std::span<const std::uint8_t> indices,
                                       unsigned min_code_size);

enum class if_exists {
  replace,  // an existing file is truncated and rewritten
  fail,     // an existing file is left alone and std::system_error (EEXIST) thrown
};

// write_gif into a file. Throws std::invalid_argument as write_gif, and
// std::system_error with the errno of the failing call and a message naming
// the file ("cannot create F", "cannot write F") when it cannot be created or
// written. A file this call created is removed again after a failed write;
// an existing file that was being replaced is left as far as it was written.
void save_gif(const std::filesystem::path& path, const gif_image& image,
              if_exists existing = if_exists::replace);

}  // namespace qelto::gif
