#include "pictures/colour_profile.h"

#include <lcms2.h>

#include <memory>

namespace qelto::pictures {
namespace {

struct profile_closer {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct transform_deleter {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using profile_ptr = std::unique_ptr<void, profile_closer>;
using transform_ptr = std::unique_ptr<void, transform_deleter>;

// lcms2's own complaints about a damaged profile are not printed: the
// failure is told once, as a note.
void quiet(cmsContext, cmsUInt32Number, const char*) {}

rgba_image as_srgb(const rgba16_image& in) {
  rgba_image out;
  out.width = in.width;
  out.height = in.height;
  out.pixels.resize(in.pixels.size());
  for (std::size_t i = 0; i < in.pixels.size(); ++i)
    out.pixels[i] = std::uint8_t((unsigned(in.pixels[i]) * 255 + 32767) / 65535);
  return out;
}

// The transform from `icc` (RGB or grey) to 8-bit sRGB with alpha, the
// input 8- or 16-bit; none, with the note, when lcms2 cannot make it.
transform_ptr make_transform(std::span<const std::uint8_t> icc, bool sixteen, bool& grey,
                             std::vector<std::string>& notes) {
  static const bool silenced = (cmsSetLogErrorHandler(quiet), true);
  (void)silenced;
  const profile_ptr source(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
  const profile_ptr srgb(cmsCreate_sRGBProfile());
  transform_ptr transform;
  grey = false;
  if (source && srgb) {
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
    grey = space == cmsSigGrayData;
    const cmsUInt32Number in = grey ? (sixteen ? TYPE_GRAY_16 : TYPE_GRAY_8) : (sixteen ? TYPE_RGBA_16 : TYPE_RGBA_8);
    if (space == cmsSigRgbData || grey)
      transform.reset(cmsCreateTransform(source.get(), in, srgb.get(), TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOCACHE | (grey ? 0 : cmsFLAGS_COPY_ALPHA)));
  }
  if (!transform) notes.push_back("its colour profile could not be read; its colours were taken as sRGB");
  return transform;
}

// Runs the transform over `count` pixels (4 values each) into `out`; a grey
// transform takes each pixel's first value and leaves the alpha to the caller.
template <typename T>
void run(void* transform, bool grey, const T* in, std::uint8_t* out, std::size_t count) {
  if (!grey) {
    cmsDoTransform(transform, in, out, cmsUInt32Number(count));
    return;
  }
  std::vector<T> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = in[4 * i];
  cmsDoTransform(transform, values.data(), out, cmsUInt32Number(count));
}

}  // namespace

rgba_image profile_to_srgb(const rgba16_image& shrunk, std::span<const std::uint8_t> icc,
                           std::vector<std::string>& notes) {
  rgba_image out = as_srgb(shrunk);
  if (icc.empty()) return out;
  bool grey = false;
  const transform_ptr transform = make_transform(icc, true, grey, notes);
  if (transform)
    run(transform.get(), grey, shrunk.pixels.data(), out.pixels.data(),
        std::size_t(shrunk.width) * std::size_t(shrunk.height));
  return out;
}

void profile_to_srgb(rgba_image& pixels, std::span<const std::uint8_t> icc, std::vector<std::string>& notes) {
  if (icc.empty()) return;
  bool grey = false;
  const transform_ptr transform = make_transform(icc, false, grey, notes);
  if (transform)
    run(transform.get(), grey, pixels.pixels.data(), pixels.pixels.data(),
        std::size_t(pixels.width) * std::size_t(pixels.height));
}

}  // namespace qelto::pictures
