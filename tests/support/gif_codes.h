// Hand-made GIF files for tests: every block written as chosen, down to the
// single LZW codes, their widths and the sub-block sizes, so that each edge
// case of a decoder (and each malformed input) is a small fixture of its own.
//
//   auto gif = gif_fixture()
//                  .header()                       // "GIF89a"
//                  .screen(4, 1, 0x81)             // global table of 4 entries
//                  .colour_table(4)
//                  .image(0, 0, 4, 1)
//                  .image_data(2, {{4}, {1}, {2}, {6}, {5}})  // clear, 1, 2, "12", end
//                  .trailer()
//                  .bytes();
#pragma once

#include "support/file_bytes.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace qelto::test {

// One LZW code. width 0: the width a standard decoder reads it with at that
// point of the stream (starting at minimum code size + 1, growing after the
// entry 2^width - 1 has been made, up to 12, back at a clear code; the first
// code and the code after a clear code make no entry).
struct lzw_code {
  std::uint16_t value = 0;
  unsigned width = 0;  // 0 = automatic, else 1..16 bits
};

struct lzw_options {
  bool leading_clear = true;  // start with a clear code
  bool end_code = true;       // finish with the end-of-information code
  bool clear_when_full = true;  // clear when the table is full; else go on with 12-bit codes
};

// The codes of a standard LZW encoder (greedy longest match) for `pixels`
// (each below 2^min_code_size).
std::vector<lzw_code> lzw_encode(std::span<const std::uint8_t> pixels, unsigned min_code_size,
                                 lzw_options options = {});

// The codes packed least significant bit first, as GIF packs them; the last
// byte is padded with zero bits.
std::vector<std::uint8_t> pack_codes(std::span<const lzw_code> codes, unsigned min_code_size);

// `data` cut into sub-blocks: a length byte, then the bytes. The sizes
// (1..255) are used in turn, the last one repeating. With `terminator` the
// zero-length block follows.
std::vector<std::uint8_t> sub_blocks(std::span<const std::uint8_t> data,
                                     std::span<const unsigned> sizes, bool terminator = true);

// The colour table made by gif_fixture::colour_table(entries): entry i is
// (i, 255 - i, (7 * i) mod 256).
std::vector<std::uint8_t> test_colour_table(unsigned entries);

class gif_fixture {
 public:
  // "GIF89a", or any six bytes.
  gif_fixture& header(std::string_view signature = "GIF89a");
  // Logical screen descriptor: u16 width, u16 height, packed, background, aspect.
  gif_fixture& screen(std::uint16_t width, std::uint16_t height, std::uint8_t packed,
                      std::uint8_t background = 0, std::uint8_t aspect = 0);
  // Colour table bytes as given, or the test table of `entries` entries.
  gif_fixture& colour_table(std::span<const std::uint8_t> rgb);
  gif_fixture& colour_table(unsigned entries);
  // 0x21, the label, the sub-blocks as given, the zero-length block.
  gif_fixture& extension(std::uint8_t label, const std::vector<std::vector<std::uint8_t>>& blocks);
  // 0x2C, left, top, width, height, packed (0x80 local table, 0x40 interlaced).
  gif_fixture& image(std::uint16_t left, std::uint16_t top, std::uint16_t width,
                     std::uint16_t height, std::uint8_t packed = 0);
  // The minimum code size byte, then the packed codes in sub-blocks.
  gif_fixture& image_data(std::uint8_t min_code_size, std::span<const lzw_code> codes,
                          std::vector<unsigned> sizes = {255}, bool terminator = true);
  gif_fixture& image_data(std::uint8_t min_code_size, std::initializer_list<lzw_code> codes,
                          std::vector<unsigned> sizes = {255}, bool terminator = true);
  // lzw_encode of the pixels, then as image_data.
  gif_fixture& pixels(std::uint8_t min_code_size, std::span<const std::uint8_t> pixels,
                      std::vector<unsigned> sizes = {255}, lzw_options options = {});
  gif_fixture& byte(std::uint8_t value);
  gif_fixture& raw(std::span<const std::uint8_t> bytes);
  gif_fixture& trailer();  // 0x3B

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  void write(const std::filesystem::path& path) const;

 private:
  void word(std::uint16_t value);
  std::vector<std::uint8_t> bytes_;
};

// A whole GIF: "GIF89a", a screen the size of the image with a global table
// of 2^table_bits test colours, one image at (left, top) holding `pixels`
// (width * height of them, row by row) with minimum code size
// max(2, table_bits), and the trailer.
std::vector<std::uint8_t> simple_gif(std::uint16_t width, std::uint16_t height,
                                     std::span<const std::uint8_t> pixels, unsigned table_bits = 8,
                                     std::uint16_t left = 0, std::uint16_t top = 0,
                                     bool interlaced = false);

}  // namespace qelto::test
