#include "pictures/screen_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "pictures/colour_space.h"
#include "pictures/format_readers.h"
#include "pictures/image_reader.h"
#include "pictures/operation_error.h"
#include "pictures/own_render.h"
#include "platform/display.h"

namespace qelto::pictures {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;    // 320
constexpr int kHeight = platform::kSurfaceHeight;  // 200
constexpr int kChannels = 4;
// The attention search looks at the covering image scaled to at most this
// many pixels (a very long image would cover the screen many times over).
constexpr double kAttentionPixels = 1'000'000;
// Images of up to this many pixels (as loaded) are decoded whole before they
// are scaled; larger PNG, JPEG and TIFF images a strip at a time.
constexpr double kDecodedWholePixels = 1'000'000;
// Shrink-on-load stops at this many times the size shown.
constexpr double kLeastLoadedSize = 1.5;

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

// ---------------------------------------------------------------------------
// libvips steps, each taking a reference and giving a new one

[[noreturn]] void fail(const image_reader& r) {
  throw operation_error(r.decoding_failure(take_vips_error()));
}

template <typename Step>
vips_image_ptr step(const image_reader& r, Step&& call) {
  VipsImage* out = nullptr;
  if (call(&out) != 0) {
    if (out != nullptr) g_object_unref(out);
    fail(r);
  }
  return vips_image_ptr(out);
}

bool is_sixteen_bit(const VipsImage* in) {
  return in->Type == VIPS_INTERPRETATION_RGB16 || in->Type == VIPS_INTERPRETATION_GREY16 ||
         in->BandFmt == VIPS_FORMAT_USHORT;
}

// sRGB (8-bit) or RGB16, with alpha when the image has one: an embedded
// profile (or CMYK) converted through lcms, anything else by libvips'
// colour-space conversion.
vips_image_ptr to_srgb(const image_reader& r, vips_image_ptr in, std::vector<std::string>& notes) {
  const bool sixteen = is_sixteen_bit(in.get());
  const bool cmyk = in->Type == VIPS_INTERPRETATION_CMYK;
  const bool profiled = vips_image_get_typeof(in.get(), VIPS_META_ICC_NAME) != 0;
  if (cmyk || profiled) {
    VipsImage* out = nullptr;
    if (vips_icc_transform(in.get(), &out, "srgb", "embedded", TRUE, "input_profile",
                           cmyk ? "cmyk" : "srgb", "intent", VIPS_INTENT_RELATIVE, "depth",
                           sixteen ? 16 : 8, nullptr) == 0) {
      in.reset(out);
    } else {
      // A damaged profile: CMYK through the standard profile, the rest as sRGB.
      vips_error_clear();
      notes.push_back(std::string("its colour profile could not be read; its colours were taken as ") +
                      (cmyk ? "standard CMYK" : "sRGB"));
      if (cmyk)
        in = step(r, [&](VipsImage** o) {
          return vips_icc_transform(in.get(), o, "srgb", "embedded", FALSE, "input_profile", "cmyk",
                                    "intent", VIPS_INTENT_RELATIVE, "depth", sixteen ? 16 : 8, nullptr);
        });
    }
  }
  const VipsInterpretation want = sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
  in = step(r, [&](VipsImage** o) { return vips_colourspace(in.get(), o, want, nullptr); });
  // Colour bands and alpha only: extra bands (a TIFF's spot colours) are dropped.
  const int keep = vips_image_hasalpha(in.get()) ? 4 : 3;
  if (in->Bands > keep) {
    if (keep == 4) {
      // The alpha is the last band.
      vips_image_ptr colour = step(r, [&](VipsImage** o) { return vips_extract_band(in.get(), o, 0, "n", 3, nullptr); });
      vips_image_ptr alpha = step(r, [&](VipsImage** o) { return vips_extract_band(in.get(), o, in->Bands - 1, nullptr); });
      in = step(r, [&](VipsImage** o) { return vips_bandjoin2(colour.get(), alpha.get(), o, nullptr); });
    } else {
      in = step(r, [&](VipsImage** o) { return vips_extract_band(in.get(), o, 0, "n", 3, nullptr); });
    }
  }
  return in;
}

// 8-bit sRGB to linear light in 16 bits, three bands: a lookup table made
// once, from the picture library's one sRGB decode (colour_space.h).
VipsImage* linear_lut() {
  static VipsImage* const table = [] {
    const std::array<float, 256>& linear = srgb_to_linear_table();
    std::uint16_t values[256 * 3];
    for (int v = 0; v < 256; ++v)
      values[3 * v] = values[3 * v + 1] = values[3 * v + 2] =
          static_cast<std::uint16_t>(std::lround(linear[v] * 65535.0f));
    return vips_image_new_from_memory_copy(values, sizeof values, 256, 1, 3, VIPS_FORMAT_USHORT);
  }();
  return table;
}

// Scales `in` (colour as to_srgb gives it) by hscale x vscale in `light`,
// alpha premultiplied, and gives 8-bit sRGB.
vips_image_ptr resample(const image_reader& r, vips_image_ptr in, double hscale, double vscale,
                        light_space light) {
  const VipsBandFormat stored = in->BandFmt;
  const bool alpha = vips_image_hasalpha(in.get());
  if (hscale != 1 || vscale != 1) {
    // The box average of a large shrink in 16-bit linear light (a lookup
    // table and integer sums), the rest in floating point; as vips_resize
    // does it, the box leaves at least twice the output size.
    const int hbox = std::max(1, static_cast<int>(std::floor(1 / hscale / 2)));
    const int vbox = std::max(1, static_cast<int>(std::floor(1 / vscale / 2)));
    if (light == light_space::linear && !alpha && stored == VIPS_FORMAT_UCHAR && hbox * vbox > 1) {
      in = step(r, [&](VipsImage** o) { return vips_maplut(in.get(), o, linear_lut(), nullptr); });
      in = step(r, [&](VipsImage** o) { return vips_shrink(in.get(), o, hbox, vbox, nullptr); });
      in = step(r, [&](VipsImage** o) { return vips_linear1(in.get(), o, 1 / 65535.0, 0.0, nullptr); });
      in = step(r, [&](VipsImage** o) {
        return vips_copy(in.get(), o, "interpretation", VIPS_INTERPRETATION_scRGB, nullptr);
      });
      hscale *= hbox;
      vscale *= vbox;
    } else if (light == light_space::linear) {
      in = step(r, [&](VipsImage** o) { return vips_colourspace(in.get(), o, VIPS_INTERPRETATION_scRGB, nullptr); });
    }
    if (alpha) in = step(r, [&](VipsImage** o) { return vips_premultiply(in.get(), o, nullptr); });
    const VipsKernel kernel = hscale < 1 || vscale < 1 ? VIPS_KERNEL_MITCHELL : VIPS_KERNEL_CUBIC;
    in = step(r, [&](VipsImage** o) {
      return vips_resize(in.get(), o, hscale, "vscale", vscale, "kernel", kernel, nullptr);
    });
    if (alpha) in = step(r, [&](VipsImage** o) { return vips_unpremultiply(in.get(), o, nullptr); });
    if (light == light_space::srgb)
      in = step(r, [&](VipsImage** o) { return vips_cast(in.get(), o, stored, nullptr); });
  }
  in = step(r, [&](VipsImage** o) { return vips_colourspace(in.get(), o, VIPS_INTERPRETATION_sRGB, nullptr); });
  if (!alpha) in = step(r, [&](VipsImage** o) { return vips_bandjoin_const1(in.get(), o, 255.0, nullptr); });
  return in;
}

// The window of the shown image, rendered at out_width x out_height (8-bit
// sRGB and alpha, as shown).
rgba_image to_pixels(const image_reader& r, VipsImage* image);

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
  const double sx = out_w / window.width();  // output pixels per stored pixel
  const double sy = out_h / window.height();

