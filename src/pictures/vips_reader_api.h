// The files movingdat leaves to libvips (TIFF, HEIC, AVIF, interlaced PNG,
// animated WebP, CMYK JPEG) are read by a shared object of our own,
// qelto-vips-reader.so, that links libvips; movingdat loads it only when
// such a file is opened (vips_reader.h), so that a run on any other file
// does not pay for binding libvips' hundred shared libraries (14 ms a run).
//
// This is the table of calls between the two; both are built from the same
// tree, and the shared object is refused unless its kVipsReaderAbi is ours.
// Each call catches its own failures and gives them back as the message
// ("NAME: cannot read the TIFF: <reason>"), empty on success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/image_formats.h"
#include "pictures/picture.h"

namespace qelto::pictures {

inline constexpr int kVipsReaderAbi = 1;

// The file, as image_input.cpp holds it: open (read as libvips goes), or
// its bytes in memory. Everything pointed at outlives the opened image.
struct vips_input {
  const std::string* name = nullptr;
  common::image_format format = common::image_format::unknown;
  std::string_view format_name;         // "TIFF", for messages
  int fd = -1;                          // >= 0: the open file
  const std::uint8_t* bytes = nullptr;  // else its bytes
  std::size_t size = 0;
};

// A window of the stored image, in stored pixels, and the size it is
// rendered at in the stored frame; the result comes back turned upright.
struct vips_window {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int out_width = 1, out_height = 1;
  bool linear = true;  // resampled in linear light, else in sRGB-coded values
};

struct vips_opened;  // the shared object's own: the image with its header read

struct vips_header {
  int width = 0;        // as stored
  int height = 0;
  int orientation = 1;  // EXIF 1..8
  int unapplied_orientation = 1;  // a HEIF image's EXIF orientation, not applied (image_reader.h)
};

struct vips_reader_api {
  int abi = kVipsReaderAbi;
  // Reads the header: the size and orientation; nothing decoded.
  std::string (*open)(const vips_input& in, vips_opened** out, vips_header* header);
  // The window, decoded, its colours made sRGB, resampled; 8-bit RGBA.
  std::string (*render)(vips_opened* image, const vips_window& w, rgba_image* out,
                        std::vector<std::string>* notes);
  // libvips' attention search over `cover`: the centre of the most
  // interesting crop_width x crop_height part.
  std::string (*attention)(const rgba_image& cover, int crop_width, int crop_height, int* x, int* y);
  void (*close)(vips_opened* image);
};

}  // namespace qelto::pictures

// The one symbol the shared object exports.
extern "C" const qelto::pictures::vips_reader_api* qelto_vips_reader_api();
