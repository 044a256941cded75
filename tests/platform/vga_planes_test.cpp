#include "platform/vga_planes.h"

#include <gtest/gtest.h>

#include <memory>

namespace qelto::platform {
namespace {

// The model is 256 KiB; keep it off the stack.
std::unique_ptr<vga_planes> fresh_vga() { return std::make_unique<vga_planes>(); }

void set_map_mask(vga_planes& vga, std::uint8_t value) {
  port_write(vga, kSequencerIndexPort, kMapMaskIndex);
  port_write(vga, kSequencerDataPort, value);
}
void set_bit_mask(vga_planes& vga, std::uint8_t value) {
  port_write(vga, kGraphicsIndexPort, kBitMaskIndex);
  port_write(vga, kGraphicsDataPort, value);
}

TEST(VgaPlanes, StartsInTheModeSetState) {
  auto vga = fresh_vga();
  EXPECT_EQ(vga->map_mask, 0x0F);
  EXPECT_EQ(vga->bit_mask, 0xFF);
}

TEST(VgaPlanes, DataPortsReachOnlyTheIndexedRegister) {
  auto vga = fresh_vga();
  set_map_mask(*vga, 0x05);
  set_bit_mask(*vga, 0x3C);
  EXPECT_EQ(vga->map_mask, 0x05);
  EXPECT_EQ(vga->bit_mask, 0x3C);

  // Another index on either pair is not modelled: the registers keep their values.
  port_write(*vga, kSequencerIndexPort, 4);
  port_write(*vga, kSequencerDataPort, 0x0A);
  port_write(*vga, kGraphicsIndexPort, 5);
  port_write(*vga, kGraphicsDataPort, 0x11);
  EXPECT_EQ(vga->map_mask, 0x05);
  EXPECT_EQ(vga->bit_mask, 0x3C);

  // The index stays selected: a second data write needs no new index.
  port_write(*vga, kSequencerIndexPort, kMapMaskIndex);
  port_write(*vga, kSequencerDataPort, 0x02);
  port_write(*vga, kSequencerDataPort, 0x08);
  EXPECT_EQ(vga->map_mask, 0x08);

  // The map mask has four bits; other ports are ignored.
  port_write(*vga, kSequencerDataPort, 0xF3);
  EXPECT_EQ(vga->map_mask, 0x03);
  port_write(*vga, 0x3C8, 0x77);
  EXPECT_EQ(vga->map_mask, 0x03);
  EXPECT_EQ(vga->bit_mask, 0x3C);
}

TEST(VgaPlanes, WriteReachesEveryEnabledPlaneOnly) {
  auto vga = fresh_vga();
  set_map_mask(*vga, 0x0A);  // planes 1 and 3
  memory_write(*vga, 0x1234, 0x5A);
  EXPECT_EQ(vga->plane[0][0x1234], 0x00);
  EXPECT_EQ(vga->plane[1][0x1234], 0x5A);
  EXPECT_EQ(vga->plane[2][0x1234], 0x00);
  EXPECT_EQ(vga->plane[3][0x1234], 0x5A);
}

TEST(VgaPlanes, BitsOutsideTheBitMaskComeFromTheLatches) {
  auto vga = fresh_vga();
  const std::uint8_t before[kPlaneCount] = {0x0F, 0xF0, 0x33, 0xCC};
  for (int p = 0; p < kPlaneCount; ++p) vga->plane[p][7] = before[p];

  EXPECT_EQ(memory_read(*vga, 7), 0x0F);  // read map 0
  for (int p = 0; p < kPlaneCount; ++p) EXPECT_EQ(vga->latch[p], before[p]) << "plane " << p;

  set_bit_mask(*vga, 0x18);
  memory_write(*vga, 7, 0xFF);  // all four planes
  for (int p = 0; p < kPlaneCount; ++p) {
    EXPECT_EQ(vga->plane[p][7], (before[p] & 0xE7) | 0x18) << "plane " << p;
  }

  // The latches hold what was read, not what is there now: a write elsewhere
  // takes the unmasked bits from byte 7 as it was.
  memory_write(*vga, 8, 0x00);
  for (int p = 0; p < kPlaneCount; ++p) {
    EXPECT_EQ(vga->plane[p][8], before[p] & 0xE7) << "plane " << p;
  }
}

TEST(VgaPlanes, BlockMoveWrapsAtTheEndOfThePlane) {
  auto vga = fresh_vga();
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  set_map_mask(*vga, 0x04);
  memory_copy(*vga, 0xFFFE, bytes, 4);
  EXPECT_EQ(vga->plane[2][0xFFFE], 1);
  EXPECT_EQ(vga->plane[2][0xFFFF], 2);
  EXPECT_EQ(vga->plane[2][0x0000], 3);
  EXPECT_EQ(vga->plane[2][0x0001], 4);
  EXPECT_EQ(vga->plane[1][0x0000], 0);

  // Several planes and a partial bit mask take the same path as single writes.
  set_map_mask(*vga, 0x03);
  set_bit_mask(*vga, 0xF0);
  memory_read(*vga, 0x0010);  // latches all zero
  memory_copy(*vga, 0x0100, bytes + 2, 2);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(vga->plane[p][0x0100], 0x00) << "plane " << p;  // 3 & F0h
    EXPECT_EQ(vga->plane[p][0x0101], 0x00) << "plane " << p;  // 4 & F0h
  }
  const std::uint8_t high[2] = {0xA5, 0x5A};
  memory_copy(*vga, 0x0100, high, 2);
  EXPECT_EQ(vga->plane[0][0x0100], 0xA0);
  EXPECT_EQ(vga->plane[1][0x0101], 0x50);
  EXPECT_EQ(vga->plane[2][0x0100], 0x00);
}

}  // namespace
}  // namespace qelto::platform
