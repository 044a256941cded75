#include "pictures/exif_orientation.h"

namespace qelto::pictures {

int exif_orientation(std::span<const std::uint8_t> tiff) {
  // +0 "II" or "MM" (byte order), +2 u16 42, +4 u32 offset of the first IFD
  if (tiff.size() < 8) return 1;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  auto u16 = [&](std::size_t at) -> unsigned {
    return little ? unsigned(tiff[at]) | unsigned(tiff[at + 1]) << 8 : unsigned(tiff[at]) << 8 | unsigned(tiff[at + 1]);
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16
                  : std::uint32_t(u16(at)) << 16 | std::uint32_t(u16(at + 2));
  };
  if (u16(2) != 42) return 1;
  const std::uint64_t ifd = u32(4);
  // IFD: +0 u16 entry count, then 12 bytes an entry:
  //   +0 u16 tag, +2 u16 type, +4 u32 count, +8 the value (a SHORT in its first two bytes)
  if (ifd > tiff.size() || tiff.size() - ifd < 2) return 1;
  const unsigned entries = u16(std::size_t(ifd));
  for (unsigned i = 0; i < entries; ++i) {
    const std::uint64_t at = ifd + 2 + 12ull * i;
    if (at + 12 > tiff.size()) return 1;
    if (u16(std::size_t(at)) != 0x0112) continue;
    if (u16(std::size_t(at + 2)) != 3 || u32(std::size_t(at + 4)) != 1) return 1;  // one SHORT
    const unsigned value = u16(std::size_t(at + 8));
    return value >= 1 && value <= 8 ? int(value) : 1;
  }
  return 1;
}

}  // namespace qelto::pictures
