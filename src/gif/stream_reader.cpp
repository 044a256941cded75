#include "gif/stream_reader.h"

#include <cstring>

#include "gif/decoder.h"
#include "gif/decoder_state.h"
#include "gif/gif_file.h"
#include "gif/work_area.h"

namespace qelto::gif {

namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;  // '!'
constexpr std::uint8_t kImageSeparator = 0x2C;       // ','
constexpr std::uint8_t kFlagColourTable = 0x80;      // global or local table follows
constexpr std::uint8_t kFlagInterlaced = 0x40;
constexpr std::uint8_t kTableSizeBits = 0x07;

bool fail(std::int16_t code) {
  module_state().last_error = code;
  return false;
}

// Header and logical screen descriptor:
//   +0 "GIF"  +3 version (any three bytes)
//   +6 u16 width  +8 u16 height  +10 packed  +11 background  +12 aspect ratio
bool read_screen(std::uint8_t* work, std::int16_t* colour_count_ref) {
  std::uint16_t word = 0;
  std::uint8_t byte = 0;
  if (!read_word(work, word)) return false;
  if (word != 0x4947) return fail(kNotGif);  // "GI"
  if (!read_byte(work, byte)) return false;
  if (byte != 0x46) return fail(kNotGif);  // "F"
  if (!read_word(work, word) || !read_byte(work, byte)) return false;  // version, ignored

  if (!read_word(work, word) || !read_word(work, word)) return false;  // screen size, ignored
  std::uint8_t packed = 0;
  if (!read_byte(work, packed)) return false;
  const bool has_table = (packed & kFlagColourTable) != 0;
  if (!has_table) store_u8(work, wa::kNoGlobalTable, 0xFF);
  // The size bits count whether or not a table is present.
  const auto colours = static_cast<std::uint16_t>(2u << (packed & kTableSizeBits));
  store_u16(work, wa::kColourCount, colours);
  if (colours > load_u16(work, wa::kColourLimit)) return fail(kTooManyColours);
  if (colour_count_ref != nullptr) {
    *colour_count_ref = static_cast<std::int16_t>(has_table ? colours : -colours);
  }
  return read_byte(work, byte) && read_byte(work, byte);  // background, aspect ratio
}

bool read_colour_table(std::uint8_t* work, std::uint8_t* colour_copy) {
  const std::uint16_t bytes = static_cast<std::uint16_t>(load_u16(work, wa::kColourCount) * 3);
  std::uint8_t* table = work + wa::kColourTable;
  if (!read_bytes(work, table, bytes)) return false;
  if (colour_copy != nullptr) std::memcpy(colour_copy, table, bytes);
  return true;
}

// Extension: +0 0x21, +1 label, then sub-blocks (u8 length, data) up to a
// zero length. Every kind is skipped alike.
bool skip_extension(std::uint8_t* work) {
  std::uint8_t label = 0;
  if (!read_byte(work, label)) return false;
  for (;;) {
    std::uint8_t length = 0;
    if (!read_byte(work, length)) return false;
    if (length == 0) return true;
    if (!skip_bytes(work, length)) return false;
  }
}

// Image descriptor after its 0x2C:
//   +0 u16 left  +2 u16 top  +4 u16 width  +6 u16 height  +8 packed
bool read_image_descriptor(std::uint8_t* work) {
  std::uint16_t left = 0, top = 0, width = 0, height = 0;
  if (!read_word(work, left) || !read_word(work, top) || !read_word(work, width)) return false;
  const auto line_start = static_cast<std::uint16_t>(wa::kLineBuffer + left);
  store_u16(work, wa::kLineStart, line_start);
  store_u16(work, wa::kImageTop, top);
  // The right edge must fit the line buffer (x <= 1,535); the sum is taken
  // in 32 bits so that it cannot wrap.
  if (std::uint32_t{left} + width > kLineBufferBytes) return fail(kBadBlock);
  store_u16(work, wa::kLineEnd, static_cast<std::uint16_t>(line_start + width));
  if (!read_word(work, height)) return false;
  store_u16(work, wa::kImageBottom, static_cast<std::uint16_t>(top + height));

  std::uint8_t packed = 0;
  if (!read_byte(work, packed)) return false;
  if ((packed & kFlagColourTable) != 0) return fail(kBadBlock);  // local tables are refused
  if ((packed & kFlagInterlaced) != 0) {
    store_u8(work, wa::kInterlaced, 0xFF);
    store_u16(work, wa::kInterlacePass, 0);
    store_u16(work, wa::kRowStep, 8);
  }
  return true;
}

}  // namespace

bool read_gif_header(std::uint8_t* work, std::uint8_t* colour_copy,
                     std::int16_t* colour_count_ref) {
  if (!read_screen(work, colour_count_ref)) return false;
  if (load_u8(work, wa::kNoGlobalTable) == 0 && !read_colour_table(work, colour_copy)) {
    return false;
  }
  // Blocks up to the first image; the trailer or anything else before it is wrong.
  for (;;) {
    std::uint8_t introducer = 0;
    if (!read_byte(work, introducer)) return false;
    if (introducer == kImageSeparator) return read_image_descriptor(work);
    if (introducer != kExtensionIntroducer) return fail(kBadBlock);
    if (!skip_extension(work)) return false;
  }
}

}  // namespace qelto::gif
