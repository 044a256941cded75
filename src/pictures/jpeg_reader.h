// JPEG through libjpeg-turbo, decoded at the scale needed (its DCT scaling
// by 1/2, 1/4 or 1/8) and a row at a time into a resampler, so that neither
// the time nor the memory follow the full image where it is shown small.
// Reads YCbCr and greyscale JPEG, baseline and progressive; CMYK and YCCK
// are left to the general loader (jpeg_info::cmyk).
//
// Refused, each as "NAME: cannot read the JPEG: <libjpeg's words>": what
// libjpeg calls an error, and every warning it gives (corrupt data, extra
// bytes before a marker, a premature end): a damaged file is never shown
// with its damage made up. The caller walks the markers first (scans
// counted, a file cut short refused: container_checks.h) and checks the
// pixel limit before decode_jpeg.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/row_sink.h"

namespace qelto::pictures {

struct jpeg_info {
  int width = 0;                  // as stored, 1..65535
  int height = 0;
  bool cmyk = false;              // CMYK or YCCK (Adobe): not decoded here
  int orientation = 1;            // EXIF 1..8
  std::vector<std::uint8_t> icc;  // the embedded profile (APP2 chunks joined), or empty
};

// Reads the header and markers only.
jpeg_info read_jpeg_info(std::span<const std::uint8_t> bytes, const std::string& name);

// The JPEG DCT scaling for a reduction by `reduce`: the largest of 8, 4
// and 2 that it allows, else 1.
inline int jpeg_shrink(double reduce) {
  int shrink = 1;
  while (shrink < 8 && shrink * 2 <= reduce) shrink *= 2;
  return shrink;
}

// The size decoded at 1/shrink (shrink 1, 2, 4 or 8): each side rounded up.
int jpeg_scaled_side(int side, int shrink);

// Decodes at 1/shrink the rows and columns `into` asks for (of the scaled
// size), as RGB. Stops after its last row.
void decode_jpeg(std::span<const std::uint8_t> bytes, int shrink, row_sink& into,
                 const std::string& name);

}  // namespace qelto::pictures
