/*
 * Turns rows of pixels into a scaled picture in two passes, across as the rows arrive and down at
 * the end. The constructor plans both axes and works out every output pixel's filter weights once.
 * Each add_row sums a source row into running box totals; once a box has all its rows,
 * emit_box_row averages it, filters it across and stores one row of the output's width. finish
 * flushes the last box, filters the stored rows down and rounds the floats to 16 bits. Rows carry
 * no index, so they must come in order, and finish after them.
 */
#include "pictures/resample.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "pictures/colour_space.h"

namespace qelto::pictures {
namespace {

constexpr int kEncodeSteps = 4096;  // linear light to sRGB: a table, interpolated

double srgb_to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double linear_to_srgb(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

// Coded value -> what is averaged (linear light or the coded value), 0..1.
struct decode_tables {
  std::array<float, 256> linear8{}, coded8{};
  std::vector<float> linear16, coded16;
  std::array<float, kEncodeSteps + 1> encode{};  // linear 0..1 in steps -> sRGB-coded 0..1
  decode_tables() : linear16(65536), coded16(65536) {
    for (int v = 0; v < 256; ++v) {
      coded8[v] = float(v / 255.0);
      linear8[v] = srgb_to_linear_table()[std::size_t(v)];  // the library's one 8-bit decode
    }
    for (int v = 0; v < 65536; ++v) {
      coded16[v] = float(v / 65535.0);
      linear16[v] = float(srgb_to_linear(v / 65535.0));
    }
    for (int i = 0; i <= kEncodeSteps; ++i) encode[i] = float(linear_to_srgb(double(i) / kEncodeSteps));
  }
};

const decode_tables& tables() {
  // Built on the first call, then shared read-only by every resampler; the language makes this
  // initialisation safe between threads.
  static const decode_tables t;
  return t;
}

float encode_linear(float l) {
  const float at = std::clamp(l, 0.0f, 1.0f) * kEncodeSteps;
  // Kept one below the last entry so that e[i + 1] exists: l = 1 gives at = 4096, i = 4095 and f =
  // 1, which lands exactly on e[4096].
  const int i = std::min(int(at), kEncodeSteps - 1);
  const float f = at - float(i);
  const auto& e = tables().encode;
  return e[i] + (e[i + 1] - e[i]) * f;
}

// Piecewise cubic in the distance from the centre, zero from 2 on. With b = 0, c = 0.5 it is 1 at
// 0 and 0 at 1, so enlarging passes through the source's values. Between 1 and 2 it dips below
// zero, so filtered results can leave 0..1 and are clamped before they are rounded.
double mitchell(double x, double b, double c) {
  x = std::abs(x);
  if (x < 1) return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
  if (x < 2)
    return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6;
  return 0;
}

struct axis {
  int source = 0;          // the image's size on this axis
  double w0 = 0, w1 = 0;   // the window
  int out = 0;
  int box = 1;             // set by plan_axis
  int begin = 0, end = 0;  // source pixels given
  int boxes = 0;
};

void plan_axis(axis& a) {
  const double shown = a.w1 - a.w0;
  const double scale = a.out / shown;  // output pixels per source pixel
  // Half the reduction, rounded down, so at least a factor of 2 is left for the filter: 2560
  // pixels to 320 is a reduction of 8, the box is 4, and 640 box pixels remain for 320.
  a.box = scale < 1 ? std::max(1, int(std::floor(1 / scale / 2))) : 1;
  // The filter's radius in source pixels, plus slack for whole boxes and rounding: 2 * 8 + 2 * 4 +
  // 1 = 25 for that example.
  const double reach = 2 * std::max(1.0, 1 / scale) + 2.0 * a.box + 1;
  a.begin = std::clamp(int(std::floor(a.w0 - reach)), 0, a.source - 1);
  a.end = std::clamp(int(std::ceil(a.w1 + reach)), a.begin + 1, a.source);
  // Rounded up, so a remainder gets a box of its own: 10 pixels in boxes of 4 make 3, the last
  // holding 2.
  a.boxes = (a.end - a.begin + a.box - 1) / a.box;
}

}  // namespace

// Fills the weights for one axis, one run per output pixel. Taps is deduced because
// strip_resampler's taps is private and a free function cannot name it.
template <typename Taps>
static void make_taps(Taps& t, const axis& a, bool mitchell_kernel) {
  t.first.assign(std::size_t(a.out), 0);
  t.count.assign(std::size_t(a.out), 0);
  t.offset.assign(std::size_t(a.out), 0);
  t.weights.clear();
  const double shown = a.w1 - a.w0;
  // A window starting between pixels is filtered even at equal size, since no source pixel lines
  // up with an output pixel.
  const bool copied = a.box == 1 && shown == a.out && a.w0 == std::floor(a.w0);
  const double scale = a.out / (shown / a.box);  // output pixels per box pixel
  const double stretch = std::min(1.0, scale);
  const double support = 2 / stretch;
  const double b = mitchell_kernel ? 1.0 / 3 : 0.0;
  const double c = mitchell_kernel ? 1.0 / 3 : 0.5;
  for (int i = 0; i < a.out; ++i) {
    t.offset[std::size_t(i)] = int(t.weights.size());
    if (copied) {
      t.first[std::size_t(i)] = std::clamp(int(a.w0) + i - a.begin, 0, a.boxes - 1);
      t.count[std::size_t(i)] = 1;
      t.weights.push_back(1);
      continue;
    }
    // The output pixel's centre, in box pixels counted from a.begin; the halves are there because
    // pixel n's centre lies at n + 0.5. With w0 and begin 0, box 4 and a reduction of 8, output
    // pixel 0 is centred at 4 / 4 - 0.5 = 0.5. The support is then 4, so lo = -3 and hi = 4, and
    // the weights of -3..-1 go to box 0.
    const double centre = (a.w0 + (i + 0.5) * shown / a.out - a.begin) / a.box - 0.5;
    const int lo = int(std::floor(centre - support)) + 1;
    const int hi = int(std::floor(centre + support));
    // Indices past the edge repeat it: the taps run over a clamped range,
    // the weights of the clamped ones added to the edge pixel.
    const int first = std::clamp(lo, 0, a.boxes - 1);
    const int last = std::clamp(hi, 0, a.boxes - 1);
    const std::size_t at = t.weights.size();
    t.weights.resize(at + std::size_t(last - first + 1), 0.0f);
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      const double w = mitchell((j - centre) * stretch, b, c);
      t.weights[at + std::size_t(std::clamp(j, first, last) - first)] += float(w);
      sum += w;
    }
    // Sampled at whole steps the kernel need not sum to 1; dividing by the sum keeps a flat area
    // at its own value.
    if (sum != 0)
      for (std::size_t k = at; k < t.weights.size(); ++k) t.weights[k] = float(t.weights[k] / sum);
    t.first[std::size_t(i)] = first;
    t.count[std::size_t(i)] = last - first + 1;
  }
}

strip_resampler::strip_resampler(const resample_plan& plan) : plan_(plan) {
  axis h{plan.source_width, plan.x0, plan.x1, plan.out_width};
  axis v{plan.source_height, plan.y0, plan.y1, plan.out_height};
  plan_axis(h);
  plan_axis(v);
  x_begin_ = h.begin;
  x_end_ = h.end;
  y_begin_ = v.begin;
  y_end_ = v.end;
  hbox_ = h.box;
  vbox_ = v.box;
  box_width_ = h.boxes;
  box_height_ = v.boxes;
  // Decided for both axes together: when either one shrinks, the other uses Mitchell too, unless
  // it is copied.
  const bool shrinking = plan.out_width < plan.x1 - plan.x0 || plan.out_height < plan.y1 - plan.y0;
  make_taps(across_, h, shrinking);
  make_taps(down_, v, shrinking);
  sums_.assign(std::size_t(box_width_) * 4, 0.0f);
  box_row_.assign(std::size_t(box_width_) * 4, 0.0f);
  // One row per box, not per source row: 4000 rows shrunk to 200 are held as 400.
  across_rows_.assign(std::size_t(box_height_) * std::size_t(plan.out_width) * 4, 0.0f);
  (void)tables();
}

namespace {

// Adds one row's pixels into the box sums, `hbox` pixels a box (the last
// box may hold fewer): premultiplied colour and alpha, four floats a box.
template <int Channels, typename T>
void add_to_boxes(const T* row, int width, int hbox, const float* decode, float* sums) {
  // Alpha is a plain share of the type's full range; it never goes through the decode table.
  constexpr float kAlphaScale = 1.0f / float(sizeof(T) == 1 ? 255 : 65535);
  for (int x0 = 0; x0 < width; x0 += hbox, sums += 4) {
    const int x1 = std::min(width, x0 + hbox);
    float r = 0, g = 0, b = 0, a = 0;
    for (const T* p = row + std::size_t(x0) * Channels; p < row + std::size_t(x1) * Channels; p += Channels) {
      if constexpr (Channels == 1) {
        const float v = decode[p[0]];
        r += v, g += v, b += v;
      } else if constexpr (Channels == 2) {
        const float w = float(p[1]) * kAlphaScale;
        const float v = decode[p[0]] * w;
        r += v, g += v, b += v, a += w;
      } else if constexpr (Channels == 3) {
        r += decode[p[0]], g += decode[p[1]], b += decode[p[2]];
      } else {
        const float w = float(p[3]) * kAlphaScale;
        r += decode[p[0]] * w, g += decode[p[1]] * w, b += decode[p[2]] * w, a += w;
      }
    }
    // Without an alpha channel each pixel counts as opaque, so the box's alpha averages to 1.
    if constexpr (Channels == 1 || Channels == 3) a = float(x1 - x0);
    sums[0] += r, sums[1] += g, sums[2] += b, sums[3] += a;
  }
}

}  // namespace

// The switch makes the channel count a compile-time constant for the inner loop; anything but 1, 2
// or 3 is read as four values a pixel.
template <typename T>
void strip_resampler::accumulate(const T* row, int channels, const float* decode) {
  const int width = x_end_ - x_begin_;
  switch (channels) {
    case 1: add_to_boxes<1>(row, width, hbox_, decode, sums_.data()); break;
    case 2: add_to_boxes<2>(row, width, hbox_, decode, sums_.data()); break;
    case 3: add_to_boxes<3>(row, width, hbox_, decode, sums_.data()); break;
    default: add_to_boxes<4>(row, width, hbox_, decode, sums_.data()); break;
  }
  if (++rows_in_box_ == vbox_) emit_box_row();
  ++rows_seen_;
}

void strip_resampler::add_row(const std::uint8_t* row, int channels) {
  // Surplus rows are dropped, so they cannot add to the sums.
  if (rows_seen_ >= y_end_ - y_begin_) return;
  accumulate(row, channels, plan_.linear ? tables().linear8.data() : tables().coded8.data());
}

void strip_resampler::add_row(const std::uint16_t* row, int channels) {
  if (rows_seen_ >= y_end_ - y_begin_) return;
  accumulate(row, channels, plan_.linear ? tables().linear16.data() : tables().coded16.data());
}

void strip_resampler::emit_box_row() {
  // With no rows summed there is nothing to average, and k below would divide by zero; finish
  // relies on this when the last box was already complete.
  if (rows_in_box_ == 0 || box_rows_done_ >= box_height_) return;
  // Each box's pixel count: the last box across may be narrower.
  const int width = x_end_ - x_begin_;
  for (int b = 0; b < box_width_; ++b) {
    const int columns = std::min(hbox_, width - b * hbox_);
    // Uses the rows really summed, so a last box cut short, by the image's edge or by finish, is
    // still a true mean.
    const float k = 1.0f / float(columns * rows_in_box_);
    for (int c = 0; c < 4; ++c) box_row_[std::size_t(b) * 4 + std::size_t(c)] = sums_[std::size_t(b) * 4 + std::size_t(c)] * k;
  }
  std::fill(sums_.begin(), sums_.end(), 0.0f);
  rows_in_box_ = 0;
  float* out = &across_rows_[std::size_t(box_rows_done_) * std::size_t(plan_.out_width) * 4];
  for (int i = 0; i < plan_.out_width; ++i) {
    const float* w = &across_.weights[std::size_t(across_.offset[std::size_t(i)])];
    const float* in = &box_row_[std::size_t(across_.first[std::size_t(i)]) * 4];
    float r = 0, g = 0, bl = 0, a = 0;
    for (int k = 0; k < across_.count[std::size_t(i)]; ++k, in += 4) {
      r += w[k] * in[0], g += w[k] * in[1], bl += w[k] * in[2], a += w[k] * in[3];
    }
    out[4 * i] = r, out[4 * i + 1] = g, out[4 * i + 2] = bl, out[4 * i + 3] = a;
  }
  ++box_rows_done_;
}

rgba16_image strip_resampler::finish() {
  // The last box may hold fewer than vbox_ rows, in which case accumulate has not emitted it.
  emit_box_row();
  const std::size_t stride = std::size_t(plan_.out_width) * 4;
  // Rows never given repeat the last one given (none given: transparent).
  for (int y = std::max(1, box_rows_done_); y < box_height_; ++y)
    std::copy_n(&across_rows_[std::size_t(y - 1) * stride], stride, &across_rows_[std::size_t(y) * stride]);
  rgba16_image out;
  out.width = plan_.out_width;
  out.height = plan_.out_height;
  out.pixels.resize(std::size_t(out.width) * std::size_t(out.height) * 4);
  std::vector<float> line(stride);
  for (int y = 0; y < out.height; ++y) {
    std::fill(line.begin(), line.end(), 0.0f);
    const float* w = &down_.weights[std::size_t(down_.offset[std::size_t(y)])];
    for (int k = 0; k < down_.count[std::size_t(y)]; ++k) {
      const float* in = &across_rows_[std::size_t(down_.first[std::size_t(y)] + k) * stride];
      for (std::size_t i = 0; i < stride; ++i) line[i] += w[k] * in[i];
    }
    std::uint16_t* o = &out.pixels[std::size_t(y) * stride];
    for (int x = 0; x < out.width; ++x) {
      const float* p = &line[std::size_t(x) * 4];
      const float a = std::clamp(p[3], 0.0f, 1.0f);
      for (int c = 0; c < 3; ++c) {
        // Undoes the premultiplication with the unclamped alpha, because overshoot from the filter
        // is in colour and alpha alike: 0.525 over 1.05 gives 0.5, where the clamped alpha would
        // give 0.525. Where alpha is zero or less the colour becomes black, which also avoids
        // dividing by zero.
        const float v = a > 0 ? p[c] / p[3] : 0.0f;
        const float coded = plan_.linear ? encode_linear(v) : std::clamp(v, 0.0f, 1.0f);
        o[4 * x + c] = std::uint16_t(std::lround(coded * 65535.0f));
      }
      o[4 * x + 3] = std::uint16_t(std::lround(a * 65535.0f));
    }
  }
  return out;
}

}  // namespace qelto::pictures
