// The decoder's work area: the caller's block of 1,972 paragraphs, laid out
// afresh and cleared (its first 31,526 bytes) at every decode_gif call.
//
// The layout is the decoder's interface with its row writers and with anyone
// who inspects the block after a call, so it is fixed byte by byte: every
// multi-byte value is little-endian, a one-byte field sits in a two-byte slot
// whose other byte stays zero, and offsets not listed are spare. Fields are
// reached through the offsets below with load_u16/store_u16 (the block has no
// alignment promise, and the byte order must not depend on the host).
//
// LZW codes are held doubled (as byte offsets into tables of 16-bit entries):
// first_free_code, initial_limit, next_code and previous_code are code * 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qelto::gif {

inline constexpr unsigned kMaxCodeBits = 12;
inline constexpr std::size_t kCodeTableEntries = std::size_t{1} << kMaxCodeBits;  // 4,096
inline constexpr std::size_t kLineBufferBytes = 1536;     // x = 0 .. 1,535 of the logical screen
inline constexpr std::size_t kStringStackBytes = 4096;
inline constexpr std::size_t kColourTableBytes = 768;     // 256 RGB triples
inline constexpr std::size_t kFileBufferBytes = 8192;
inline constexpr std::size_t kPlaneStagingBytes = 320;    // four runs of 80 bytes

// The work area as a record of its fields. Never instantiated over the block
// (the block is only bytes); it exists so that the offsets below are checked
// against one another by the compiler.
struct work_area_layout {
  std::uint8_t read_position[2];      // 0x0000 offset of the next unread file-buffer byte
  std::uint8_t buffered_count[2];     // 0x0002 file-buffer bytes not yet taken, 0..8,192
  std::uint8_t file_handle[2];        // 0x0004 handle of the open GIF file
  std::uint8_t end_of_file[2];        // 0x0006 0xFF once a read delivered no bytes, else 0
  std::uint8_t spare_08[4];
  std::uint8_t colour_count[2];       // 0x000C global colour table entries, 2..256
  std::uint8_t line_start[2];         // 0x000E 0x0056 + image left
  std::uint8_t image_top[2];          // 0x0010 top row of the image on the logical screen
  std::uint8_t spare_12[4];
  std::uint8_t line_end[2];           // 0x0016 line_start + image width
  std::uint8_t image_bottom[2];       // 0x0018 image top + image height
  std::uint8_t line_position[2];      // 0x001A where the next decoded pixel goes
  std::uint8_t current_row[2];        // 0x001C logical row the line buffer is filling
  std::uint8_t shift_x[2];            // 0x001E
  std::uint8_t shift_y[2];            // 0x0020
  std::uint8_t clip_left[2];          // 0x0022 normalised clip window, inclusive
  std::uint8_t clip_top[2];           // 0x0024
  std::uint8_t clip_right[2];         // 0x0026
  std::uint8_t clip_bottom[2];        // 0x0028
  std::uint8_t colour_limit[2];       // 0x002A 16 for planar-16, else 256
  std::uint8_t row_writer[2];         // 0x002C the display layout, 0..2
  std::uint8_t page_offset[2];        // 0x002E
  std::uint8_t row_bytes[2];          // 0x0030
  std::uint8_t display_max_x[2];      // 0x0032
  std::uint8_t display_max_y[2];      // 0x0034
  std::uint8_t pending_count[2];      // 0x0036 pixels the planar-16 writer has still to write
  std::uint8_t palette_method[2];     // 0x0038 0 EGA palette registers, 1 colour DAC
  std::uint8_t keep_palette[2];       // 0x003A low byte of the parameter
  std::uint8_t interlace_pass[2];     // 0x003C 0..4
  std::uint8_t row_step[2];           // 0x003E 8, 4 or 2
  std::uint8_t spare_40[2];
  std::uint8_t no_global_table[2];    // 0x0042 0xFF without a global colour table
  std::uint8_t interlaced[2];         // 0x0044 0xFF when the image is interlaced
  std::uint8_t first_free_code[2];    // 0x0046 end-of-information code + 1, times 2
  std::uint8_t spare_48[2];
  std::uint8_t initial_limit[2];      // 0x004A 2^initial width, times 2
  std::uint8_t next_code[2];          // 0x004C next free table code, times 2
  std::uint8_t previous_code[2];      // 0x004E previous code, times 2
  std::uint8_t first_char[2];         // 0x0050 first pixel of the latest string
  std::uint8_t initial_mask[2];       // 0x0052 2^initial width - 1
  std::uint8_t initial_width[2];      // 0x0054 initial code width in bits, 3..12
  std::uint8_t line_buffer[kLineBufferBytes];           // 0x0056
  std::uint8_t suffix_table[kCodeTableEntries * 2];     // 0x0656 16-bit entries
  std::uint8_t prefix_table[kCodeTableEntries * 2];     // 0x2656 16-bit entries (codes * 2)
  std::uint8_t string_stack[kStringStackBytes];         // 0x4656 filled downward from 0x5655
  std::uint8_t spare_5656[128];
  std::uint8_t colour_table[kColourTableBytes];         // 0x56D6 global colour table as read
  std::uint8_t spare_59d6[15];
  std::uint8_t partial_byte[1];       // 0x59E5 partly used image-data byte after a top-up
  std::uint8_t file_buffer[kFileBufferBytes];           // 0x59E6
  std::uint8_t plane_staging[kPlaneStagingBytes];       // 0x79E6 four runs of 80 bytes
};

