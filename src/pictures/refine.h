// Refining a dithered picture by direct binary search: pixel by pixel, the
// fixed colour that brings the picture nearest its source as the eye sees it,
// or an exchange of colours with a neighbour, swept over the picture a few
// times.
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
// The choices, on the prepare benchmark's nine photographs (median of
// diffusion / the best peer on each: blurred distance, opponent distance,
// 1 - SSIM of the blurred lightness; bench/prepare/README.md):
//   lightness and colour alike, both blurred by 1, no own term: the distance
//     falls furthest (0.61 on three photographs) but 1 - SSIM is 2.2: pixels
//     jump between unrelated hues and lightnesses, a pale sky takes green
//     dots to mend its hue
//   lightness 2.5 x, colour by 2, own term 0.02, changes only: 0.80, 0.83,
//     0.99
//   the same with exchanges: 0.83, 0.79, 0.65 (an exchange rearranges a
//     pattern that no single change improves: smoother light)
//   lightness 2 x, colour by 1.5, with exchanges (kept): 0.66, 0.77, 0.75
//     (3 sweeps instead of 4: 0.71, 0.81, 0.97)
//   lightness 1.5 x: 0.66 to 0.77, 0.78 to 0.79, 0.76 to 0.90
//   CIELAB linearised at each pixel's own colour instead of at a grey: 0.74,
//     0.82, 0.98, and a pale sky greyer; chroma losses weighted 2 x hue
//     turns: 1 - SSIM 1.15
//
// The picture is swept in bands of 40 rows, every other band at the same time
// on threads of its own, then the rest: bands swept together lie further
// apart than any change reaches, so the result is the same on every run.
//
// The pixels marked fixed are never changed (exact colours, transparency).
// At most kMaxSweeps sweeps; sweeping stops early once one changes fewer than
// 1 pixel in 1000.
#pragma once

#include <vector>

#include "pictures/fixed_colour_match.h"
#include "pictures/picture.h"

namespace qelto::pictures {

inline constexpr float kLightnessSigma = 1.0f;
inline constexpr float kColourSigma = 1.5f;
inline constexpr float kLightnessWeight = 2.0f;
inline constexpr float kOwnWeight = 0.02f;
inline constexpr int kMaxSweeps = 4;

// `target`: the source's 320 x 200 colours in linear light; `fixed`: nonzero where a pixel must stay; `indices`: the
// picture, refined in place.
void refine_by_search(const std::vector<linear_rgb>& target, const std::vector<char>& fixed,
                      const fixed_colour_table& table, screen_indices& indices);

}  // namespace qelto::pictures
