// PNG through libpng, a row at a time into a row sink, read from the open
// file as it goes: neither the file nor the image is held whole. Reads every
// colour type and bit depth (palette and low depths expanded, tRNS as
// alpha, 16 bits kept); interlaced PNG is left to the general loader
// (png_info::interlaced), since its passes need the whole image at once.
//
// Text chunks (tEXt, zTXt, iTXt) are skipped unread: compressed text is never
// inflated. Decoding stops after the last row asked for, so image data past
// it is not inflated either. Refused, as "NAME: cannot read the PNG:
// <libpng's words>": what libpng calls an error (a bad CRC on a critical
// chunk, damaged image data, a row too short). The caller walks the chunks
// first (a file cut short is refused: container_checks.h) and checks the
// pixel limit before decode_png.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/row_sink.h"

namespace qelto::pictures {

struct png_info {
  int width = 0;                  // 1..2^31 - 1 as libpng allows
  int height = 0;
  bool interlaced = false;        // Adam7: not decoded here
  int orientation = 1;            // from an eXIf chunk, 1..8
  std::vector<std::uint8_t> icc;  // the iCCP profile, inflated, or empty
};

// The file: open (read from its start with pread, as it goes), or in memory.
struct png_source {
  int fd = -1;                          // >= 0: the open file
  std::span<const std::uint8_t> bytes;  // else the file's bytes
};

// Reads the chunks before the image data.
png_info read_png_info(const png_source& file, const std::string& name);

// Decodes the rows and columns `into` asks for: 1 to 4 channels, 8 or 16
// bits as stored (palettes and depths under 8 expanded to 8 bits).
void decode_png(const png_source& file, row_sink& into, const std::string& name);

}  // namespace qelto::pictures
