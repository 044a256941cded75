#include "pictures/screen_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "pictures/image_reader.h"
#include "pictures/operation_error.h"
#include "pictures/own_render.h"
#include "pictures/vips_reader.h"
#include "platform/display.h"

namespace qelto::pictures {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;    // 320
constexpr int kHeight = platform::kSurfaceHeight;  // 200
constexpr int kChannels = 4;
// The attention search looks at the covering image scaled to at most this
// many pixels (a very long image would cover the screen many times over).
constexpr double kAttentionPixels = 1'000'000;

// A rectangle in continuous pixel coordinates.
struct area {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
};

// What to show and where: `window` (of the image as shown) lands as
// out_width x out_height at (left, top) on the screen.
struct placement {
  area window;
  int out_width = kWidth, out_height = kHeight;
  int left = 0, top = 0;
};

// The shown image's area in the stored image's coordinates (EXIF
// orientation o; `width` x `height` as stored): each shown point (x, y) comes
// from the stored point below.
area to_stored(const area& a, int o, double width, double height) {
  auto map = [&](double x, double y) -> std::pair<double, double> {
    switch (o) {
      case 2: return {width - x, y};
      case 3: return {width - x, height - y};
      case 4: return {x, height - y};
      case 5: return {y, x};
      case 6: return {y, height - x};
      case 7: return {width - y, height - x};
      case 8: return {width - y, x};
      default: return {x, y};
    }
  };
  const auto [ax, ay] = map(a.x0, a.y0);
  const auto [bx, by] = map(a.x1, a.y1);
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// The screen's height in square units: 240 on a 4:3 monitor.
double screen_units_high(pixel_aspect aspect) {
  return aspect == pixel_aspect::four_three ? kWidth * 3.0 / 4.0 : kHeight;
}

// fill's cover scale (screen pixels across per image pixel) and the window it shows.
double cover_scale(double w, double h, pixel_aspect aspect) {
  return std::max(kWidth / w, screen_units_high(aspect) / h);
}

placement place(double w, double h, const fit_settings& s) {
  placement p;
  p.window = {0, 0, w, h};
  if (w == kWidth && h == kHeight) return p;  // made for the screen: never resampled
  if (s.fit == fit_mode::stretch) return p;
  const double units_high = screen_units_high(s.aspect);
  if (s.fit == fit_mode::fit) {
    const double k = std::min(kWidth / w, units_high / h);
    p.out_width = std::clamp(static_cast<int>(std::lround(w * k)), 1, kWidth);
    p.out_height = std::clamp(static_cast<int>(std::lround(h * k * kHeight / units_high)), 1, kHeight);
    p.left = (kWidth - p.out_width) / 2;
    p.top = (kHeight - p.out_height) / 2;
    return p;
  }
  const double k = cover_scale(w, h, s.aspect);
  const double shown_w = std::min(w, kWidth / k);
  const double shown_h = std::min(h, units_high / k);
  double x0 = (w - shown_w) / 2;
  double y0 = (h - shown_h) / 2;
  if (s.crop == crop_mode::left) x0 = 0;
  if (s.crop == crop_mode::right) x0 = w - shown_w;
  if (s.crop == crop_mode::top) y0 = 0;
  if (s.crop == crop_mode::bottom) y0 = h - shown_h;
  p.window = {x0, y0, x0 + shown_w, y0 + shown_h};
  return p;
}

rgba_image render(const image_reader& r, const placement& p, light_space light,
                  std::vector<std::string>& notes) {
  const int o = r.orientation;
  const bool turned = o >= 5;  // the shown axes are the stored ones swapped
  const double stored_w = r.stored_width;
  const double stored_h = r.stored_height;
  const area window = to_stored(p.window, o, stored_w, stored_h);
  const int out_w = turned ? p.out_height : p.out_width;  // in the stored frame
  const int out_h = turned ? p.out_width : p.out_height;
  if (has_own_decoder(r))
    return render_own(r, {window.x0, window.y0, window.x1, window.y1, out_w, out_h},
                      light == light_space::linear, notes);
  const vips_window vw{window.x0, window.y0, window.x1, window.y1, out_w, out_h, light == light_space::linear};
  rgba_image out;
  if (const std::string failed = vips_reader().render(r.vips.get(), vw, &out, &notes); !failed.empty())
    throw operation_error(failed);
  return out;
}

// The window fill keeps for crop_mode::attention: libvips' attention search
// on the covering image (made smaller when large), its centre kept in view.
area attention_window(const image_reader& r, const opened_image& image, const fit_settings& s,
                      std::vector<std::string>& notes) {
  const double w = image.width();
  const double h = image.height();
  const double k = cover_scale(w, h, s.aspect);
  const double squeeze = kHeight / screen_units_high(s.aspect);
  const double a = std::min(1.0, std::sqrt(kAttentionPixels / (w * k * h * k * squeeze)));
  placement whole;
  whole.window = {0, 0, w, h};
  whole.out_width = std::max(1, static_cast<int>(std::lround(w * k * a)));
  whole.out_height = std::max(1, static_cast<int>(std::lround(h * k * squeeze * a)));
  rgba_image cover_pixels = render(r, whole, s.light, notes);
  int ax = 0;
  int ay = 0;
  const int crop_w = std::clamp(static_cast<int>(std::lround(kWidth * a)), 1, cover_pixels.width);
  const int crop_h = std::clamp(static_cast<int>(std::lround(kHeight * a)), 1, cover_pixels.height);
  if (const std::string failed = vips_reader().attention(cover_pixels, crop_w, crop_h, &ax, &ay); !failed.empty())
    throw operation_error(r.decoding_failure(failed));
  const placement centred = place(w, h, fit_settings{fit_mode::fill, s.aspect, crop_mode::centre, s.light});
  const double shown_w = centred.window.width();
  const double shown_h = centred.window.height();
  const double cx = ax / (k * a);
  const double cy = ay / (k * squeeze * a);
  const double x0 = std::clamp(cx - shown_w / 2, 0.0, w - shown_w);
  const double y0 = std::clamp(cy - shown_h / 2, 0.0, h - shown_h);
  return {x0, y0, x0 + shown_w, y0 + shown_h};
}

}  // namespace

rgba_image decoded_whole(const opened_image& image, std::vector<std::string>& notes) {
  const placement whole{{0, 0, double(image.width()), double(image.height())}, image.width(), image.height(), 0, 0};
  return render(image.reader(), whole, light_space::linear, notes);
}

bool decodes_rows_alone(const opened_image& image) {
  return has_own_decoder(image.reader()) || common::row_of(image.format()).streams;
}

rgba_image decoded_strip(const opened_image& image, int lines, std::vector<std::string>& notes) {
  const image_reader& r = image.reader();
  const int o = r.orientation;
  const double w = image.width();
  const double h = image.height();
  // The stored image's first lines, in the shown image: its top or bottom
  // rows, or (turned a quarter) its left or right columns.
  placement strip;
  if (o >= 5) {
    const int n = std::clamp(lines, 1, image.width());
    const double x0 = o == 6 || o == 7 ? w - n : 0;
    strip = {{x0, 0, x0 + n, h}, n, image.height(), 0, 0};
  } else {
    const int n = std::clamp(lines, 1, image.height());
    const double y0 = o == 3 || o == 4 ? h - n : 0;
    strip = {{0, y0, w, y0 + n}, image.width(), n, 0, 0};
  }
  return render(r, strip, light_space::linear, notes);
}

std::string cut_text(double left, double right, double top, double bottom) {
  auto percent = [](double part) { return static_cast<int>(std::lround(100 * part)); };
  const bool across = left + right >= top + bottom;
  const double first = across ? left : top;
  const double second = across ? right : bottom;
  const char* first_side = across ? "left" : "top";
  const char* second_side = across ? "right" : "bottom";
  if (percent(first + second) < 1) return {};
  const std::string cropped = "cropped ";
  if (std::abs(first - second) < 0.005)
    return cropped + std::to_string(percent(first + second)) + " % from the " + first_side + " and " +
           second_side;
  if (percent(first) == 0) return cropped + std::to_string(percent(second)) + " % from the " + second_side;
  if (percent(second) == 0) return cropped + std::to_string(percent(first)) + " % from the " + first_side;
  return cropped + std::to_string(percent(first)) + " % from the " + first_side + " and " +
         std::to_string(percent(second)) + " % from the " + second_side;
}

screen_picture fit_to_screen(const opened_image& image, const fit_settings& settings) {
  const image_reader& r = image.reader();
  const double w = image.width();
  const double h = image.height();
  screen_picture picture;
  placement p = place(w, h, settings);
  const bool cropping = settings.fit == fit_mode::fill && !(w == kWidth && h == kHeight);
  if (cropping && settings.crop == crop_mode::attention)
    p.window = attention_window(r, image, settings, picture.notes);
  if (cropping)
    picture.cut = cut_text(p.window.x0 / w, (w - p.window.x1) / w, p.window.y0 / h, (h - p.window.y1) / h);

  const rgba_image part = render(r, p, settings.light, picture.notes);
  picture.pixels.width = kWidth;
  picture.pixels.height = kHeight;
  picture.pixels.pixels.assign(std::size_t{kWidth} * kHeight * kChannels, 0);  // transparent black
  const int rows = std::min(part.height, kHeight - p.top);
  const int row_bytes = std::min(part.width, kWidth - p.left) * kChannels;
  for (int y = 0; y < rows; ++y)
    std::memcpy(&picture.pixels.pixels[(std::size_t(p.top + y) * kWidth + p.left) * kChannels],
                &part.pixels[std::size_t(y) * part.width * kChannels], std::size_t(row_bytes));
  // Notes said once each (the attention search renders twice).
  std::sort(picture.notes.begin(), picture.notes.end());
  picture.notes.erase(std::unique(picture.notes.begin(), picture.notes.end()), picture.notes.end());
  return picture;
}

}  // namespace qelto::pictures
