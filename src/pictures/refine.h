// Refining a dithered picture by direct binary search: pixel by pixel, the
// fixed colour that brings the picture nearest its source as the eye sees it,
// or an exchange of colours with a neighbour, swept over the picture a few
// times.
//
// "As the eye sees it" is a model that counts the picture both ways pixels
// are averaged: as light (a monitor seen from a little way off) and as sRGB
// values (a viewer or thumbnail that scales, an emulator window with smooth
// scaling). Optimised for light alone, the search met its figures with wide
// mixes (black and white in mid-tones, green in olive and skin) that look
// darker and greener wherever the values are averaged instead.
//
// Each way, the difference between the picture and its source is taken onto
// three opponent axes (lightness, red-green, yellow-blue). In light: linearised
// CIELAB around the source's local lightness (a step in a dark area weighs as
// much as the same visible step in a light one), lightness blurred with a
// Gaussian of sigma kLightnessSigma and the colour axes wider (kColourSigma:
// the eye resolves colour more coarsely than light, as in S-CIELAB). Of the
// sRGB values: the same axes of the encoded values, all blurred by
// kSrgbSigma, weighted kSrgbWeight against the light's (in light only where
// a pale colour lies outside what the colours mix, kPaleLuminance: there the
// values would give its chroma up for lightness). The cost is the sum
// of the squares, lightness weighted kLightnessWeight^2 against colour, plus
// kOwnWeight times each pixel's own, unblurred difference (the pattern seen
// magnified). A change is kept only when it lowers the cost, so the result is
// never farther from the source, by this model, than the picture given. The
// weights and models tried, with their figures: bench/prepare/README.md.
//
// The picture is swept in bands of 40 rows, every other band at the same time
// on threads of its own, then the rest: bands swept together lie further
// apart than any change reaches, so the result is the same on every run.
//
// Each pixel takes only the colours `allowed` it (mix_simplex.h: those that
// mix its source colour with the least contrast), so that no odd hue or
// black or white speckles a colour that nearer ones can make. The pixels
// marked fixed are never changed (exact colours, transparency).
// At most kMaxSweeps sweeps; sweeping stops early once one changes fewer than
// 1 pixel in 1000.
#pragma once

#include <vector>

#include "pictures/fixed_colour_match.h"
#include "pictures/mix_simplex.h"
#include "pictures/picture.h"

namespace qelto::pictures {

inline constexpr float kLightnessSigma = 1.0f;
inline constexpr float kColourSigma = 1.5f;
inline constexpr float kLightnessWeight = 2.0f;
inline constexpr float kSrgbSigma = 1.5f;
inline constexpr float kSrgbWeight = 2.0f;
inline constexpr float kOwnWeight = 0.05f;
// Luminance above which a colour outside the mixable hull counts in light only.
inline constexpr float kPaleLuminance = 0.45f;
inline constexpr int kMaxSweeps = 4;

// `target`: the source's 320 x 200 colours in linear light; `fixed`: nonzero where a pixel must stay; `indices`: the
// picture, refined in place.
void refine_by_search(const std::vector<linear_rgb>& target, const std::vector<char>& fixed,
                      const std::vector<colour_set>& allowed, const fixed_colour_table& table,
                      screen_indices& indices);

}  // namespace qelto::pictures
