#include "pictures/gamut_hull.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pictures/fixed_colour_match.h"

namespace qelto::pictures {
namespace {

linear_rgb minus(const linear_rgb& x, const linear_rgb& y) {
  return {x.red - y.red, x.green - y.green, x.blue - y.blue};
}

float dot(const linear_rgb& x, const linear_rgb& y) {
  return x.red * y.red + x.green * y.green + x.blue * y.blue;
}

linear_rgb cross(const linear_rgb& x, const linear_rgb& y) {
  return {x.green * y.blue - x.blue * y.green, x.blue * y.red - x.red * y.blue,
          x.red * y.green - x.green * y.red};
}

// Points this close to a plane lie on it (linear light).
constexpr float kOnPlane = 1e-5f;

// The greys that fit_into_hull's lines may aim at besides the colour's own
// luminance: fractions of the way to black and to white.
constexpr float kAnchorShifts[] = {-0.5f, -0.25f, 0.25f, 0.5f};

}  // namespace

gamut_hull::gamut_hull(const std::vector<linear_rgb>& colours) {
  // Sixteen points: every plane through three of them that has all the others
  // on one side bounds the hull. Planes found more than once (a face with four
  // or more corners) are kept once.
  const std::size_t n = colours.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      for (std::size_t k = j + 1; k < n; ++k) {
        linear_rgb normal = cross(minus(colours[j], colours[i]), minus(colours[k], colours[i]));
        const float length = std::sqrt(dot(normal, normal));
        if (length < 1e-6f) continue;  // three points in a line
        normal = {normal.red / length, normal.green / length, normal.blue / length};
        float offset = dot(normal, colours[i]);
        bool above = false;
        bool below = false;
        for (const linear_rgb& c : colours) {
          const float d = dot(normal, c) - offset;
          above |= d > kOnPlane;
          below |= d < -kOnPlane;
        }
        if (above && below) continue;
        if (above) {
          normal = {-normal.red, -normal.green, -normal.blue};
          offset = -offset;
        }
        const bool known = std::any_of(planes_.begin(), planes_.end(), [&](const plane& p) {
          return dot(p.normal, normal) > 1 - 1e-6f && std::fabs(p.offset - offset) < kOnPlane;
        });
        if (!known) planes_.push_back({normal, offset});
      }
  // The lightest grey among the colours (the hull's top on the grey axis).
  white_luminance_ = 0;
  for (const linear_rgb& c : colours)
    if (std::fabs(c.red - c.green) < 1e-6f && std::fabs(c.green - c.blue) < 1e-6f)
      white_luminance_ = std::max(white_luminance_, luminance(c));
}

bool gamut_hull::contains(const linear_rgb& c) const {
  for (const plane& p : planes_)
    if (dot(p.normal, c) > p.offset + kOnPlane) return false;
  return true;
}

float gamut_hull::reach(const linear_rgb& anchor, const linear_rgb& c) const {
  const linear_rgb direction = minus(c, anchor);
  float t = 1;
  for (const plane& p : planes_) {
    const float rise = dot(p.normal, direction);
    if (rise <= 0) continue;
    t = std::min(t, std::max(0.0f, (p.offset - dot(p.normal, anchor)) / rise));
  }
  return t;
}

linear_rgb gamut_hull::toward(const linear_rgb& anchor, const linear_rgb& c) const {
  const float t = reach(anchor, c);
  const linear_rgb d = minus(c, anchor);
  return {anchor.red + t * d.red, anchor.green + t * d.green, anchor.blue + t * d.blue};
}

linear_rgb gamut_hull::map_into_hull(const linear_rgb& c) const {
  const float y = std::clamp(luminance(c), 0.0f, white_luminance_);
  return toward({y, y, y}, c);
}

linear_rgb gamut_hull::fit_into_hull(const linear_rgb& c) const {
  if (contains(c)) return c;
  const lab want = to_lab(linear_rgb{std::clamp(c.red, 0.0f, 1.0f), std::clamp(c.green, 0.0f, 1.0f),
                                     std::clamp(c.blue, 0.0f, 1.0f)});
  linear_rgb best = map_into_hull(c);
  float best_distance = distance_squared(want, to_lab(best));
  const float y = std::clamp(luminance(c), 0.0f, white_luminance_);
  for (float shift : kAnchorShifts) {
    const float g = shift < 0 ? y * (1 + shift) : y + (white_luminance_ - y) * shift;
    const linear_rgb candidate = toward({g, g, g}, c);
    const float d = distance_squared(want, to_lab(candidate));
    if (d < best_distance) {
      best_distance = d;
      best = candidate;
    }
  }
  return best;
}

const gamut_hull& fixed_colour_hull() {
  static const gamut_hull hull = [] {
    const fixed_colour_table& table = fixed_colour_set();
    return gamut_hull(std::vector<linear_rgb>(table.linear.begin(), table.linear.end()));
  }();
  return hull;
}

}  // namespace qelto::pictures
