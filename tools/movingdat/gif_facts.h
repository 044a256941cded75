// What a GIF file says about itself before its image data: the logical
// screen, the global colour table and the first image descriptor. movingdat
// check reads these to tell where the image lands on the 320 x 200 surface;
// what the converter makes of the image data is the decoder's answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

#include "gif/gif_writer.h"

namespace qelto::movingdat {

struct gif_facts {
  bool signature = false;     // the file begins with "GIF"
  bool screen = false;        // the logical screen descriptor was read
  std::uint16_t screen_width = 0;
  std::uint16_t screen_height = 0;
  bool global_table = false;  // the screen descriptor announces a global table
  std::vector<gif::rgb8> colours;  // the global table as read (may be cut short)
  bool image = false;         // the first image descriptor was read
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool local_table = false;
  bool interlaced = false;
  // Why reading stopped before the image descriptor; empty when it was read.
  std::string stopped;
};

// Reads the blocks up to and including the first image descriptor. Every
// read is bounded by what the stream holds; extensions are skipped sub-block
// by sub-block.
gif_facts read_gif_facts(std::istream& in);

}  // namespace qelto::movingdat