  // Shrink-on-load to no less than 1.5 times the size shown, so that the
  // last third or more of the shrinking is done in `light`.
  const double reduce = std::min(1 / sx, 1 / sy) / kLeastLoadedSize;
  vips_image_ptr in = r.load(std::max(1.0, reduce));
  const auto load_scale = reader_of(r.format).load_scale;
  const double fx = load_scale != nullptr ? load_scale(reduce) : in->Xsize / stored_w;
  const double fy = load_scale != nullptr ? load_scale(reduce) : in->Ysize / stored_h;
  const double hscale = sx / fx;  // from the loaded image to the output
  const double vscale = sy / fy;

  // Only the part that reaches the window is resampled (plus the filter's reach).
  const double reach_x = std::ceil(4 / std::min(1.0, hscale)) + 1;
  const double reach_y = std::ceil(4 / std::min(1.0, vscale)) + 1;
  const int x0 = std::clamp(static_cast<int>(std::floor(window.x0 * fx - reach_x)), 0, in->Xsize - 1);
  const int y0 = std::clamp(static_cast<int>(std::floor(window.y0 * fy - reach_y)), 0, in->Ysize - 1);
  const int x1 = std::clamp(static_cast<int>(std::ceil(window.x1 * fx + reach_x)), x0 + 1, in->Xsize);
  const int y1 = std::clamp(static_cast<int>(std::ceil(window.y1 * fy + reach_y)), y0 + 1, in->Ysize);
  if (x0 > 0 || y0 > 0 || x1 < in->Xsize || y1 < in->Ysize)
    in = step(r, [&](VipsImage** out) { return vips_extract_area(in.get(), out, x0, y0, x1 - x0, y1 - y0, nullptr); });

