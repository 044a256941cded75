// libvips as the libvips reader (vips_reader_module.cpp) and the tests'
// image fixtures use it: started once per process, with
// every loader blocked but those the format table names for the formats
// movingdat reads through it (common/image_formats.h: PNG, CMYK JPEG, WebP,
// TIFF, HEIF/AVIF) and, on top, every loader libvips itself marks
// as not meant for untrusted files (ImageMagick, FITS, MATLAB, OpenSlide,
// PPM, ...). Its operation cache is off (each picture is opened once), it
// runs one worker thread (unless libvips' own VIPS_CONCURRENCY is set), and
// its warnings are not printed (failures are
// errors: loaders run with fail_on).
//
// libvips' loadable modules (ImageMagick, poppler, OpenSlide, JPEG XL, HEIF)
// are not loaded when it starts (VIPSHOME is pointed where there are none):
// loading them costs every run time and memory (bench/prepare/README.md,
// "Speed and memory"). The HEIF module alone is
// loaded, by use_heif_module(), when a HEIC or AVIF file is opened.
//
// This is the one process-wide state of the pipeline; start_vips() and
// use_heif_module() are safe to call from any thread, any number of times.
#pragma once

#include <vips/vips.h>

#include <memory>
#include <string>

namespace qelto::pictures {

// Throws operation_error("cannot start libvips: ...") when libvips cannot be
// initialised.
void start_vips();

// Loads libvips' HEIF module (libheif) once. Throws operation_error("cannot
// load libvips' HEIF module ...") when it is missing.
void use_heif_module();

struct g_object_unref_deleter {
  void operator()(void* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

// An owned reference to a VipsImage (or a VipsSource), released when it goes.
using vips_image_ptr = std::unique_ptr<VipsImage, g_object_unref_deleter>;
using vips_source_ptr = std::unique_ptr<VipsSource, g_object_unref_deleter>;

// libvips' last error, its first line, with the loader's own prefix
// ("VipsJpeg: ") dropped; the error buffer is cleared.
std::string take_vips_error();

}  // namespace qelto::pictures
