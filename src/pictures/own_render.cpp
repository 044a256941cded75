/*
 * Renders a window in the stored frame and turns the result upright last, so that only the final
 * step deals with orientation. render_own picks the size to decode at, then has decode_into feed
 * one of two row sinks: copy_sink when no pixel needs resampling, strip_resampler otherwise. The
 * sink says which rows and columns it wants, and its finish is called once the decoding is over.
 * The profile is applied to the finished window, before the turn.
 */
#include "pictures/own_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pictures/colour_profile.h"
#include "pictures/image_reader.h"
#include "pictures/jpeg_reader.h"
#include "pictures/png_reader.h"
#include "pictures/resample.h"
#include "pictures/webp_reader.h"

namespace qelto::pictures {
namespace {

// Shrink-on-load stops at this many times the size shown, so that the last
// third or more of the shrinking is averaged in the chosen light.
constexpr double kLeastLoadedSize = 1.5;

// A window of exactly its output size on whole pixels: the rows copied as
// they come, 8-bit, with no resampling.
class copy_sink final : public row_sink {
 public:
  copy_sink(int x0, int y0, int width, int height) : x0_(x0), y0_(y0) {
    out_.width = width;
    out_.height = height;
    out_.pixels.resize(std::size_t(width) * std::size_t(height) * 4);
  }
  int first_row() const override { return y0_; }
  int end_row() const override { return y0_ + out_.height; }
  int first_column() const override { return x0_; }
  int end_column() const override { return x0_ + out_.width; }
  // The row starts at first_column(), not at column 0 of the image. Rows must come in order from
  // first_row(), since rows_ is the only record of the position.
  void add_row(const std::uint8_t* row, int channels) override {
    // Rows past the window are dropped; without this they would be written beyond the buffer.
    if (rows_ >= out_.height) return;
    std::uint8_t* o = &out_.pixels[std::size_t(rows_++) * std::size_t(out_.width) * 4];
    for (int x = 0; x < out_.width; ++x, o += 4, row += channels) {
      // One or two channels are grey, repeated into red, green and blue; with two or four the last
      // is alpha.
      const bool colour = channels >= 3;
      o[0] = row[0];
      o[1] = row[colour ? 1 : 0];
      o[2] = row[colour ? 2 : 0];
      o[3] = channels == 2 || channels == 4 ? row[channels - 1] : 255;
    }
  }
  void add_row(const std::uint16_t* row, int channels) override {
    std::vector<std::uint8_t> narrow(std::size_t(out_.width) * std::size_t(channels));
    // Rounded to the nearest step: 65535 gives 255, 129 gives 1 and 128 gives 0.
    for (std::size_t i = 0; i < narrow.size(); ++i) narrow[i] = std::uint8_t((unsigned(row[i]) * 255 + 32767) / 65535);
    add_row(narrow.data(), channels);
  }
  // Rows never given repeat the last one given.
  rgba_image finish() {
    const std::size_t stride = std::size_t(out_.width) * 4;
    // With 3 of 5 rows given, rows 3 and 4 become copies of row 2. With none given, the
    // zero-filled row 0 is repeated, and the window is transparent black.
    for (int y = std::max(1, rows_); y < out_.height; ++y)
      std::copy_n(&out_.pixels[std::size_t(y - 1) * stride], stride, &out_.pixels[std::size_t(y) * stride]);
    // The pixels are moved out, so the sink is spent after this call.
    return std::move(out_);
  }

