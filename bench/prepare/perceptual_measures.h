// Two more ways to measure how far a 16-colour picture is from its source,
// beside the blurred CIELAB distance (blurred_distance.h):
//
//   blurred_ssim_loss   1 - SSIM of the CIELAB lightness of both pictures
//                       after the same sigma-1 blur in linear light: whether
//                       the structure of light and shade survives (speckle
//                       of unrelated lightness counts against it, a small
//                       even shift does not). SSIM with an 11 x 11 Gaussian
//                       window (sigma 1.5), C1 = (0.01 * 100)^2,
//                       C2 = (0.03 * 100)^2.
//   opponent_distance   S-CIELAB style: both pictures taken from linear
//                       light to XYZ and into the colour-opponent space of
//                       Zhang and Wandell (light-dark, red-green,
//                       blue-yellow), each axis filtered by its own
//                       contrast-sensitivity kernel (sums of Gaussians,
//                       chroma much wider than light), back to XYZ, then the
//                       mean CIE76 difference in CIELAB. The kernels assume
//                       kPixelsPerDegree screen pixels per degree of view
//                       (the 320-pixel screen seen 16 degrees wide).
//
// Lower is better for both. The pictures must have the same size.
#pragma once

#include "blurred_distance.h"

namespace qelto::bench {

inline constexpr double kPixelsPerDegree = 20.0;

double blurred_ssim_loss(const rgb_picture& source, const rgb_picture& result);
double opponent_distance(const rgb_picture& source, const rgb_picture& result);

}  // namespace qelto::bench
