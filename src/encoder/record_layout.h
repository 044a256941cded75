// The picture record of the data file, both ways: where each byte lies, and
// one surface row packed into its plane rows and back.
//
// A record is 200 rows top to bottom, each 4 plane rows of 40 bytes (plane j
// holds bit j of every colour index), byte c of a plane row covering pixels
// 8c..8c+7, leftmost in bit 7. Byte 32000 p + 160 r + 40 j + c of the file has
// bit 7 - k equal to bit j of pixel (8c + k, r) of picture p. Bits 4 to 7 of
// the colour indices are not stored; unpacking gives indices 0..15.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "encoder/plane_bytes.h"

namespace qelto::encoder {

inline constexpr int kRecordWidth = 320;   // pixels a row
inline constexpr int kRecordHeight = 200;  // rows a picture
inline constexpr int kPlaneRowBytes = kRecordWidth / kGroupPixels;                // 40
inline constexpr int kRowBytes = kPlanes * kPlaneRowBytes;                        // 160
inline constexpr int kPictureRecordBytes = kRecordHeight * kRowBytes;             // 32,000
static_assert(kPlaneRowBytes == 40 && kRowBytes == 160 && kPictureRecordBytes == 32000);

// The file offset of plane byte `column` (0..39) of plane `plane` (0..3) of
// row `row` (0..199) of picture `picture` (0..).
constexpr std::size_t record_offset(int picture, int row, int plane, int column) {
  return std::size_t(picture) * kPictureRecordBytes + std::size_t(row) * kRowBytes +
         std::size_t(plane) * kPlaneRowBytes + std::size_t(column);
}

// One row of colour indices into its four plane rows (plane j at 40 j).
inline void pack_row(std::span<const std::uint8_t, kRecordWidth> pixels,
                     std::span<std::uint8_t, kRowBytes> row) {
  for (int c = 0; c < kPlaneRowBytes; ++c) {
    const std::uint32_t planes = group_planes(pixels.data() + c * kGroupPixels);
    for (int j = 0; j < kPlanes; ++j)
      row[static_cast<std::size_t>(j * kPlaneRowBytes + c)] = plane_byte(planes, j);
  }
}

// Four plane rows back into one row of colour indices 0..15.
inline void unpack_row(std::span<const std::uint8_t, kRowBytes> row,
                       std::span<std::uint8_t, kRecordWidth> pixels) {
  for (int c = 0; c < kPlaneRowBytes; ++c) {
    unsigned plane[kPlanes];
    for (int j = 0; j < kPlanes; ++j) plane[j] = row[static_cast<std::size_t>(j * kPlaneRowBytes + c)];
    for (int k = 0; k < kGroupPixels; ++k) {
      const int bit = 7 - k;  // the leftmost pixel in bit 7
      unsigned index = 0;
      for (int j = 0; j < kPlanes; ++j) index |= ((plane[j] >> bit) & 1u) << j;
      pixels[static_cast<std::size_t>(c * kGroupPixels + k)] = static_cast<std::uint8_t>(index);
    }
  }
}

}  // namespace qelto::encoder
