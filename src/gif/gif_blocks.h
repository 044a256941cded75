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

// Packed fields: kFlagColourTable, a global (screen) or local (image) table
// follows; kFlagInterlaced, the image's rows come in four passes; bits 4..6
// of the screen's field, the bits per primary colour - 1; kTableSizeBits, n
// of a table of 2 << n entries.
inline constexpr std::uint8_t kFlagColourTable = 0x80;
inline constexpr std::uint8_t kFlagInterlaced = 0x40;
inline constexpr unsigned kColourResolutionShift = 4;
inline constexpr std::uint8_t kTableSizeBits = 0x07;

// The entries of the colour table a packed field announces: 2..256.
inline constexpr unsigned colour_table_entries(std::uint8_t packed) {
  return 2u << (packed & kTableSizeBits);
}

}  // namespace qelto::gif
