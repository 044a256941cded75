// The fixed colours that mix a colour with the least contrast.
//
// Of all the ways to make a colour as a blend of four fixed colours, the one
// whose colours lie nearest it (the least spread: the sum of w_i |c_i - p|^2,
// the mix's own variance) is the tetrahedron of the Delaunay tessellation of
// the sixteen colours that holds it. Its mean is nearly the same whether the
// pixels add up as light or as sRGB values, and magnified it shows the least
// texture: olive from yellow, green and brown, not from green and black. The
// tessellation is made twice: in CIELAB, where distance is how unlike two
// colours look, and in linear light, where a mix adds up (a colour inside a
// CIELAB tetrahedron may lie outside what its colours make as light).
//
// A vertex with (almost) no share in the mix is left out, so a grey between
// two greys mixes from those two. A colour outside the sixteen colours' hull
// (no tetrahedron holds it) takes the tetrahedron it lies least far outside.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pictures/colour_space.h"
#include "pictures/fixed_colour_match.h"

namespace qelto::pictures {

using colour_set = std::uint16_t;  // bit i: fixed colour i
inline constexpr colour_set kAllColours = 0xFFFF;
static_assert(kColours <= 16);

// The Delaunay tessellation of sixteen points (colours in some space, taken
// as three coordinates in a lab).
class mix_simplices {
 public:
  explicit mix_simplices(const std::array<lab, kColours>& points);

  // The vertices of the least-spread tetrahedron holding p that take part in
  // its mix, and the point nearest p.
  colour_set calm_colours(const lab& p) const;

 private:
  struct simplex {
    std::array<int, 4> vertex{};
    std::array<float, 9> inverse{};  // of the 3 x 3 edge matrix from vertex 0, row by row
  };
  std::vector<simplex> simplices_;
  std::array<lab, kColours> points_{};
};

// The fixed colours that may mix `colour`: those of its tetrahedron in
// CIELAB (the least contrast as seen) and in linear light (a mix that
// reaches it as light adds up).
colour_set calm_colours(const linear_rgb& colour);

}  // namespace qelto::pictures
