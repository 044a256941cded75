// What a GIF file says about itself outside its image data: the logical
// screen, the global colour table, the first image descriptor and, when
// asked, how many images follow. The converter and movingdat check read these
// to tell where the image lands on the 320 x 200 surface and why the decoder
// refused a file; what the image data draws is the decoder's answer.
//
// Reading is bounded by what the file holds: every block is read only as far
// as the file goes, extensions and image data are skipped sub-block by
// sub-block, and every step consumes bytes. Only a regular file is read; it is
// opened without blocking, so a FIFO or a device never stalls the caller.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gif/gif_writer.h"

namespace qelto::gif {

// The image data's line buffer holds x = 0..1,535 of the logical screen.
inline constexpr unsigned kLineBufferWidth = 1536;

// Why reading stopped before the first image descriptor.
enum class facts_stop {
  none,              // the first image descriptor was read
  not_read,          // the file could not be opened, or is no regular file
  not_gif,           // the file does not begin with "GIF"
  cut_short,         // the file ends inside a block before the first image
  trailer,           // the trailer comes before any image
  unexpected_block,  // a byte that is neither an extension nor an image separator
};

enum class facts_extent {
  first_image,  // stop after the first image descriptor
  all_images,   // go on to the end and count the images
};

struct gif_facts {
  facts_stop stop = facts_stop::not_read;
  bool signature = false;     // the file begins with "GIF"
  bool screen = false;        // the logical screen descriptor was read
  std::uint16_t screen_width = 0;
  std::uint16_t screen_height = 0;
  bool global_table = false;  // the screen descriptor announces a global table
  std::vector<rgb8> colours;  // the global table as read (may be cut short)
  bool image = false;         // the first image descriptor was read
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool local_table = false;
  bool interlaced = false;
  std::uint8_t block = 0;     // the byte of facts_stop::unexpected_block
  // Image descriptors found: 0 or 1 with facts_extent::first_image; with
  // all_images every one up to the trailer, the end of the file or a block
  // that cannot be read on.
  unsigned images = 0;
  // With all_images: the first image's data ends in its zero-length block
  // (GIF89a section 22) within the file.
  bool first_image_complete = false;
  // Why reading stopped before the image descriptor, in words ("ends inside
  // the global colour table"); empty when it was read.
  std::string stopped;
};

gif_facts read_gif_facts(const std::string& path, facts_extent extent = facts_extent::first_image);

// The same, from a file's bytes already in memory.
gif_facts read_gif_facts(std::span<const std::uint8_t> bytes,
                         facts_extent extent = facts_extent::first_image);

}  // namespace qelto::gif
