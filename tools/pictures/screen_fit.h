// Bringing an image to the 320 x 200 screen: scaling, cropping or padding.
//
//   fill     scale to cover the screen, crop the middle (no borders)
//   fit      scale to lie inside the screen, centred; the rest is transparent
//            (it becomes colour 0)
//   stretch  scale each axis on its own to the whole screen
//
// On the game's DOS screen 320 x 200 pixels filled a 4:3 monitor, each pixel
// 20 % taller than wide: with pixel_aspect::four_three the image's own
// (square) pixels are kept in shape on that monitor; with square the screen's
// pixels are taken as square. An image of exactly 320 x 200 is taken as made
// for the screen and returned as it is, whatever the mode.
//
// Resampling is stb_image_resize's, in linear light (sRGB decoded and
// encoded again), alpha premultiplied, with its default filters: Mitchell
// (a weighted average over the covered source pixels) when shrinking,
// Catmull-Rom when enlarging.
#pragma once

#include "pictures/image_input.h"

namespace qelto::movingdat {

enum class fit_mode { fill, fit, stretch };
enum class pixel_aspect { four_three, square };
// Which part of the image --fit fill keeps when it is cropped to the screen.
enum class crop_mode { centre, attention, top, bottom, left, right };

// A 320 x 200 RGBA image. Throws operation_error when resampling fails.
rgba_image fit_to_screen(const rgba_image& image, fit_mode fit, pixel_aspect aspect);

}  // namespace qelto::movingdat
