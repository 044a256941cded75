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
#include "pictures/vips_library.h"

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
  // Our own reader, over r.bytes: decodes the pixels whole into r.pixels, or
  // reads the header (r.own_jpeg: the stored size, orientation and profile),
  // and returns true; false leaves the file to libvips (a CMYK JPEG). Throws
  // operation_error naming the file. Null where libvips reads.
  bool (*read)(image_reader& r) = nullptr;
  // libvips' loader of the format, sequential, failing on any decoder error,
  // reducing by about `reduce` (>= 1) where the format can; null (libvips'
  // error set) when it fails. Null where our own reader reads every file.
  VipsImage* (*load)(VipsSource* source, double reduce) = nullptr;
  // The exact scale the load makes for `reduce` (JPEG's DCT scaling: 1, 1/2,
  // 1/4, 1/8); null: as the loaded image's size says.
  double (*load_scale)(double reduce) = nullptr;
  bool heif_module = false;  // the loader is in libvips' HEIF module
};

// The reader of a format whose row says movingdat reads it.
const format_reader& reader_of(common::image_format format);

}  // namespace qelto::pictures
