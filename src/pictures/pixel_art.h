// Pixel art drawn at a whole multiple of the screen: a 640 x 400 (or 960 x
// 600, ...) image made of flat 2 x 2 (3 x 3, ...) blocks is the 320 x 200
// picture each pixel enlarged. It is given back pixel for pixel, one pixel a
// block, instead of being resampled (which blurs the block edges into halos)
// or cropped to the 4:3 shape: the screen's own pixels were drawn for it.
#pragma once

#include <optional>

#include "pictures/picture.h"

namespace qelto::pictures {

inline constexpr int kMaxPixelArtScale = 8;

// Whether an image of this size could be such art: k x 320 by k x 200,
// 2 <= k <= kMaxPixelArtScale.
bool could_be_pixel_art(int width, int height);

// The 320 x 200 picture when `image` is k x 320 by k x 200 (2 <= k <=
// kMaxPixelArtScale) and every k x k block has one colour (alpha included);
// otherwise nothing.
std::optional<rgba_image> pixel_art_reduced(const rgba_image& image);

}  // namespace qelto::pictures
