// The decoder's two LZW loops side by side: a GIF's image data decoded
// straight through the decoder's stages with the converter's settings (as
// decode_gif lays them out), by the fast loop or by the plain reference
// loop, and the part of the work area that both must leave alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gif/decoder_codes.h"
#include "gif/lzw.h"

namespace qelto::test {

struct lzw_loop_run {
  bool decoded = false;  // the file opened, its header was read and its image data decoded
  bool closed = false;   // and it closed again
  gif::status result = gif::status::ok;  // of the image data
  std::vector<std::uint8_t> surface;
  std::vector<std::uint8_t> work;  // the work area's used bytes afterwards
};

lzw_loop_run run_lzw_loop(const std::string& path, gif::lzw_loop loop);

// The first work-area offset at which the two runs differ, or -1. Compared:
// every field from the file handle on, the line buffer up to the plain run's
// line position, and the suffix and prefix tables. Not compared: the
// buffer's read position and count and the file buffer (the fast loop reads
// up to 8 bytes ahead and joins sub-blocks ahead), the string stack, the
// line buffer from the line position on (the fast loop's 8-byte stores run
// up to 7 bytes past a string), and, unless `with_end_of_file`, the
// end-of-file flag, which the fast loop's read ahead may set first.
long first_work_area_difference(const lzw_loop_run& fast, const lzw_loop_run& plain, bool with_end_of_file);

}  // namespace qelto::test
