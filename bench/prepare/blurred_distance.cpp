#include "blurred_distance.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <stb/stb_image.h>

#include "pictures/colour_space.h"

namespace qelto::bench {
namespace {

using pictures::linear_rgb;

constexpr double kSigma = 1.0;
constexpr int kRadius = 3;  // 3 sigma

std::vector<float> kernel() {
  std::vector<float> k(2 * kRadius + 1);
  double sum = 0;
  for (int i = -kRadius; i <= kRadius; ++i)
    sum += k[i + kRadius] = static_cast<float>(std::exp(-i * i / (2 * kSigma * kSigma)));
  for (float& v : k) v = static_cast<float>(v / sum);
  return k;
}

// Separable blur, edges clamped.
std::vector<linear_rgb> blurred(const rgb_picture& p) {
  const auto k = kernel();
  const int w = p.width;
  const int h = p.height;
  std::vector<linear_rgb> light(std::size_t(w) * h);
  for (std::size_t i = 0; i < light.size(); ++i)
    light[i] = pictures::to_linear(p.pixels[3 * i], p.pixels[3 * i + 1], p.pixels[3 * i + 2]);
  auto pass = [&](const std::vector<linear_rgb>& in, int dx, int dy) {
    std::vector<linear_rgb> out(in.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        linear_rgb sum{};
        for (int i = -kRadius; i <= kRadius; ++i) {
          const int sx = std::clamp(x + i * dx, 0, w - 1);
          const int sy = std::clamp(y + i * dy, 0, h - 1);
          const linear_rgb& c = in[std::size_t(sy) * w + sx];
          const float weight = k[i + kRadius];
          sum.red += c.red * weight;
          sum.green += c.green * weight;
          sum.blue += c.blue * weight;
        }
        out[std::size_t(y) * w + x] = sum;
      }
    return out;
  };
  return pass(pass(light, 1, 0), 0, 1);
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
  if (source.width != result.width || source.height != result.height)
    throw std::runtime_error("the pictures differ in size");
  const auto a = blurred(source);
  const auto b = blurred(result);
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += std::sqrt(static_cast<double>(
        pictures::distance_squared(pictures::to_lab(a[i]), pictures::to_lab(b[i]))));
  return sum / static_cast<double>(a.size());
}

}  // namespace qelto::bench
