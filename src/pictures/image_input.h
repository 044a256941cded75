// Opening an ordinary image file: its kind told from its bytes, its header
// read and checked against movingdat's limits before any pixel is decoded.
// The pixels are decoded when the picture is fitted to the screen
// (screen_fit.h), at about the size it is shown at where the format allows.
//
// Formats and their readers (every one meant for files from strangers): a
// row each in the format table (common/image_formats.h: how it is told,
// whether movingdat reads it), the reader looked up by its format in
// format_readers.h:
//   PNG (every kind but interlaced)      png_reader.h, libpng as the file is
//                                        read (own_render.h)
//   PNG (interlaced)           libvips with libpng
//   JPEG (baseline, progressive, grey)   jpeg_reader.h, libjpeg-turbo at the
//                                        scale needed (own_render.h)
//   JPEG (CMYK, YCCK)          libvips with libjpeg-turbo
//   WebP (lossy, lossless, alpha)        webp_reader.h, libwebp at the scale
//                                        needed (own_render.h)
//   WebP (animated)            libvips with libwebp
//   GIF (the first image)      gif_reader.h, our own reader
//   TIFF                       libvips with libtiff
//   HEIC, AVIF                 libvips with libheif (libde265; dav1d, aom)
//   PNM (PBM, PGM, PPM, P1-P6) pnm_reader.h, our own strict reader
//   BMP (1 to 32 bits, RLE)    bmp_reader.h, our own strict reader
//   TGA (types 1-3, 9-11)      tga_reader.h, our own strict reader
//   PSD, PSB (the flattened image)   psd_reader.h, our own strict reader
//   Aseprite (the first frame)       aseprite_reader.h, our own strict reader
// (the last five, and pixels given, resampled by own_render.h too)
// Any other file is refused naming what it looks like, the formats read and
// how to convert it (its row's hint: for a GIMP document GIMP's own batch
// mode, for OpenRaster and Krita the flattened image they hold). The formats read by libvips are read
// through the libvips reader, a shared object loaded only when one is opened
// (vips_reader.h), with every other loader blocked (vips_library.h).
//
// Limits (picture.h), each named in its refusal:
//   kMaxImageFileBytes  the file's size, checked before it is read
//   kMaxImagePixels     width x height as the header declares, before decoding
//   kMaxJpegScans       a JPEG's scans, counted before decoding (each scan of
//                       a progressive JPEG costs a pass over the whole image)
//   kMaxWholeImageBytes an interlaced PNG's or a progressive JPEG's pixels
//                       at their bytes a pixel (their decoders hold it all)
// and the structure limits of container_checks.h (a JPEG's APP segments, a
// PNG's image data and chunks, a TIFF's pages and tiles), all before any
// decoder runs. Compressed data is inflated only as far as the header's size
// needs: a PNG with more image data than its rows can take is refused, its
// large unused chunks (compressed text) are left out unread; a file cut short
// is refused as truncated, never shown with its missing part made up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/image_formats.h"
#include "pictures/picture.h"

namespace qelto::pictures {

struct image_reader;  // pictures/image_reader.h

// An image file opened: its kind known, its header read and within the
// limits, nothing decoded yet. Holds the open file (or its bytes).
class opened_image {
 public:
  explicit opened_image(std::unique_ptr<image_reader> reader);
  opened_image(opened_image&&) noexcept;
  opened_image& operator=(opened_image&&) noexcept;
  ~opened_image();

  const std::string& name() const;
  common::image_format format() const;
  int width() const;  // as shown: the EXIF orientation applied
  int height() const;
  const image_reader& reader() const { return *reader_; }

 private:
  std::unique_ptr<image_reader> reader_;
};

// Throws operation_error "NAME: <reason>": missing or unreadable, a directory
// or another non-regular file, empty, larger than kMaxImageFileBytes (told
// from its size), not an image of a kind movingdat reads (what it looks like,
// the formats read, how to convert), more than kMaxImagePixels, more
// than kMaxJpegScans, truncated, or a header the decoder refuses.
opened_image open_image(const std::filesystem::path& path);

// The same for a file's bytes already in memory; `name` is used in messages.
opened_image open_image_bytes(std::vector<std::uint8_t> bytes, const std::string& name);

// Pixels already decoded, as an image to fit (sRGB, no orientation).
opened_image image_from_pixels(rgba_image image, const std::string& name);

}  // namespace qelto::pictures