// Field offsets.
namespace wa {
inline constexpr std::uint16_t kReadPosition = 0x0000;
inline constexpr std::uint16_t kBufferedCount = 0x0002;
inline constexpr std::uint16_t kFileHandle = 0x0004;
inline constexpr std::uint16_t kEndOfFile = 0x0006;
inline constexpr std::uint16_t kColourCount = 0x000C;
inline constexpr std::uint16_t kLineStart = 0x000E;
inline constexpr std::uint16_t kImageTop = 0x0010;
inline constexpr std::uint16_t kLineEnd = 0x0016;
inline constexpr std::uint16_t kImageBottom = 0x0018;
inline constexpr std::uint16_t kLinePosition = 0x001A;
inline constexpr std::uint16_t kCurrentRow = 0x001C;
inline constexpr std::uint16_t kShiftX = 0x001E;
inline constexpr std::uint16_t kShiftY = 0x0020;
inline constexpr std::uint16_t kClipLeft = 0x0022;
inline constexpr std::uint16_t kClipTop = 0x0024;
inline constexpr std::uint16_t kClipRight = 0x0026;
inline constexpr std::uint16_t kClipBottom = 0x0028;
inline constexpr std::uint16_t kColourLimit = 0x002A;
inline constexpr std::uint16_t kRowWriter = 0x002C;
inline constexpr std::uint16_t kPageOffset = 0x002E;
inline constexpr std::uint16_t kRowBytes = 0x0030;
inline constexpr std::uint16_t kDisplayMaxX = 0x0032;
inline constexpr std::uint16_t kDisplayMaxY = 0x0034;
inline constexpr std::uint16_t kPendingCount = 0x0036;
inline constexpr std::uint16_t kPaletteMethod = 0x0038;
inline constexpr std::uint16_t kKeepPalette = 0x003A;
inline constexpr std::uint16_t kInterlacePass = 0x003C;
inline constexpr std::uint16_t kRowStep = 0x003E;
inline constexpr std::uint16_t kNoGlobalTable = 0x0042;
inline constexpr std::uint16_t kInterlaced = 0x0044;
inline constexpr std::uint16_t kFirstFreeCode = 0x0046;
inline constexpr std::uint16_t kInitialLimit = 0x004A;
inline constexpr std::uint16_t kNextCode = 0x004C;
inline constexpr std::uint16_t kPreviousCode = 0x004E;
inline constexpr std::uint16_t kFirstChar = 0x0050;
inline constexpr std::uint16_t kInitialMask = 0x0052;
inline constexpr std::uint16_t kInitialWidth = 0x0054;
inline constexpr std::uint16_t kLineBuffer = 0x0056;
inline constexpr std::uint16_t kSuffixTable = 0x0656;
inline constexpr std::uint16_t kPrefixTable = 0x2656;
inline constexpr std::uint16_t kStringStack = 0x4656;
inline constexpr std::uint16_t kStringStackTop = 0x5655;   // last byte; the stack grows downward
inline constexpr std::uint16_t kColourTable = 0x56D6;
inline constexpr std::uint16_t kPartialByte = 0x59E5;
inline constexpr std::uint16_t kFileBuffer = 0x59E6;
inline constexpr std::uint16_t kPlaneStaging = 0x79E6;
inline constexpr std::uint16_t kPlaneStagingRun = 80;      // bytes per bit plane in the staging area
}  // namespace wa

// The bytes each call clears, 0x0000 .. 0x7B25.
inline constexpr std::size_t kWorkAreaUsedBytes = 31526;

