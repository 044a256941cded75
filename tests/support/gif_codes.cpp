/*
 * Builds GIF files byte by byte for tests, valid or deliberately broken. Pixels go through
 * lzw_encode to become codes, pack_codes turns those into a bit stream, and sub_blocks cuts the
 * stream into length-prefixed pieces. The gif_fixture methods append to one shared byte vector and
 * return the fixture, so the order of the calls is the order of the blocks in the file, and that
 * order is not checked. simple_gif chains these calls into one complete picture.
 */
#include "support/gif_codes.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <unordered_map>

namespace qelto::test {

namespace {

constexpr unsigned kMaxCodeBits = 12;
constexpr unsigned kTableSize = 1u << kMaxCodeBits;

}  // namespace

// Grows the current string while the table knows it, and emits its code once the next pixel makes
// an unknown string. Pixels 1 1 1 1 with minimum code size 2 give 4 (clear), 1, 6 (the new entry
// "1 1"), 1, 5 (end).
std::vector<lzw_code> lzw_encode(std::span<const std::uint8_t> pixels, unsigned min_code_size,
                                 lzw_options options) {
  const unsigned clear = 1u << min_code_size;
  // The clear code and the end code right after it are reserved, so table entries start at clear +
  // 2, which is 6 for minimum code size 2.
  const unsigned first_free = clear + 2;
  std::vector<lzw_code> codes;
  std::unordered_map<std::uint32_t, std::uint16_t> table;  // (prefix << 8 | pixel) -> code
  unsigned next = first_free;
  if (options.leading_clear) codes.push_back({static_cast<std::uint16_t>(clear)});
  bool have = false;
  unsigned current = 0;
  for (const std::uint8_t pixel : pixels) {
    if (pixel >= clear) throw std::invalid_argument("pixel value needs a larger minimum code size");
    if (!have) {
      current = pixel;
      have = true;
      continue;
    }
    // A prefix code stays below 4096 and a pixel takes 8 bits, so the pair fits in 20 bits and two
    // different strings cannot share a key.
    const std::uint32_t key = (current << 8) | pixel;
    if (const auto found = table.find(key); found != table.end()) {
      current = found->second;
      continue;
    }
    codes.push_back({static_cast<std::uint16_t>(current)});
    if (next < kTableSize) table.emplace(key, static_cast<std::uint16_t>(next++));
    // Entry 4095 fills the table. Clearing here loses nothing, because the next string starts from
    // the single pixel below, whose code needs no table entry. Without the option next stays at
    // 4096, and the existing entries serve until the end.
    if (next == kTableSize && options.clear_when_full) {
      codes.push_back({static_cast<std::uint16_t>(clear)});
      table.clear();
      next = first_free;
    }
    current = pixel;
  }
  // Emits the string still being matched. Empty input never sets have, so only the optional clear
  // and end codes come out.
  if (have) codes.push_back({static_cast<std::uint16_t>(current)});
  if (options.end_code) codes.push_back({static_cast<std::uint16_t>(clear + 1)});
  return codes;
}

// Follows the table a decoder would build, to know the width of each code. For codes 4, 1, 2, 6, 5
// with minimum code size 2, the first four take 3 bits; after the 6 next reaches 8, so the 5 takes
// 4 bits. The 16 bits pack into the bytes 0x8C 0x5C.
std::vector<std::uint8_t> pack_codes(std::span<const lzw_code> codes, unsigned min_code_size) {
  const unsigned clear = 1u << min_code_size;
  const unsigned first_free = clear + 2;
  unsigned width = min_code_size + 1;
  unsigned next = first_free;
  bool first = true;
  std::vector<std::uint8_t> out;
  std::uint32_t pending = 0;
  unsigned pending_bits = 0;
  for (const lzw_code& code : codes) {
    // A chosen width changes only how this one code is written; the automatic width goes on as if
    // it had not been given.
    const unsigned bits = code.width != 0 ? code.width : width;
    // Fewer than 8 bits are left over from the previous code and a code has at most 16, so pending
    // holds at most 23 bits. Bits of the value beyond the width are cut off.
    pending |= std::uint32_t{code.value & ((1u << bits) - 1)} << pending_bits;
    pending_bits += bits;
    while (pending_bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(pending & 0xFF));
      pending >>= 8;
      pending_bits -= 8;
    }
    // The decoder's table and width after this code.
    if (code.value == clear) {
      width = min_code_size + 1;
      next = first_free;
      first = true;
    } else if (code.value == clear + 1) {
      // end of information: nothing changes
    } else if (first) {
      // The first code after a clear has no string before it to extend, so it makes no entry.
      first = false;
    } else if (next < kTableSize) {
      ++next;
      // Width stops at 12 bits even when next reaches 4096, since no longer code exists in GIF.
      if (next == (1u << width) && width < kMaxCodeBits) ++width;
    }
  }
  if (pending_bits != 0) out.push_back(static_cast<std::uint8_t>(pending & 0xFF));
  return out;
}

