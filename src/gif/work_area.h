// The decoder's work area: the caller's block of 1,972 paragraphs, laid out
// afresh and cleared (its first 31,526 bytes) at every decode_gif call.
//
// The layout is the decoder's interface with its row writers and with anyone
// who inspects the block after a call, so it is fixed byte by byte: every
// multi-byte value is little-endian, a one-byte field sits in a two-byte slot
// whose other byte stays zero, and offsets not listed are spare. The struct
// below is that layout: every field a byte array or an le16 (two bytes, low
// byte first, no alignment), so that it can lie over any block and its byte
// order never depends on the host. decode_gif lays it over the caller's block
// (lay_work_area); the stages reach the fields by name.
//
// LZW codes are held doubled (as byte offsets into tables of 16-bit entries):
// first_free_code, initial_limit, next_code and previous_code are code * 2;
// a prefix table entry is the work-area offset of its prefix's suffix entry.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace qelto::gif {

inline constexpr unsigned kMaxCodeBits = 12;
inline constexpr std::size_t kCodeTableEntries = std::size_t{1} << kMaxCodeBits;  // 4,096
inline constexpr std::size_t kLineBufferBytes = 1536;     // x = 0 .. 1,535 of the logical screen
inline constexpr std::size_t kStringStackBytes = 4096;
inline constexpr std::size_t kColourTableBytes = 768;     // 256 RGB triples
inline constexpr std::size_t kFileBufferBytes = 8192;
inline constexpr std::size_t kPlaneStagingRun = 80;       // bytes of one bit plane
inline constexpr std::size_t kPlaneStagingBytes = 4 * kPlaneStagingRun;

// A little-endian 16-bit field at any address.
struct le16 {
  std::uint8_t bytes[2];

  std::uint16_t get() const {
    std::uint16_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap16(value);
    return value;
  }
  std::int16_t get_signed() const { return static_cast<std::int16_t>(get()); }
  void set(std::uint16_t value) {
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap16(value);
    std::memcpy(bytes, &value, sizeof value);
  }
  void set(std::int16_t value) { set(static_cast<std::uint16_t>(value)); }
  // Only the two types above: a wider value must be cut on purpose.
  template <class T>
  void set(T) = delete;
};
static_assert(sizeof(le16) == 2 && alignof(le16) == 1);

struct work_area {
  le16 read_position;      // 0x0000 work-area offset of the next unread file-buffer byte
  le16 buffered_count;     // 0x0002 file-buffer bytes not yet taken, 0..8,192
  le16 file_handle;        // 0x0004 handle of the open GIF file
  le16 end_of_file;        // 0x0006 0xFF once a read delivered no bytes, else 0
  std::uint8_t spare_08[4];
  le16 colour_count;       // 0x000C global colour table entries, 2..256
  le16 line_start;         // 0x000E kLineBufferOffset + image left
  le16 image_top;          // 0x0010 top row of the image on the logical screen
  std::uint8_t spare_12[4];
  le16 line_end;           // 0x0016 line_start + image width
  le16 image_bottom;       // 0x0018 image top + image height
  le16 line_position;      // 0x001A where the next decoded pixel goes
  le16 current_row;        // 0x001C logical row the line buffer is filling
  le16 shift_x;            // 0x001E
  le16 shift_y;            // 0x0020
  le16 clip_left;          // 0x0022 normalised clip window, inclusive
  le16 clip_top;           // 0x0024
  le16 clip_right;         // 0x0026
  le16 clip_bottom;        // 0x0028
  le16 colour_limit;       // 0x002A 16 for planar-16, else 256
  le16 row_writer;         // 0x002C the display layout, 0..2
  le16 page_offset;        // 0x002E
  le16 row_bytes;          // 0x0030
  le16 display_max_x;      // 0x0032
  le16 display_max_y;      // 0x0034
  le16 pending_count;      // 0x0036 pixels the planar-16 writer has still to write
  le16 palette_method;     // 0x0038 0 EGA palette registers, 1 colour DAC
  le16 keep_palette;       // 0x003A low byte of the parameter
  le16 interlace_pass;     // 0x003C 0..4
  le16 row_step;           // 0x003E 8, 4 or 2
  std::uint8_t spare_40[2];
  le16 no_global_table;    // 0x0042 0xFF without a global colour table
  le16 interlaced;         // 0x0044 0xFF when the image is interlaced
  le16 first_free_code;    // 0x0046 end-of-information code + 1, times 2
  std::uint8_t spare_48[2];
  le16 initial_limit;      // 0x004A 2^initial width, times 2
  le16 next_code;          // 0x004C next free table code, times 2
  le16 previous_code;      // 0x004E previous code, times 2
  le16 first_char;         // 0x0050 first pixel of the latest string
  le16 initial_mask;       // 0x0052 2^initial width - 1
  le16 initial_width;      // 0x0054 initial code width in bits, 1..12
  std::uint8_t line_buffer[kLineBufferBytes];   // 0x0056
  le16 suffix_table[kCodeTableEntries];         // 0x0656 last pixel of each code's string
  le16 prefix_table[kCodeTableEntries];         // 0x2656 offset of the prefix's suffix entry
  std::uint8_t string_stack[kStringStackBytes]; // 0x4656 filled downward from its last byte
  std::uint8_t spare_5656[128];
  std::uint8_t colour_table[kColourTableBytes]; // 0x56D6 global colour table
  std::uint8_t spare_59d6[15];
  std::uint8_t partial_byte;                    // 0x59E5 partly used image-data byte after a top-up
  std::uint8_t file_buffer[kFileBufferBytes];   // 0x59E6
  std::uint8_t plane_staging[kPlaneStagingBytes];  // 0x79E6 four runs of 80 bytes
};