 private:
  int x0_, y0_;
  int rows_ = 0;
  rgba_image out_;
};

bool whole_pixels(double v) { return v == std::floor(v); }

// The size the image is decoded at: JPEG's DCT scaling (1/2, 1/4, 1/8),
// WebP's scaled decode, down to no less than kLeastLoadedSize times the
// size shown; the rest at their own size.
struct loaded_size {
  int shrink = 1;  // JPEG's
  int width = 0;
  int height = 0;
};

loaded_size loaded_for(const image_reader& r, const stored_window& w) {
  loaded_size l{1, r.stored_width, r.stored_height};
  if (!r.own_codec) return l;
  // The axis that shrinks least decides, so that neither is loaded too small. A 4000 x 3000 WebP
  // shown whole at 800 x 600 shrinks 5 times; reduce is 5 / 1.5 = 3.33, and it is loaded at 1200 x
  // 900, 1.5 times the size shown.
  const double reduce = std::min((w.x1 - w.x0) / w.out_width, (w.y1 - w.y0) / w.out_height) / kLeastLoadedSize;
  // JPEG scaling starts at a half, so it needs a reduce of at least 2, while WebP can use any
  // above 1. A PNG may pass this test but matches neither branch below and keeps its stored size.
  if (reduce < 2 && !(r.format == common::image_format::webp && reduce > 1)) return l;
  if (r.format == common::image_format::jpeg) {
    l.shrink = jpeg_shrink(reduce);
    l.width = jpeg_scaled_side(r.stored_width, l.shrink);
    l.height = jpeg_scaled_side(r.stored_height, l.shrink);
  } else if (r.format == common::image_format::webp) {
    l.width = std::max(1, int(std::lround(r.stored_width / reduce)));
    l.height = std::max(1, int(std::lround(r.stored_height / reduce)));
  }
  return l;
}

// Gives the sink the rows it asks for, from the file or the decoded pixels.
void decode_into(const image_reader& r, const loaded_size& l, row_sink& into) {
  // The shrink or size passed on must be the one the sink was planned for, as its rows and columns
  // count loaded pixels.
  if (r.own_codec && r.format == common::image_format::jpeg) {
    decode_jpeg(r.bytes, l.shrink, into, r.name);
  } else if (r.own_codec && r.format == common::image_format::png) {
    decode_png({r.file.get(), r.bytes}, into, r.name);
  } else if (r.own_codec && r.format == common::image_format::webp) {
    decode_webp(r.bytes, l.width, l.height, into, r.name);
  } else {
    const std::size_t stride = std::size_t(r.pixels.width) * 4;
    for (int y = into.first_row(); y < into.end_row(); ++y)
      into.add_row(&r.pixels.pixels[std::size_t(y) * stride + std::size_t(into.first_column()) * 4], 4);
  }
}

// The window resampled from the image as loaded.
rgba_image resampled(const image_reader& r, const stored_window& w, const loaded_size& l, bool linear,
                     std::vector<std::string>& notes) {
  // Taken from the whole-pixel sizes, not from the reduction asked for: a width of 1001 halved
  // loads as 501, so the factor is 501 / 1001, and the stored right edge falls on the loaded one.
  const double fx = double(l.width) / r.stored_width;  // loaded pixels per stored pixel
  const double fy = double(l.height) / r.stored_height;
  resample_plan plan;
  plan.source_width = l.width;
  plan.source_height = l.height;
  // Rounding in the products could carry an edge just outside the image. The far edges are clamped
  // from the near ones up, so the window never has a negative size.
  plan.x0 = std::clamp(w.x0 * fx, 0.0, double(l.width));
  plan.y0 = std::clamp(w.y0 * fy, 0.0, double(l.height));
  plan.x1 = std::clamp(w.x1 * fx, plan.x0, double(l.width));
  plan.y1 = std::clamp(w.y1 * fy, plan.y0, double(l.height));
  plan.out_width = w.out_width;
  plan.out_height = w.out_height;
  plan.linear = linear;
  strip_resampler resampler(plan);
  decode_into(r, l, resampler);
  return profile_to_srgb(resampler.finish(), r.icc, notes);
}

}  // namespace

bool has_own_decoder(const image_reader& r) { return !r.pixels.pixels.empty() || r.own_codec; }

rgba_image render_own(const image_reader& r, const stored_window& w, bool linear,
                      std::vector<std::string>& notes) {
  const loaded_size l = loaded_for(r, w);
  // Copying needs the image at its stored size, because the window is in stored pixels. Columns 10
  // to 330 shown 320 wide can be copied; 10.5 to 330.5 have the same width but must be resampled.
  const bool copied = l.width == r.stored_width && l.height == r.stored_height && whole_pixels(w.x0) &&
                      whole_pixels(w.y0) && w.x1 - w.x0 == w.out_width && w.y1 - w.y0 == w.out_height;
  rgba_image shown;
  if (copied) {
    copy_sink copy(int(w.x0), int(w.y0), w.out_width, w.out_height);
    decode_into(r, l, copy);
    shown = copy.finish();
    profile_to_srgb(shown, r.icc, notes);
  } else {
    shown = resampled(r, w, l, linear, notes);
  }
  return r.orientation == 1 ? shown : turned_upright(shown, r.orientation);
}

// Walks the upright image and looks up the stored pixel for each place. With orientation 6 a
// stored 3 x 2 image becomes 2 x 3: its top left pixel comes from stored (0, 1) and the one to the
// right from (0, 0), so the left column, read upwards, becomes the top row.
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