// Sizes {1, 3} cut 8 bytes into blocks of 1, 3, 3 and 1. Empty data gives only the terminator, if
// one is asked for.
std::vector<std::uint8_t> sub_blocks(std::span<const std::uint8_t> data,
                                     std::span<const unsigned> sizes, bool terminator) {
  std::vector<std::uint8_t> out;
  std::size_t at = 0;
  std::size_t which = 0;
  while (at < data.size()) {
    // Without sizes each block takes the maximum of 255 bytes; past the end of the list the index
    // stays on the last size.
    unsigned size = sizes.empty() ? 255 : sizes[std::min(which, sizes.size() - 1)];
    if (size == 0 || size > 255) throw std::invalid_argument("sub-block size must be 1..255");
    ++which;
    const std::size_t take = std::min<std::size_t>(size, data.size() - at);
    out.push_back(static_cast<std::uint8_t>(take));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + take));
    at += take;
  }
  if (terminator) out.push_back(0);
  return out;
}

std::vector<std::uint8_t> test_colour_table(unsigned entries) {
  std::vector<std::uint8_t> rgb;
  // Red equals the index for tables of up to 256 entries, so a decoded colour tells which entry it
  // came from.
  for (unsigned i = 0; i < entries; ++i) {
    rgb.push_back(static_cast<std::uint8_t>(i));
    rgb.push_back(static_cast<std::uint8_t>(255 - i));
    rgb.push_back(static_cast<std::uint8_t>((7 * i) & 0xFF));
  }
  return rgb;
}

gif_fixture& gif_fixture::header(std::string_view signature) {
  for (const char c : signature) bytes_.push_back(static_cast<std::uint8_t>(c));
  return *this;
}

gif_fixture& gif_fixture::screen(std::uint16_t width, std::uint16_t height, std::uint8_t packed,
                                 std::uint8_t background, std::uint8_t aspect) {
  word(width);
  word(height);
  bytes_.push_back(packed);
  bytes_.push_back(background);
  bytes_.push_back(aspect);
  return *this;
}

gif_fixture& gif_fixture::colour_table(std::span<const std::uint8_t> rgb) { return raw(rgb); }

gif_fixture& gif_fixture::colour_table(unsigned entries) {
  const auto table = test_colour_table(entries);
  return raw(table);
}

gif_fixture& gif_fixture::extension(std::uint8_t label,
                                    const std::vector<std::vector<std::uint8_t>>& blocks) {
  bytes_.push_back(0x21);
  bytes_.push_back(label);
  for (const auto& block : blocks) {
    // A zero length would read as the terminator and end the extension early, and a length above
    // 255 does not fit its byte.
    if (block.empty() || block.size() > 255) throw std::invalid_argument("sub-block of 1..255 bytes");
    bytes_.push_back(static_cast<std::uint8_t>(block.size()));
    bytes_.insert(bytes_.end(), block.begin(), block.end());
  }
  bytes_.push_back(0);
  return *this;
}

