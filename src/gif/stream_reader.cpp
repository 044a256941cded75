#include "gif/stream_reader.h"

#include <cstring>

#include "gif/gif_blocks.h"
#include "gif/gif_file.h"

namespace qelto::gif {

namespace {

constexpr std::uint16_t kFlagSet = 0xFF;  // a one-byte flag field of the work area, set

// Ends the enclosing function with `expression`'s status unless it is ok.
#define QELTO_TRY(expression)                                   \
  do {                                                          \
    if (const status s_ = (expression); s_ != status::ok) return s_; \
  } while (false)

// Header and logical screen descriptor:
//   +0 "GIF"  +3 version (any three bytes)
//   +6 u16 width  +8 u16 height  +10 packed  +11 background  +12 aspect ratio
status read_screen(work_area& work, std::int16_t* colour_count_ref) {
  std::uint8_t header[10];
  // "GI" and "F" are checked as they arrive: a short file that is already
  // wrong is not a GIF, not one that ended.
  QELTO_TRY(read_bytes(work, header, 2));
  if (std::memcmp(header, "GI", 2) != 0) return status::not_gif;
  QELTO_TRY(read_byte(work, header[2]));
  if (header[2] != 'F') return status::not_gif;
  QELTO_TRY(read_bytes(work, header + 3, 7));  // version and screen size, ignored
  std::uint8_t packed = 0;
  QELTO_TRY(read_byte(work, packed));
  const bool has_table = (packed & kFlagColourTable) != 0;
  if (!has_table) work.no_global_table.set(kFlagSet);
  // The size bits count whether or not a table is present.
  const auto colours = static_cast<std::uint16_t>(colour_table_entries(packed));
  work.colour_count.set(colours);
  if (colours > work.colour_limit.get()) return status::too_many_colours;
  if (colour_count_ref != nullptr) {
    *colour_count_ref = static_cast<std::int16_t>(has_table ? colours : -colours);
  }
  return skip_bytes(work, 2);  // background, aspect ratio
}

status read_colour_table(work_area& work, std::uint8_t* colour_copy) {
  const auto bytes = static_cast<std::uint16_t>(work.colour_count.get() * 3);
  QELTO_TRY(read_bytes(work, work.colour_table, bytes));
  if (colour_copy != nullptr) std::memcpy(colour_copy, work.colour_table, bytes);
  return status::ok;
}

// Extension: +0 0x21, +1 label, then sub-blocks (u8 length, data) up to a
// zero length. Every kind is skipped alike.
status skip_extension(work_area& work) {
  QELTO_TRY(skip_bytes(work, 1));  // label
  for (;;) {
    std::uint8_t length = 0;
    QELTO_TRY(read_byte(work, length));
    if (length == 0) return status::ok;
    QELTO_TRY(skip_bytes(work, length));
  }
}

// Image descriptor after its 0x2C:
//   +0 u16 left  +2 u16 top  +4 u16 width  +6 u16 height  +8 packed
status read_image_descriptor(work_area& work) {
  std::uint16_t left = 0, top = 0, width = 0, height = 0;
  QELTO_TRY(read_word(work, left));
  QELTO_TRY(read_word(work, top));
  QELTO_TRY(read_word(work, width));
  const auto line_start = static_cast<std::uint16_t>(kLineBufferOffset + left);
  work.line_start.set(line_start);
  work.image_top.set(top);
  // The right edge must fit the line buffer (x <= 1,535); the sum is taken
  // in 32 bits so that it cannot wrap.
  if (std::uint32_t{left} + width > kLineBufferBytes) return status::bad_block;
  work.line_end.set(static_cast<std::uint16_t>(line_start + width));
  QELTO_TRY(read_word(work, height));
  work.image_bottom.set(static_cast<std::uint16_t>(top + height));

  std::uint8_t packed = 0;
  QELTO_TRY(read_byte(work, packed));
  if ((packed & kFlagColourTable) != 0) return status::bad_block;  // local tables are refused
  if ((packed & kFlagInterlaced) != 0) {
    work.interlaced.set(kFlagSet);
    work.interlace_pass.set(std::uint16_t{0});
    work.row_step.set(std::uint16_t{8});
  }
  return status::ok;
}

}  // namespace

status read_gif_header(work_area& work, std::uint8_t* colour_copy,
                       std::int16_t* colour_count_ref) {
  QELTO_TRY(read_screen(work, colour_count_ref));
  if (work.no_global_table.get() == 0) QELTO_TRY(read_colour_table(work, colour_copy));
  // Blocks up to the first image; the trailer or anything else before it is wrong.
  for (;;) {
    std::uint8_t introducer = 0;
    QELTO_TRY(read_byte(work, introducer));
    if (introducer == kImageSeparator) return read_image_descriptor(work);
    if (introducer != kExtensionIntroducer) return status::bad_block;
    QELTO_TRY(skip_extension(work));
  }
}

#undef QELTO_TRY

}  // namespace qelto::gif
