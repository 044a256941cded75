/*
 * Compares two pictures by blurring both with the same Gaussian, converting them to CIELAB and
 * averaging the differences pixel by pixel. The public measures differ in sigma, in whether the
 * blur averages light or sRGB values, and in whether they average distances or signed shifts. Both
 * pictures go through blurred_lab separately, after a size check that makes equal indices mean
 * equal places.
 */
#include "blurred_distance.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <stb/stb_image.h>

#include "pictures/colour_space.h"

namespace qelto::bench {
namespace {

using pictures::linear_rgb;

// The weights reach three sigmas each way: sigma 1.5 gives radius 5 and 11 weights. Dividing by
// their sum makes them add up to 1, so a flat area keeps its colour.
std::vector<float> kernel(double sigma) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> k(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += k[i + radius] = static_cast<float>(std::exp(-i * i / (2 * sigma * sigma)));
  for (float& v : k) v = static_cast<float>(v / sum);
  return k;
}

// The picture blurred (separable Gaussian, edges clamped) in the given
// averaging, as CIELAB.
std::vector<pictures::lab> blurred_lab(const rgb_picture& p, double sigma, averaging how) {
  const auto k = kernel(sigma);
  const int radius = static_cast<int>(k.size() / 2);
  const int w = p.width;
  const int h = p.height;
  std::vector<linear_rgb> v(std::size_t(w) * h);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::uint8_t* s = p.pixels.data() + 3 * i;
    // In the sRGB case the struct holds encoded values, not light, until they are decoded after
    // the blur. An even mix of black and white shows the difference: averaged as light it gives
    // 0.5, averaged as sRGB values it decodes to about 0.214.
    v[i] = how == averaging::light ? pictures::to_linear(s[0], s[1], s[2])
                                   : linear_rgb{s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f};
  }
  // Blurs along one axis, chosen by dx and dy, into a new buffer because later pixels still need
  // the unblurred neighbours. Two passes at sigma 4 take 25 + 25 samples a pixel instead of 625.
  auto pass = [&](const std::vector<linear_rgb>& in, int dx, int dy) {
    std::vector<linear_rgb> out(in.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        linear_rgb sum{};
        for (int i = -radius; i <= radius; ++i) {
          const int sx = std::clamp(x + i * dx, 0, w - 1);
          const int sy = std::clamp(y + i * dy, 0, h - 1);
          const linear_rgb& c = in[std::size_t(sy) * w + sx];
          const float weight = k[i + radius];
          sum.red += c.red * weight;
          sum.green += c.green * weight;
          sum.blue += c.blue * weight;
        }
        out[std::size_t(y) * w + x] = sum;
      }
    return out;
  };
  v = pass(pass(v, 1, 0), 0, 1);
  // sRGB values to light, unrounded.
  auto decoded = [](float e) {
    return e <= 0.04045f ? e / 12.92f : std::pow((e + 0.055f) / 1.055f, 2.4f);
  };
  std::vector<pictures::lab> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    out[i] = pictures::to_lab(how == averaging::light
                                  ? v[i]
                                  : linear_rgb{decoded(v[i].red), decoded(v[i].green), decoded(v[i].blue)});
  return out;
}

void check_sizes(const rgb_picture& a, const rgb_picture& b) {
  if (a.width != b.width || a.height != b.height) throw std::runtime_error("the pictures differ in size");
}

double mean_delta_e(const rgb_picture& source, const rgb_picture& result, double sigma, averaging how) {
  check_sizes(source, result);
  const auto a = blurred_lab(source, sigma, how);
  const auto b = blurred_lab(result, sigma, how);
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += std::sqrt(static_cast<double>(pictures::distance_squared(a[i], b[i])));
  return sum / static_cast<double>(a.size());
}

}  // namespace

rgb_picture read_picture(const std::filesystem::path& path) {
  int w = 0;
  int h = 0;
  int n = 0;
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (data == nullptr)
    throw std::runtime_error(path.string() + ": cannot read: " + stbi_failure_reason());
  rgb_picture p{w, h, std::vector<std::uint8_t>(data, data + std::size_t(w) * h * 3)};
  stbi_image_free(data);
  return p;
}

double blurred_delta_e(const rgb_picture& source, const rgb_picture& result) {
  return mean_delta_e(source, result, 1.0, averaging::light);
}

double srgb_blurred_delta_e(const rgb_picture& source, const rgb_picture& result) {
  return mean_delta_e(source, result, 1.5, averaging::srgb_values);
}

// Differences are result minus source and keep their sign, so a positive l means a lighter result.
// Opposite errors cancel: +2 and -2 average to 0 here.
lab_shift blurred_shift(const rgb_picture& source, const rgb_picture& result, averaging how) {
  check_sizes(source, result);
  const auto a = blurred_lab(source, 4.0, how);
  const auto b = blurred_lab(result, 4.0, how);
  lab_shift s;
  for (std::size_t i = 0; i < a.size(); ++i) {
    s.l += b[i].l - a[i].l;
    s.a += b[i].a - a[i].a;
    s.b += b[i].b - a[i].b;
  }
  const double n = static_cast<double>(a.size());
  return {s.l / n, s.a / n, s.b / n};
}

}  // namespace qelto::bench
