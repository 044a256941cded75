// The decoder's module state: the one place where the decoder keeps anything
// outside the caller's work area. It lives as long as the program and makes
// decode_gif non-reentrant.
//
//  - last_error and device_error, the results of the call interface;
//  - the LZW decompressor's fixed places (code width, mask, limits, the bits
//    left over, the current code, the clear code, the sub-block counter),
//    set up afresh at the start of every image;
//  - speed tables that do not fit the work-area layout: for every code its
//    string length and the last (up to eight) bytes of its string, so that a
//    string can be written forward in 8-byte chunks instead of pixel by pixel.
//    The work area's suffix and prefix tables are kept as well, with their
//    documented contents; these tables only shadow them.
#pragma once

#include <array>
#include <cstdint>

#include "gif/work_area.h"

namespace qelto::gif {

// Per-code data for forward string writes. The string of a code is the
// string of its chunk prefix (a code whose string is a multiple of 8 long)
// followed by the first (length - 1) % 8 + 1 bytes of its chunk. A chunk
// holds string byte k in its bits 8k .. 8k + 7; its bytes beyond the string
// are zero. Length and chunk prefix share one word, so that making an entry
// is two stores and looking one up two loads.
struct string_tables {
  std::array<std::uint64_t, kCodeTableEntries> chunk;  // last bytes of the string
  // bits 0..15: length - 1, 0..4090 (0xFFFF for the clear and end codes, a
  // length no string has); bits 16..31: chunk prefix, a code 0..4095
  std::array<std::uint32_t, kCodeTableEntries> shape;
};

inline constexpr unsigned shape_length_minus_1(std::uint32_t shape) { return shape & 0xFFFFu; }
inline constexpr unsigned shape_prefix(std::uint32_t shape) { return shape >> 16; }
inline constexpr std::uint32_t make_shape(unsigned length_minus_1, unsigned prefix) {
  return static_cast<std::uint32_t>(length_minus_1 | (prefix << 16));
}

struct lzw_fixed_places {
  std::uint16_t code_width = 0;       // bits in the next code, initial width .. 12
  std::uint16_t code_mask = 0;        // 2^code_width - 1
  std::uint16_t growth_limit = 0;     // 2^code_width, doubled
  std::uint16_t pending_bits = 0;     // bits taken from the file but not yet used, 0..63
  std::uint16_t current_code = 0;     // the code just read, doubled
  std::uint16_t clear_code = 0;       // the clear code, doubled
  std::uint16_t block_remaining = 0;  // bytes of the current sub-block not yet taken, 0..255
};

struct decoder_state {
  std::int16_t last_error = 0;     // value of query_last_error()
  std::uint16_t device_error = 0;  // device error of the last file call, 0 = none
  lzw_fixed_places lzw;
  string_tables strings;
};

// The module's one state object.
decoder_state& module_state();

}  // namespace qelto::gif
