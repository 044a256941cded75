#include "pictures/mix_simplex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qelto::pictures {
namespace {

using vec3 = std::array<double, 3>;

constexpr float kLeastShare = 0.03f;

vec3 of(const lab& c) { return {c.l, c.a, c.b}; }
vec3 minus(const vec3& x, const vec3& y) { return {x[0] - y[0], x[1] - y[1], x[2] - y[2]}; }
double dot(const vec3& x, const vec3& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; }

// The inverse of the matrix with rows r0, r1, r2, or false when it is (near)
// singular: four colours in one plane make no tetrahedron.
bool inverted(const vec3& r0, const vec3& r1, const vec3& r2, std::array<double, 9>& out) {
  const double det = r0[0] * (r1[1] * r2[2] - r1[2] * r2[1]) - r0[1] * (r1[0] * r2[2] - r1[2] * r2[0]) +
                     r0[2] * (r1[0] * r2[1] - r1[1] * r2[0]);
  const double scale = std::sqrt(dot(r0, r0) * dot(r1, r1) * dot(r2, r2));
  if (std::abs(det) <= 1e-6 * scale) return false;
  out = {(r1[1] * r2[2] - r1[2] * r2[1]) / det, (r0[2] * r2[1] - r0[1] * r2[2]) / det,
         (r0[1] * r1[2] - r0[2] * r1[1]) / det, (r1[2] * r2[0] - r1[0] * r2[2]) / det,
         (r0[0] * r2[2] - r0[2] * r2[0]) / det, (r0[2] * r1[0] - r0[0] * r1[2]) / det,
         (r1[0] * r2[1] - r1[1] * r2[0]) / det, (r0[1] * r2[0] - r0[0] * r2[1]) / det,
         (r0[0] * r1[1] - r0[1] * r1[0]) / det};
  return true;
}

vec3 times(const std::array<double, 9>& m, const vec3& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

}  // namespace

mix_simplices::mix_simplices(const std::array<lab, kColours>& points) : points_(points) {
  // Every four colours whose circumsphere holds no other colour (brute force:
  // 1,820 sets of four, once).
  std::array<vec3, kColours> p;
  for (int i = 0; i < kColours; ++i) p[i] = of(points_[i]);
  for (int a = 0; a < kColours; ++a)
    for (int b = a + 1; b < kColours; ++b)
      for (int c = b + 1; c < kColours; ++c)
        for (int d = c + 1; d < kColours; ++d) {
          // The centre x: 2 (p_k - p_a) . x = |p_k|^2 - |p_a|^2 for k = b, c, d.
          const vec3 eb = minus(p[b], p[a]);
          const vec3 ec = minus(p[c], p[a]);
          const vec3 ed = minus(p[d], p[a]);
          std::array<double, 9> inv{};
          if (!inverted(eb, ec, ed, inv)) continue;
          const vec3 rhs = {(dot(p[b], p[b]) - dot(p[a], p[a])) / 2, (dot(p[c], p[c]) - dot(p[a], p[a])) / 2,
                            (dot(p[d], p[d]) - dot(p[a], p[a])) / 2};
          const vec3 centre = times(inv, rhs);
          const double r2 = dot(minus(p[a], centre), minus(p[a], centre));
          bool empty = true;
          for (int e = 0; e < kColours && empty; ++e)
            if (e != a && e != b && e != c && e != d) empty = dot(minus(p[e], centre), minus(p[e], centre)) >= r2 * (1 - 1e-9);
          if (!empty) continue;
          // Barycentric weights of b, c, d: the inverse of the matrix whose
          // columns are the edges, i.e. the transpose of the rows above.
          std::array<double, 9> bary{};
          if (!inverted({eb[0], ec[0], ed[0]}, {eb[1], ec[1], ed[1]}, {eb[2], ec[2], ed[2]}, bary)) continue;
          simplex s;
          s.vertex = {a, b, c, d};
          for (int k = 0; k < 9; ++k) s.inverse[k] = static_cast<float>(bary[k]);
          simplices_.push_back(s);
        }
}

colour_set mix_simplices::calm_colours(const lab& colour) const {
  const float p[3] = {colour.l, colour.a, colour.b};
  // Inside: the least spread (simplices of a tessellation overlap only on
  // faces, but four colours on one sphere may give two). Outside every one:
  // the one whose most negative weight is least negative.
  const simplex* best = nullptr;
  float best_spread = std::numeric_limits<float>::max();
  std::array<float, 4> best_w{};
  const simplex* nearest = nullptr;
  float nearest_low = -std::numeric_limits<float>::max();
  std::array<float, 4> nearest_w{};
  for (const simplex& s : simplices_) {
    const lab& o = points_[s.vertex[0]];
    const float d[3] = {p[0] - o.l, p[1] - o.a, p[2] - o.b};
    float w[4];
    w[1] = s.inverse[0] * d[0] + s.inverse[1] * d[1] + s.inverse[2] * d[2];
    w[2] = s.inverse[3] * d[0] + s.inverse[4] * d[1] + s.inverse[5] * d[2];
    w[3] = s.inverse[6] * d[0] + s.inverse[7] * d[1] + s.inverse[8] * d[2];
    w[0] = 1 - w[1] - w[2] - w[3];
    float low = w[0];
    for (int k = 1; k < 4; ++k) low = std::min(low, w[k]);
    if (low >= -1e-4f) {
      float spread = 0;
      for (int k = 0; k < 4; ++k) spread += w[k] * distance_squared(points_[s.vertex[k]], colour);
      if (spread < best_spread) {
        best_spread = spread;
        best = &s;
        best_w = {w[0], w[1], w[2], w[3]};
      }
    } else if (low > nearest_low) {
      nearest_low = low;
      nearest = &s;
      nearest_w = {w[0], w[1], w[2], w[3]};
    }
  }
  const simplex* chosen = best != nullptr ? best : nearest;
  const std::array<float, 4>& weights = best != nullptr ? best_w : nearest_w;
  // A vertex that takes (almost) no part in the mix is left out: a colour on
  // an edge (a grey between two greys) mixes from that edge's two colours.
  colour_set set = 0;
  if (chosen != nullptr)
    for (int k = 0; k < 4; ++k)
      if (weights[k] > kLeastShare) set = static_cast<colour_set>(set | 1u << chosen->vertex[k]);
  int closest = 0;
  for (int i = 1; i < kColours; ++i)
    if (distance_squared(points_[i], colour) < distance_squared(points_[closest], colour)) closest = i;
  return static_cast<colour_set>(set | 1u << closest);
}

lab as_point(const linear_rgb& c) { return {100 * c.red, 100 * c.green, 100 * c.blue}; }

colour_set calm_colours(const linear_rgb& colour) {
  static const auto [perceived, light] = [] {
    const fixed_colour_table& table = fixed_colour_set();
    std::array<lab, kColours> in_light{};
    for (int i = 0; i < kColours; ++i) in_light[i] = as_point(table.linear[i]);
    return std::pair{mix_simplices(table.lab_colours), mix_simplices(in_light)};
  }();
  return static_cast<colour_set>(perceived.calm_colours(to_lab(colour)) | light.calm_colours(as_point(colour)));
}

}  // namespace qelto::pictures