gif_fixture& gif_fixture::image(std::uint16_t left, std::uint16_t top, std::uint16_t width,
                                std::uint16_t height, std::uint8_t packed) {
  bytes_.push_back(0x2C);
  word(left);
  word(top);
  word(width);
  word(height);
  bytes_.push_back(packed);
  return *this;
}

// min_code_size is both written to the file and used to derive the code widths, so the two agree
// unless a code sets its own width.
gif_fixture& gif_fixture::image_data(std::uint8_t min_code_size, std::span<const lzw_code> codes,
                                     std::vector<unsigned> sizes, bool terminator) {
  bytes_.push_back(min_code_size);
  const auto packed = pack_codes(codes, min_code_size);
  const auto blocks = sub_blocks(packed, sizes, terminator);
  bytes_.insert(bytes_.end(), blocks.begin(), blocks.end());
  return *this;
}

gif_fixture& gif_fixture::image_data(std::uint8_t min_code_size,
                                     std::initializer_list<lzw_code> codes,
                                     std::vector<unsigned> sizes, bool terminator) {
  return image_data(min_code_size, std::span<const lzw_code>(codes.begin(), codes.size()),
                    std::move(sizes), terminator);
}

gif_fixture& gif_fixture::pixels(std::uint8_t min_code_size, std::span<const std::uint8_t> pixels,
                                 std::vector<unsigned> sizes, lzw_options options) {
  const auto codes = lzw_encode(pixels, min_code_size, options);
  return image_data(min_code_size, codes, std::move(sizes));
}

gif_fixture& gif_fixture::byte(std::uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

gif_fixture& gif_fixture::raw(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

gif_fixture& gif_fixture::trailer() { return byte(0x3B); }

void gif_fixture::write(const std::filesystem::path& path) const { write_file(path, bytes_); }

// GIF stores 16-bit values low byte first: 320 becomes 0x40 0x01.
void gif_fixture::word(std::uint16_t value) {
  bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::vector<std::uint8_t> simple_gif(std::uint16_t width, std::uint16_t height,
                                     std::span<const std::uint8_t> pixels, unsigned table_bits,
                                     std::uint16_t left, std::uint16_t top, bool interlaced) {
  if (pixels.size() != std::size_t{width} * height) throw std::invalid_argument("width * height pixels");
  if (table_bits < 1 || table_bits > 8) throw std::invalid_argument("table_bits 1..8");
  // An interlaced file holds its rows in pass order (GIF89a appendix E).
  std::vector<std::uint8_t> stored(pixels.begin(), pixels.end());
  if (interlaced) {
    stored.clear();
    // For a height of 10 the four passes store rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
    constexpr unsigned kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (unsigned row = kStart[pass]; row < height; row += kStep[pass]) {
        stored.insert(stored.end(), pixels.begin() + static_cast<std::ptrdiff_t>(row * width),
                      pixels.begin() + static_cast<std::ptrdiff_t>((row + 1) * width));
      }
    }
  }
  // GIF allows no minimum code size below 2, so a two-colour table still uses 2.
  const auto min_code_size = static_cast<std::uint8_t>(std::max(2u, table_bits));
  gif_fixture gif;
  // The screen reaches to the image's right and bottom edges, so an offset image lies inside it.
  // In the packed byte 0x80 announces the global table and the low three bits hold table_bits - 1:
  // 8 bits, or 256 entries, give 0x87.
  gif.header()
      .screen(static_cast<std::uint16_t>(left + width), static_cast<std::uint16_t>(top + height),
              static_cast<std::uint8_t>(0x80 | (table_bits - 1)))
      .colour_table(1u << table_bits)
      .image(left, top, width, height, interlaced ? 0x40 : 0)
      .pixels(min_code_size, stored)
      .trailer();
  return gif.bytes();
}

}  // namespace qelto::test