#define QELTO_WA_CHECK(field, offset) \
  static_assert(offsetof(work_area_layout, field) == (offset), #field " is at the wrong offset")
QELTO_WA_CHECK(read_position, wa::kReadPosition);
QELTO_WA_CHECK(buffered_count, wa::kBufferedCount);
QELTO_WA_CHECK(file_handle, wa::kFileHandle);
QELTO_WA_CHECK(end_of_file, wa::kEndOfFile);
QELTO_WA_CHECK(colour_count, wa::kColourCount);
QELTO_WA_CHECK(line_start, wa::kLineStart);
QELTO_WA_CHECK(image_top, wa::kImageTop);
QELTO_WA_CHECK(line_end, wa::kLineEnd);
QELTO_WA_CHECK(image_bottom, wa::kImageBottom);
QELTO_WA_CHECK(line_position, wa::kLinePosition);
QELTO_WA_CHECK(current_row, wa::kCurrentRow);
QELTO_WA_CHECK(shift_x, wa::kShiftX);
QELTO_WA_CHECK(shift_y, wa::kShiftY);
QELTO_WA_CHECK(clip_left, wa::kClipLeft);
QELTO_WA_CHECK(clip_top, wa::kClipTop);
QELTO_WA_CHECK(clip_right, wa::kClipRight);
QELTO_WA_CHECK(clip_bottom, wa::kClipBottom);
QELTO_WA_CHECK(colour_limit, wa::kColourLimit);
QELTO_WA_CHECK(row_writer, wa::kRowWriter);
QELTO_WA_CHECK(page_offset, wa::kPageOffset);
QELTO_WA_CHECK(row_bytes, wa::kRowBytes);
QELTO_WA_CHECK(display_max_x, wa::kDisplayMaxX);
QELTO_WA_CHECK(display_max_y, wa::kDisplayMaxY);
QELTO_WA_CHECK(pending_count, wa::kPendingCount);
QELTO_WA_CHECK(palette_method, wa::kPaletteMethod);
QELTO_WA_CHECK(keep_palette, wa::kKeepPalette);
QELTO_WA_CHECK(interlace_pass, wa::kInterlacePass);
QELTO_WA_CHECK(row_step, wa::kRowStep);
QELTO_WA_CHECK(no_global_table, wa::kNoGlobalTable);
QELTO_WA_CHECK(interlaced, wa::kInterlaced);
QELTO_WA_CHECK(first_free_code, wa::kFirstFreeCode);
QELTO_WA_CHECK(initial_limit, wa::kInitialLimit);
QELTO_WA_CHECK(next_code, wa::kNextCode);
QELTO_WA_CHECK(previous_code, wa::kPreviousCode);
QELTO_WA_CHECK(first_char, wa::kFirstChar);
QELTO_WA_CHECK(initial_mask, wa::kInitialMask);
QELTO_WA_CHECK(initial_width, wa::kInitialWidth);
QELTO_WA_CHECK(line_buffer, wa::kLineBuffer);
QELTO_WA_CHECK(suffix_table, wa::kSuffixTable);
QELTO_WA_CHECK(prefix_table, wa::kPrefixTable);
QELTO_WA_CHECK(string_stack, wa::kStringStack);
QELTO_WA_CHECK(colour_table, wa::kColourTable);
QELTO_WA_CHECK(partial_byte, wa::kPartialByte);
QELTO_WA_CHECK(file_buffer, wa::kFileBuffer);
QELTO_WA_CHECK(plane_staging, wa::kPlaneStaging);
#undef QELTO_WA_CHECK
static_assert(wa::kStringStackTop == wa::kStringStack + kStringStackBytes - 1);
static_assert(sizeof(work_area_layout) == kWorkAreaUsedBytes);
static_assert(kWorkAreaUsedBytes <= std::size_t{1972} * 16, "the work area is 1,972 paragraphs");

// Little-endian 16-bit access at a byte offset of the work area.
inline std::uint16_t load_u16(const std::uint8_t* work, std::uint16_t offset) {
  return static_cast<std::uint16_t>(work[offset] | (work[offset + 1] << 8));
}
inline std::int16_t load_i16(const std::uint8_t* work, std::uint16_t offset) {
  return static_cast<std::int16_t>(load_u16(work, offset));
}
inline void store_u16(std::uint8_t* work, std::uint16_t offset, std::uint16_t value) {
  work[offset] = static_cast<std::uint8_t>(value & 0xFF);
  work[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void store_i16(std::uint8_t* work, std::uint16_t offset, std::int16_t value) {
  store_u16(work, offset, static_cast<std::uint16_t>(value));
}
// A one-byte field: the low byte of its slot (the high byte stays zero).
inline std::uint8_t load_u8(const std::uint8_t* work, std::uint16_t offset) { return work[offset]; }
inline void store_u8(std::uint8_t* work, std::uint16_t offset, std::uint8_t value) {
  work[offset] = value;
}

}  // namespace qelto::gif
