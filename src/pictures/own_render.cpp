#include "pictures/own_render.h"

#include <algorithm>
#include <cstring>

#include "pictures/colour_profile.h"
#include "pictures/image_reader.h"
#include "pictures/jpeg_reader.h"
#include "pictures/resample.h"

namespace qelto::pictures {
namespace {

// Shrink-on-load stops at this many times the size shown, so that the last
// third or more of the shrinking is averaged in the chosen light.
constexpr double kLeastLoadedSize = 1.5;

}  // namespace

bool has_own_decoder(const image_reader& r) {
  return !r.pixels.pixels.empty() || r.own_jpeg;
}

rgba_image render_own(const image_reader& r, const stored_window& w, bool linear,
                      std::vector<std::string>& notes) {
  int shrink = 1;
  if (r.own_jpeg) {
    const double reduce = std::min((w.x1 - w.x0) / w.out_width, (w.y1 - w.y0) / w.out_height) / kLeastLoadedSize;
    shrink = jpeg_shrink(std::max(1.0, reduce));
  }
  resample_plan plan;
  plan.source_width = jpeg_scaled_side(r.stored_width, shrink);
  plan.source_height = jpeg_scaled_side(r.stored_height, shrink);
  plan.x0 = std::clamp(w.x0 / shrink, 0.0, double(plan.source_width));
  plan.y0 = std::clamp(w.y0 / shrink, 0.0, double(plan.source_height));
  plan.x1 = std::clamp(w.x1 / shrink, plan.x0, double(plan.source_width));
  plan.y1 = std::clamp(w.y1 / shrink, plan.y0, double(plan.source_height));
  plan.out_width = w.out_width;
  plan.out_height = w.out_height;
  plan.linear = linear;
  strip_resampler resampler(plan);
  if (r.own_jpeg) {
    decode_jpeg(r.bytes, shrink, resampler, r.name);
  } else {
    const std::size_t stride = std::size_t(r.pixels.width) * 4;
    for (int y = resampler.first_row(); y < resampler.end_row(); ++y)
      resampler.add_row(&r.pixels.pixels[std::size_t(y) * stride + std::size_t(resampler.first_column()) * 4], 4);
  }
  const rgba_image shrunk = profile_to_srgb(resampler.finish(), r.icc, notes);
  return r.orientation == 1 ? shrunk : turned_upright(shrunk, r.orientation);
}

rgba_image turned_upright(const rgba_image& stored, int o) {
  const int sw = stored.width, sh = stored.height;
  rgba_image out;
  out.width = o >= 5 ? sh : sw;
  out.height = o >= 5 ? sw : sh;
  out.pixels.resize(stored.pixels.size());
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      int sx = x, sy = y;
      switch (o) {
        case 2: sx = sw - 1 - x; break;
        case 3: sx = sw - 1 - x, sy = sh - 1 - y; break;
        case 4: sy = sh - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = sh - 1 - x; break;
        case 7: sx = sw - 1 - y, sy = sh - 1 - x; break;
        case 8: sx = sw - 1 - y, sy = x; break;
        default: break;
      }
      std::memcpy(&out.pixels[(std::size_t(y) * std::size_t(out.width) + std::size_t(x)) * 4],
                  &stored.pixels[(std::size_t(sy) * std::size_t(sw) + std::size_t(sx)) * 4], 4);
    }
  return out;
}

}  // namespace qelto::pictures
