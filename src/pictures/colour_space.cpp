/*
 * Converts sRGB bytes to linear light through a table and back by formula, and linear light to
 * CIELAB by way of white-relative XYZ.
 */
#include "pictures/colour_space.h"

#include <algorithm>
#include <cmath>

namespace qelto::pictures {
namespace {

float decode_srgb(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float encode_srgb(float v) {
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// CIELAB's f(t): a cube root, with a straight piece near black.
float lab_f(float t) {
  constexpr float kDelta = 6.0f / 29.0f;
  // Both pieces give 6/29 at t = kDelta cubed, so the curve has no jump there.
  return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0f / 29.0f;
}

}  // namespace

const std::array<float, 256>& srgb_to_linear_table() {
  // Built once, on the first call; C++ makes that initialisation thread-safe.
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = decode_srgb(static_cast<float>(i) / 255.0f);
    return t;
  }();
  return table;
}

std::uint8_t to_srgb8(float linear) {
  // Clamping first keeps the rounded result within a byte: 0.5 encodes to about 0.7354, which
  // gives 188.
  const float v = encode_srgb(std::clamp(linear, 0.0f, 1.0f));
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

lab to_lab(linear_rgb c) {
  const xyz_over_white w = to_xyz_over_white(c);
  const float fx = lab_f(w.x);
  const float fy = lab_f(w.y);
  const float fz = lab_f(w.z);
  // Black has all three at 4/29, and 116 * 4/29 cancels the 16, so l is 0.
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

}  // namespace qelto::pictures
