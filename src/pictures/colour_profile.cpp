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

}  // namespace

rgba_image profile_to_srgb(const rgba16_image& shrunk, std::span<const std::uint8_t> icc,
                           std::vector<std::string>& notes) {
  if (icc.empty()) return as_srgb(shrunk);
  static const bool silenced = (cmsSetLogErrorHandler(quiet), true);
  (void)silenced;
  const profile_ptr source(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
  const profile_ptr srgb(cmsCreate_sRGBProfile());
  transform_ptr transform;
  bool grey = false;
  if (source && srgb) {
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
    grey = space == cmsSigGrayData;
    if (space == cmsSigRgbData || grey)
      transform.reset(cmsCreateTransform(source.get(), grey ? TYPE_GRAY_16 : TYPE_RGBA_16, srgb.get(),
                                         TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOCACHE | (grey ? 0 : cmsFLAGS_COPY_ALPHA)));
  }
  if (!transform) {
    notes.push_back("its colour profile could not be read; its colours were taken as sRGB");
    return as_srgb(shrunk);
  }
  rgba_image out;
  out.width = shrunk.width;
  out.height = shrunk.height;
  out.pixels.resize(shrunk.pixels.size());
  const std::size_t count = std::size_t(shrunk.width) * std::size_t(shrunk.height);
  if (grey) {
    std::vector<std::uint16_t> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = shrunk.pixels[4 * i];
    cmsDoTransform(transform.get(), values.data(), out.pixels.data(), cmsUInt32Number(count));
    for (std::size_t i = 0; i < count; ++i)
      out.pixels[4 * i + 3] = std::uint8_t((unsigned(shrunk.pixels[4 * i + 3]) * 255 + 32767) / 65535);
  } else {
    cmsDoTransform(transform.get(), shrunk.pixels.data(), out.pixels.data(), cmsUInt32Number(count));
  }
  return out;
}

}  // namespace qelto::pictures
