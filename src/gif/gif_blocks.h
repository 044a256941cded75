// The GIF format's fixed bytes (GIF89a standard): the introducers of the
// blocks that follow the logical screen descriptor, and the bits of the
// packed fields of the logical screen descriptor (section 18) and the image
// descriptor (section 20). The decoder's stream reader, the facts reader and
// the writer all use these.
#pragma once

#include <cstdint>

namespace qelto::gif {

inline constexpr std::uint8_t kExtensionIntroducer = 0x21;  // '!', sections 23 to 26
inline constexpr std::uint8_t kImageSeparator = 0x2C;       // ',', section 20
inline constexpr std::uint8_t kTrailer = 0x3B;              // ';', section 27

// Packed fields.
inline constexpr std::uint8_t kFlagColourTable = 0x80;  // a global (screen) or local (image) table follows
inline constexpr std::uint8_t kFlagInterlaced = 0x40;   // image descriptor: rows in four passes
inline constexpr unsigned kColourResolutionShift = 4;   // screen descriptor: bits 4..6, bits per primary - 1
inline constexpr std::uint8_t kTableSizeBits = 0x07;    // the table holds 2 << n entries, n = packed & 7

// The entries of the colour table a packed field announces: 2..256.
inline constexpr unsigned colour_table_entries(std::uint8_t packed) {
  return 2u << (packed & kTableSizeBits);
}

}  // namespace qelto::gif
