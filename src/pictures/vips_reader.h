// Loading the libvips reader (vips_reader_api.h), and the handle of an image
// it opened (image_input.cpp opens them). The shared object is looked for only at fixed places, never at one the
// environment or the input can change: beside the executable (the build
// folder), in ../lib/qelto beside it (an install), and in the build folder
// it was built in (for the tests and benchmarks in its subfolders). It is
// loaded once, when the first file of its formats is opened.
#pragma once

#include <memory>

#include "pictures/vips_reader_api.h"

namespace qelto::pictures {

// The shared object's calls. Throws operation_error("cannot load the libvips
// reader qelto-vips-reader.so: <why>") when it is missing, cannot be loaded,
// or is of another build.
const vips_reader_api& vips_reader();

struct vips_image_closer {
  void operator()(vips_opened* image) const;
};
using vips_image_handle = std::unique_ptr<vips_opened, vips_image_closer>;

}  // namespace qelto::pictures
