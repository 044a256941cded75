// The decoder's module state: the one place where the decoder keeps anything
// outside the caller's work area. It lives as long as the program and makes
// decode_gif non-reentrant.
//
//  - last_error, the result of query_last_error, which only decode_gif sets;
//  - the LZW decompressor's string tables, which do not fit the work-area
//    layout: for every code its string's length and last (up to eight)
//    bytes, so that a string can be written forward in 8-byte chunks instead
//    of pixel by pixel. The work area's suffix and prefix tables are kept as
//    well, with their documented contents; these tables only shadow them.
#pragma once

#include <array>
#include <cstdint>

#include "gif/work_area.h"

namespace qelto::gif {

// Per-code data for forward string writes. The string of a code is the
// string of its chunk prefix (a code whose string is a multiple of 8 long)
// followed by the first (length - 1) % 8 + 1 bytes of its chunk. A chunk
// holds string byte k in its bits 8k .. 8k + 7; its bytes beyond the string
// are zero. Length and chunk prefix share one word, the code's link, so that
// making an entry is two stores and looking one up two loads.
struct string_tables {
  std::array<std::uint64_t, kCodeTableEntries> chunk;  // last bytes of the string
  // bits 0..15: length - 1, 0..4090 (0xFFFF for the clear and end codes, a
  // length no string has); bits 16..31: chunk prefix, a code 0..4095
  std::array<std::uint32_t, kCodeTableEntries> link;
};

inline constexpr unsigned link_length_minus_1(std::uint32_t link) { return link & 0xFFFFu; }
inline constexpr unsigned link_prefix(std::uint32_t link) { return link >> 16; }
inline constexpr std::uint32_t make_link(unsigned length_minus_1, unsigned prefix) {
  return static_cast<std::uint32_t>(length_minus_1 | (prefix << 16));
}

struct decoder_state {
  std::int16_t last_error = 0;  // value of query_last_error()
  string_tables strings;
};

// The module's one state object.
decoder_state& module_state();

}  // namespace qelto::gif
