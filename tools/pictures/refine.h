// Refining a dithered picture by direct binary search: pixel by pixel, the
// fixed colour that brings the picture nearest its source as the eye sees it,
// swept over the picture a few times.
//
// "As the eye sees it" is a model, in linear light: the difference between
// the picture and its source is taken into a linearised CIELAB around the
// source's local lightness (so a step in a dark area weighs as much as the
// same visible step in a light one), then blurred, lightness with a Gaussian
// of sigma kLightnessSigma pixels and the two colour-opponent axes wider
// (kColourSigma: the eye resolves colour more coarsely than light, as in
// S-CIELAB); the cost is the sum of the squares, lightness weighted
// kLightnessWeight^2 against colour, plus kOwnWeight times each pixel's own,
// unblurred difference. A change is kept only when it lowers the cost, so
// the result is never farther from the source, by this model, than the
// picture given.
//
// The weights trade the measures against each other (bench/prepare/README.md):
// with lightness and colour alike, blurred by 1 pixel, and no own term, the
// blurred CIELAB distance fell furthest (0.61 of the best peer's, median of
// three photographs) but neighbouring pixels jumped between unrelated hues
// and lightnesses (1 - SSIM of the blurred lightness 2.2 x the best peer's);
// a pale sky took green dots among its blues to mend the hue. Weighting
// lightness 2.5 x and blurring colour by 2 keeps the lightness smooth (1 -
// SSIM 0.99 x) for a little of the distance (0.80 x); the own term keeps
// each pixel's colour near its source's, so hues are not mixed from far
// apart ones.
//
// The pixels marked fixed are never changed (exact colours, transparency).
// At most kMaxSweeps sweeps; sweeping stops early once one changes fewer than
// 1 pixel in 1000.
#pragma once

#include <vector>

#include "pictures/dither.h"
#include "pictures/fixed_colour_match.h"

namespace qelto::movingdat {

inline constexpr float kLightnessSigma = 1.0f;
inline constexpr float kColourSigma = 2.0f;
inline constexpr float kLightnessWeight = 2.5f;
inline constexpr float kOwnWeight = 0.02f;
inline constexpr int kMaxSweeps = 4;

// `target`: the source's 320 x 200 colours in linear light; `fixed`: nonzero where a pixel must stay; `indices`: the
// picture, refined in place.
void refine_by_search(const std::vector<linear_rgb>& target, const std::vector<char>& fixed,
                      const fixed_colour_table& table, screen_indices& indices);

}  // namespace qelto::movingdat
