// Inside the picture pipeline: the reader of each format movingdat reads,
// looked up by the format table's format (common/image_formats.h). A row of
// the table that movingdat reads has a reader here, a static_assert sees to
// it; image_input.cpp and screen_fit.cpp ask these entries and know no format
// by name. Not for other callers. A reader's own header takes the picture
// types from picture.h, never from image_input.h, which includes this one.
#pragma once

#include <cstdint>

#include "common/image_formats.h"
#include "pictures/image_reader.h"

namespace qelto::pictures {

struct format_reader {
  // The file is read whole when opened (to be walked before decoding, or for
  // our own decoder); else libvips reads the open file as it goes.
  bool whole = false;
  // Checks before reading (a limit of the format's structure, a file cut
  // short); throws operation_error naming the file. May leave parts the
  // decoder is better without out of what it reads (r.bytes then holds the
  // rest: a PNG's large unused chunks). Null: none.
  void (*check)(image_reader& r, std::uint64_t size) = nullptr;
  // Our own reader, over r.bytes (or the open file, as it goes): decodes the
  // pixels whole into r.pixels, or reads the header (r.own_codec: the stored
  // size, orientation and profile; decoded at the scale needed when fitted,
  // own_render.h), and returns true; false leaves the file to libvips (a
  // CMYK JPEG, an interlaced PNG). Throws operation_error naming the file.
  // Null where libvips reads.
  bool (*read)(image_reader& r) = nullptr;
  // Read by libvips (with the loader its row names), in the libvips reader
  // (vips_reader.h), where read is null or gives false.
  bool vips = false;
};

// The reader of a format whose row says movingdat reads it.
const format_reader& reader_of(common::image_format format);

}  // namespace qelto::pictures
