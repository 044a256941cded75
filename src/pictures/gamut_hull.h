// The colours the sixteen fixed colours can show by mixing: their convex hull
// in linear light. Any colour inside it is a blend of fixed colours that the
// eye, a little way off, sees as that colour; a colour outside it cannot be
// shown. The ordered dither (pattern_dither.h) brings each colour in before
// it plans a mix, so that no plan seeks what no mix shows; the diffusion does
// not (its start clamps per component and its search weighs what is shown).
//
//   map_into_hull   a colour outside the hull moved onto it along a line of
//                   constant luminance towards the grey axis (lightness and
//                   hue kept, chroma given up); one inside returned as it is.
//                   Luminance above the white's or below zero is first
//                   clamped.
//   fit_into_hull   the same, but the grey that the line aims at may also be
//                   lighter or darker than the colour: of a few such lines
//                   the one that lands nearest in CIELAB is taken (a bright
//                   yellow keeps more chroma as a darker yellow than as a
//                   pale one). For the source colours, once per pixel.
#pragma once

#include <vector>

#include "pictures/colour_space.h"

namespace qelto::pictures {

class gamut_hull {
 public:
  // The hull of `colours` (at least four, not all in one plane).
  explicit gamut_hull(const std::vector<linear_rgb>& colours);

  bool contains(const linear_rgb& c) const;
  linear_rgb map_into_hull(const linear_rgb& c) const;
  linear_rgb fit_into_hull(const linear_rgb& c) const;

 private:
  struct plane {
    linear_rgb normal;  // outward
    float offset = 0;   // inside: dot(normal, c) <= offset
  };
  // How far along anchor + t (c - anchor), 0..1, the line stays inside.
  float reach(const linear_rgb& anchor, const linear_rgb& c) const;
  linear_rgb toward(const linear_rgb& anchor, const linear_rgb& c) const;

  std::vector<plane> planes_;
  float white_luminance_ = 1;
};

// The hull of the sixteen fixed colours, built once.
const gamut_hull& fixed_colour_hull();

}  // namespace qelto::pictures
