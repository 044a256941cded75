// Colour spaces for preparing pictures: sRGB components (0..255) to linear
// light (0..1) and back, and linear light to CIELAB (D65 white), the space in
// which colour differences are judged (CIE76: the Euclidean distance).
#pragma once

#include <array>
#include <cstdint>

namespace qelto::pictures {

struct linear_rgb {
  float red = 0;  // 0..1 for colours inside the sRGB gamut
  float green = 0;
  float blue = 0;
};

struct lab {
  float l = 0;  // lightness 0..100
  float a = 0;
  float b = 0;
};

// CIE XYZ, each divided by the D65 white point's (so that white is 1, 1, 1).
struct xyz_over_white {
  float x = 0;
  float y = 0;
  float z = 0;
};

// Relative luminance (CIE Y) of a linear sRGB colour.
inline float luminance(const linear_rgb& c) {
  return 0.2126729f * c.red + 0.7151522f * c.green + 0.0721750f * c.blue;
}

// sRGB primaries to XYZ (IEC 61966-2-1), divided by the D65 white point.
inline xyz_over_white to_xyz_over_white(const linear_rgb& c) {
  return {(0.4124564f * c.red + 0.3575761f * c.green + 0.1804375f * c.blue) / 0.95047f,
          luminance(c),
          (0.0193339f * c.red + 0.1191920f * c.green + 0.9503041f * c.blue) / 1.08883f};
}

// The sRGB transfer function's inverse for every 8-bit value.
const std::array<float, 256>& srgb_to_linear_table();

inline linear_rgb to_linear(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const auto& t = srgb_to_linear_table();
  return {t[red], t[green], t[blue]};
}

// Linear light to an sRGB component, rounded; values outside 0..1 clamped.
std::uint8_t to_srgb8(float linear);

lab to_lab(linear_rgb c);

inline float distance_squared(const lab& x, const lab& y) {
  const float dl = x.l - y.l;
  const float da = x.a - y.a;
  const float db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

}  // namespace qelto::pictures
