// The VGA's planar display memory, as much of it as the planar row writers
// program: four planes of 64 KiB, the sequencer's map mask register, the
// graphics controller's bit mask register, and the four latches.
//
// Registers are reached as on the hardware, through index/data port pairs:
//   3C4h  sequencer index          3C5h  sequencer data (index 2: map mask)
//   3CEh  graphics controller index 3CFh graphics controller data (index 8: bit mask)
// A data write to any other index, and a write to any other port, is accepted
// and has no effect: nothing else of the VGA is modelled.
//
// Memory accesses behave as in write mode 0 with set/reset, data rotation and
// the logical function all off (the state the video BIOS leaves after a mode
// set) and read mode 0 with read map 0:
//   - a read at an offset loads the four latches with that byte of every plane
//     and returns the byte of plane 0;
//   - a written byte goes to every plane whose map mask bit is set; within such
//     a plane, the bits the bit mask selects come from the written byte and the
//     other bits from that plane's latch.
// Offsets are 16-bit: the planes are exactly 64 KiB, so every access is inside.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelto::platform {

inline constexpr int kPlaneCount = 4;
inline constexpr std::size_t kPlaneBytes = 65536;

inline constexpr std::uint16_t kSequencerIndexPort = 0x3C4;
inline constexpr std::uint16_t kSequencerDataPort = 0x3C5;
inline constexpr std::uint16_t kGraphicsIndexPort = 0x3CE;
inline constexpr std::uint16_t kGraphicsDataPort = 0x3CF;
inline constexpr std::uint8_t kMapMaskIndex = 2;  // sequencer register
inline constexpr std::uint8_t kBitMaskIndex = 8;  // graphics controller register

struct vga_planes {
  std::array<std::array<std::uint8_t, kPlaneBytes>, kPlaneCount> plane{};
  std::array<std::uint8_t, kPlaneCount> latch{};
  std::uint8_t sequencer_index = 0;  // last value written to 3C4h
  std::uint8_t graphics_index = 0;   // last value written to 3CEh
  std::uint8_t map_mask = 0x0F;      // low four bits: planes a write reaches
  std::uint8_t bit_mask = 0xFF;      // bits of a byte a write takes from the CPU
};

// An OUT of one byte to `port`.
void port_write(vga_planes& vga, std::uint16_t port, std::uint8_t value);

// A read of display memory: loads the latches, returns plane 0's byte.
std::uint8_t memory_read(vga_planes& vga, std::uint16_t offset);

// A write of one byte to display memory.
void memory_write(vga_planes& vga, std::uint16_t offset, std::uint8_t value);

// A block move of `count` bytes from `source` to display memory from `offset`
// onward, the offset wrapping past FFFFh to 0; the same as `count` writes.
void memory_copy(vga_planes& vga, std::uint16_t offset, const std::uint8_t* source,
                 std::size_t count);

}  // namespace qelto::platform