// Offsets that fields hold as values: line_start and line_end point into the
// line buffer, prefix entries at suffix entries, read_position into the file
// buffer.
inline constexpr std::uint16_t kLineBufferOffset = 0x0056;
inline constexpr std::uint16_t kSuffixTableOffset = 0x0656;
inline constexpr std::uint16_t kPrefixTableOffset = 0x2656;
inline constexpr std::uint16_t kFileBufferOffset = 0x59E6;

// A prefix table entry: the work-area offset of the suffix entry of the
// prefix code (for a code, or for a vector of codes, eight at a time), and
// the code an entry names.
template <class Code>
constexpr Code prefix_entry_of(Code code) {
  return code * 2 + kSuffixTableOffset;
}
inline constexpr unsigned code_of_prefix_entry(unsigned entry) {
  return (entry - kSuffixTableOffset) / 2u;
}

// The bytes each call clears, 0x0000 .. 0x7B25.
inline constexpr std::size_t kWorkAreaUsedBytes = 31526;

static_assert(offsetof(work_area, read_position) == 0x0000);
static_assert(offsetof(work_area, buffered_count) == 0x0002);
static_assert(offsetof(work_area, file_handle) == 0x0004);
static_assert(offsetof(work_area, end_of_file) == 0x0006);
static_assert(offsetof(work_area, colour_count) == 0x000C);
static_assert(offsetof(work_area, line_start) == 0x000E);
static_assert(offsetof(work_area, image_top) == 0x0010);
static_assert(offsetof(work_area, line_end) == 0x0016);
static_assert(offsetof(work_area, image_bottom) == 0x0018);
static_assert(offsetof(work_area, line_position) == 0x001A);
static_assert(offsetof(work_area, current_row) == 0x001C);
static_assert(offsetof(work_area, shift_x) == 0x001E);
static_assert(offsetof(work_area, shift_y) == 0x0020);
static_assert(offsetof(work_area, clip_left) == 0x0022);
static_assert(offsetof(work_area, clip_top) == 0x0024);
static_assert(offsetof(work_area, clip_right) == 0x0026);
static_assert(offsetof(work_area, clip_bottom) == 0x0028);
static_assert(offsetof(work_area, colour_limit) == 0x002A);
static_assert(offsetof(work_area, row_writer) == 0x002C);
static_assert(offsetof(work_area, page_offset) == 0x002E);
static_assert(offsetof(work_area, row_bytes) == 0x0030);
static_assert(offsetof(work_area, display_max_x) == 0x0032);
static_assert(offsetof(work_area, display_max_y) == 0x0034);
static_assert(offsetof(work_area, pending_count) == 0x0036);
static_assert(offsetof(work_area, palette_method) == 0x0038);
static_assert(offsetof(work_area, keep_palette) == 0x003A);
static_assert(offsetof(work_area, interlace_pass) == 0x003C);
static_assert(offsetof(work_area, row_step) == 0x003E);
static_assert(offsetof(work_area, no_global_table) == 0x0042);
static_assert(offsetof(work_area, interlaced) == 0x0044);
static_assert(offsetof(work_area, first_free_code) == 0x0046);
static_assert(offsetof(work_area, initial_limit) == 0x004A);
static_assert(offsetof(work_area, next_code) == 0x004C);
static_assert(offsetof(work_area, previous_code) == 0x004E);
static_assert(offsetof(work_area, first_char) == 0x0050);
static_assert(offsetof(work_area, initial_mask) == 0x0052);
static_assert(offsetof(work_area, initial_width) == 0x0054);
static_assert(offsetof(work_area, line_buffer) == kLineBufferOffset);
static_assert(offsetof(work_area, suffix_table) == kSuffixTableOffset);
static_assert(offsetof(work_area, prefix_table) == kPrefixTableOffset);
static_assert(offsetof(work_area, string_stack) == 0x4656);
static_assert(offsetof(work_area, colour_table) == 0x56D6);
static_assert(offsetof(work_area, partial_byte) == 0x59E5);
static_assert(offsetof(work_area, file_buffer) == kFileBufferOffset);
static_assert(offsetof(work_area, plane_staging) == 0x79E6);
static_assert(sizeof(work_area) == kWorkAreaUsedBytes && alignof(work_area) == 1);
static_assert(kWorkAreaUsedBytes <= std::size_t{1972} * 16, "the work area is 1,972 paragraphs");

// Lays the work area over the caller's block (at least kWorkAreaUsedBytes)
// and clears it.
inline work_area& lay_work_area(void* block) { return *new (block) work_area{}; }

// The work area that decode_gif laid over `block`, for looking at after a call.
inline work_area& work_area_in(void* block) {
  return *std::launder(static_cast<work_area*>(block));
}

// The work area as bytes, for the fields that hold work-area offsets.
inline std::uint8_t* work_bytes(work_area& work) { return reinterpret_cast<std::uint8_t*>(&work); }
inline const std::uint8_t* work_bytes(const work_area& work) {
  return reinterpret_cast<const std::uint8_t*>(&work);
}

}  // namespace qelto::gif
