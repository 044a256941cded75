// Packing a row into plane rows and back, against the record's definition:
// byte 160 r + 40 j + c, bit 7 - k = bit j of pixel (8c + k, r).
#include "encoder/record_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace qelto::encoder {
namespace {

TEST(RecordLayout, OffsetsFollowPictureRowPlaneColumn) {
  EXPECT_EQ(record_offset(0, 0, 0, 0), 0u);
  EXPECT_EQ(record_offset(0, 0, 0, 39), 39u);
  EXPECT_EQ(record_offset(0, 0, 1, 0), 40u);
  EXPECT_EQ(record_offset(0, 1, 0, 0), 160u);
  EXPECT_EQ(record_offset(1, 0, 0, 0), 32000u);
  EXPECT_EQ(record_offset(2, 199, 3, 39), 95999u) << "the last byte of a three-picture file";
}

// Each single set bit of each pixel lands on its own byte and bit.
TEST(RecordLayout, EachPixelBitHasItsPlaceInTheRow) {
  for (int x = 0; x < kRecordWidth; x += 13) {
    for (int j = 0; j < kPlanes; ++j) {
      std::array<std::uint8_t, kRecordWidth> pixels{};
      pixels[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(1u << j);
      std::array<std::uint8_t, kRowBytes> row{};
      pack_row(pixels, row);
      std::array<std::uint8_t, kRowBytes> want{};
      want[record_offset(0, 0, j, x / 8)] = static_cast<std::uint8_t>(0x80u >> (x % 8));
      EXPECT_EQ(row, want) << "pixel " << x << ", plane " << j;
    }
  }
}

TEST(RecordLayout, UnpackingGivesBackTheLowFourBits) {
  std::mt19937 random(7);
  std::array<std::uint8_t, kRecordWidth> pixels;
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
  std::array<std::uint8_t, kRowBytes> row{};
  pack_row(pixels, row);
  std::array<std::uint8_t, kRecordWidth> back{};
  unpack_row(row, back);
  for (int x = 0; x < kRecordWidth; ++x)
    ASSERT_EQ(back[static_cast<std::size_t>(x)], pixels[static_cast<std::size_t>(x)] & 15) << "pixel " << x;
}

}  // namespace
}  // namespace qelto::encoder
