/*
 * Scales an image into a 320 x 200 RGBA buffer in two steps. First the geometry is worked out as a
 * source region and a target rectangle, without touching pixels; then one resize call writes that
 * region into a cleared screen. Fill narrows only the region, fit only the rectangle.
 */
#include "pictures/screen_fit.h"

#include <algorithm>
#include <cmath>

#include <stb/stb_image_resize.h>

#include "pictures/operation_error.h"
#include "platform/display.h"

namespace qelto::movingdat {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;    // 320
constexpr int kHeight = platform::kSurfaceHeight;  // 200
constexpr int kChannels = 4;

// The part of the source to show (0..1 on each axis) and where it lands.
struct placement {
  // The defaults map the whole source onto the whole screen, which is all that stretch needs.
  float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
  int left = 0, top = 0, width = kWidth, height = kHeight;
};

placement place(int width, int height, fit_mode fit, pixel_aspect aspect) {
  placement p;
  if (fit == fit_mode::stretch) return p;
  // The screen's shape in square units: 320 x 240 on a 4:3 monitor.
  const double screen_w = kWidth;
  const double screen_h = aspect == pixel_aspect::four_three ? kWidth * 3.0 / 4.0 : kHeight;
  const double sx = screen_w / width;
  const double sy = screen_h / height;
  if (fit == fit_mode::fill) {
    const double s = std::max(sx, sy);
    // A 640 x 200 image with square pixels gives s = max(0.5, 1) = 1 and shown_w = 0.5, so s runs
    // from 0.25 to 0.75.
    const double shown_w = screen_w / s / width;  // fraction of the source shown
    const double shown_h = screen_h / s / height;
    p.s0 = static_cast<float>((1 - shown_w) / 2);
    p.s1 = static_cast<float>(1 - (1 - shown_w) / 2);
    p.t0 = static_cast<float>((1 - shown_h) / 2);
    p.t1 = static_cast<float>(1 - (1 - shown_h) / 2);
    return p;
  }
  const double s = std::min(sx, sy);
  p.width = std::clamp(static_cast<int>(std::lround(width * s)), 1, kWidth);
  // kHeight / screen_h turns square units back into screen rows: 400 x 400 on 4:3 has s = 0.6, so
  // 240 x 200 pixels at left 40. The clamp keeps a very thin image at least one pixel high.
  p.height = std::clamp(static_cast<int>(std::lround(height * s * kHeight / screen_h)), 1, kHeight);
  p.left = (kWidth - p.width) / 2;
  p.top = (kHeight - p.height) / 2;
  return p;
}

}  // namespace

rgba_image fit_to_screen(const rgba_image& image, fit_mode fit, pixel_aspect aspect) {
  if (image.width == kWidth && image.height == kHeight) return image;
  const placement p = place(image.width, image.height, fit, aspect);
  rgba_image screen;
  screen.width = kWidth;
  screen.height = kHeight;
  screen.pixels.assign(std::size_t{kWidth} * kHeight * kChannels, 0);  // transparent black
  // Starts at the rectangle's top left corner; the full-screen stride passed below keeps its rows
  // aligned.
  std::uint8_t* out = screen.pixels.data() + (std::size_t(p.top) * kWidth + p.left) * kChannels;
  const int ok = stbir_resize_region(
      image.pixels.data(), image.width, image.height, image.width * kChannels, out, p.width,
      p.height, kWidth * kChannels, STBIR_TYPE_UINT8, kChannels, 3, 0, STBIR_EDGE_CLAMP,
      STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr,
      p.s0, p.t0, p.s1, p.t1);
  if (ok == 0) throw operation_error("cannot scale the image: out of memory");
  return screen;
}

}  // namespace qelto::movingdat
