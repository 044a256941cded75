#include "platform/vga_planes.h"

#include <cstring>

namespace qelto::platform {

namespace {

// Write mode 0 without set/reset, rotation or logical function: per enabled
// plane, the bit mask picks between the CPU byte and the latch.
inline void write_byte(vga_planes& vga, std::uint16_t offset, std::uint8_t value) {
  const std::uint8_t take = vga.bit_mask;
  for (int p = 0; p < kPlaneCount; ++p) {
    if ((vga.map_mask >> p) & 1) {
      const auto kept = static_cast<std::uint8_t>(vga.latch[p] & ~take);
      vga.plane[p][offset] = static_cast<std::uint8_t>((value & take) | kept);
    }
  }
}

}  // namespace

void port_write(vga_planes& vga, std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kSequencerIndexPort:
      vga.sequencer_index = value;
      break;
    case kSequencerDataPort:
      if (vga.sequencer_index == kMapMaskIndex) vga.map_mask = value & 0x0F;
      break;
    case kGraphicsIndexPort:
      vga.graphics_index = value;
      break;
    case kGraphicsDataPort:
      if (vga.graphics_index == kBitMaskIndex) vga.bit_mask = value;
      break;
    default:
      break;
  }
}

std::uint8_t memory_read(vga_planes& vga, std::uint16_t offset) {
  for (int p = 0; p < kPlaneCount; ++p) vga.latch[p] = vga.plane[p][offset];
  return vga.latch[0];
}

void memory_write(vga_planes& vga, std::uint16_t offset, std::uint8_t value) {
  write_byte(vga, offset, value);
}

void memory_copy(vga_planes& vga, std::uint16_t offset, const std::uint8_t* source,
                 std::size_t count) {
  // The common case of the writers: one plane, all bits from the CPU, no wrap.
  // It is a plain copy; everything else goes byte by byte.
  if (vga.bit_mask == 0xFF && offset + count <= kPlaneBytes &&
      (vga.map_mask == 1 || vga.map_mask == 2 || vga.map_mask == 4 || vga.map_mask == 8)) {
    const int p = vga.map_mask == 1 ? 0 : vga.map_mask == 2 ? 1 : vga.map_mask == 4 ? 2 : 3;
    std::uint8_t* to = vga.plane[p].data() + offset;
    std::memcpy(to, source, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    write_byte(vga, static_cast<std::uint16_t>(offset + i), source[i]);
  }
}

}  // namespace qelto::platform