  // Decoded whole first unless it is large and its format is read a strip at a
  // time: libvips' WebP and HEIF loaders decode the whole image again for
  // each part asked of a damaged file, and enlarging asks for each part many
  // times (bench/prepare/README.md, "Figures behind the code").
  const bool streamed = common::row_of(r.format).streams;
  if (!streamed || double(in->Xsize) * in->Ysize <= kDecodedWholePixels) {
    vips_image_ptr decoded(vips_image_copy_memory(in.get()));
    if (!decoded) fail(r);
    in = std::move(decoded);
  }
  in = to_srgb(r, std::move(in), notes);
  const bool exact = hscale == 1 && vscale == 1;
  in = resample(r, std::move(in), exact ? 1 : hscale, exact ? 1 : vscale, light);
  // The window's own pixels, exactly out_w x out_h (an edge pixel repeated
  // where rounding left a row short).
  const int left = static_cast<int>(std::lround((window.x0 * fx - x0) * hscale));
  const int top = static_cast<int>(std::lround((window.y0 * fy - y0) * vscale));
  in = step(r, [&](VipsImage** out) {
    return vips_embed(in.get(), out, -left, -top, out_w, out_h, "extend", VIPS_EXTEND_COPY, nullptr);
  });
  // Decoded and scaled here, a strip at a time; the result is small.
  vips_image_ptr done(vips_image_copy_memory(in.get()));
  if (!done) fail(r);
  if (o != 1) {
    vips_image_set_int(done.get(), VIPS_META_ORIENTATION, o);
    done = step(r, [&](VipsImage** out) { return vips_autorot(done.get(), out, nullptr); });
  }
  return to_pixels(r, done.get());
}

rgba_image to_pixels(const image_reader& r, VipsImage* image) {
  rgba_image pixels;
  pixels.width = image->Xsize;
  pixels.height = image->Ysize;
  std::size_t size = 0;
  void* data = vips_image_write_to_memory(image, &size);
  if (data == nullptr) fail(r);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  pixels.pixels.assign(bytes, bytes + size);
  g_free(data);
  if (pixels.pixels.size() != std::size_t(pixels.width) * pixels.height * kChannels)
    throw operation_error(r.name + ": cannot scale the image: have " + std::to_string(size) +
                          " bytes, want 4 a pixel");
  return pixels;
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
  start_vips();
  const vips_image_ptr cover(vips_image_new_from_memory(cover_pixels.pixels.data(), cover_pixels.pixels.size(),
                                                        cover_pixels.width, cover_pixels.height, kChannels,
                                                        VIPS_FORMAT_UCHAR));
  if (!cover) fail(r);
  cover->Type = VIPS_INTERPRETATION_sRGB;
  int ax = 0;
  int ay = 0;
  VipsImage* cropped = nullptr;
  const int crop_w = std::clamp(static_cast<int>(std::lround(kWidth * a)), 1, cover->Xsize);
  const int crop_h = std::clamp(static_cast<int>(std::lround(kHeight * a)), 1, cover->Ysize);
  if (vips_smartcrop(cover.get(), &cropped, crop_w, crop_h, "interesting", VIPS_INTERESTING_ATTENTION,
                     "attention_x", &ax, "attention_y", &ay, nullptr) != 0)
    fail(r);
  g_object_unref(cropped);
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
