// Bringing an opened image (image_input.h) to the 320 x 200 screen: decoded,
// turned by its EXIF orientation, its colours converted to sRGB, scaled and
// cropped or padded.
//
//   fill     scale to cover the screen and crop what lies outside; `crop`
//            chooses what is kept:
//              centre     the middle
//              attention  the most interesting part (libvips' attention
//                         search: edges, skin tones and saturated colour)
//              top, bottom, left, right   that edge
//   fit      scale to lie inside the screen, centred; the rest is transparent
//            (it becomes colour 0)
//   stretch  scale each axis on its own to the whole screen
//
// On the game's DOS screen 320 x 200 pixels filled a 4:3 monitor, each pixel
// 20 % taller than wide: with pixel_aspect::four_three (the default) the
// image's own (square) pixels keep their shape on that monitor; with square
// the screen's pixels are taken as square. An image of exactly 320 x 200 (as
// shown) is taken as made for the screen and never resampled, whatever the
// mode. (Pixel art is the prepare chain's, prepare.h: it takes the image
// decoded whole, at its own size, and gives it back a pixel a block.)
//
// Colour: an embedded ICC profile is converted to sRGB (relative colorimetric
// intent); CMYK without a profile goes through libvips' standard CMYK
// profile; grey, 16-bit and other interpretations become 8-bit sRGB.
//
// Resampling is libvips', in `light` (linear light by default: sRGB decoded
// and encoded again), alpha premultiplied: when shrinking, a box average down
// to twice the size (in 16-bit linear light for an 8-bit image without
// alpha) and then the Mitchell filter; Catmull-Rom when enlarging.
// Shrink-on-load comes first where the format has it (JPEG DCT scaling, WebP's
// scaled decode), never below 1.5 times the size shown, so that the rest of
// the averaging is still done in `light`. Large images are decoded as they are
// scaled, a strip at a time: memory does not grow with the image.
#pragma once

#include <string>
#include <vector>

#include "pictures/image_input.h"

namespace qelto::pictures {

enum class fit_mode { fill, fit, stretch };
enum class pixel_aspect { four_three, square };
enum class crop_mode { centre, attention, top, bottom, left, right };
enum class light_space { linear, srgb };

struct fit_settings {
  fit_mode fit = fit_mode::fill;
  pixel_aspect aspect = pixel_aspect::four_three;
  crop_mode crop = crop_mode::centre;  // fill only
  light_space light = light_space::linear;
};

struct screen_picture {
  rgba_image pixels;               // 320 x 200
  std::string cut;                 // what fill cut off, "cropped 15 % from the left and right"
                                   // (of the width, in all), "cropped 10 % from the top and 5 %
                                   // from the bottom"; empty when under 1 % was cut
  std::vector<std::string> notes;  // what else the user should know ("its colour profile is
                                   // damaged; its colours were taken as sRGB")
};

// Decode and scale: the two functions below are the only way pixels come out
// of an opened image. Both throw operation_error "NAME: <reason>" when
// decoding fails (a truncated or damaged file) or memory runs out.
screen_picture fit_to_screen(const opened_image& image, const fit_settings& settings);

// The whole image at its own size, as shown (oriented, 8-bit sRGB and
// alpha), not resampled; what was assumed is added to `notes`.
rgba_image decoded_whole(const opened_image& image, std::vector<std::string>& notes);

// The same for a strip of the first `lines` lines of the image as stored
// (the first its decoder gives; all of them when it has fewer), oriented as
// shown: the shown image's top or bottom rows, or, turned a quarter, its left
// or right columns. Decoded as far as the format lets a decode stop early.
rgba_image decoded_strip(const opened_image& image, int lines, std::vector<std::string>& notes);

// Whether decoded_strip costs only the lines asked for (our own readers; PNG,
// JPEG and TIFF). Elsewhere (WebP, HEIC, AVIF through libvips) a strip costs a
// whole decode.
bool decodes_rows_alone(const opened_image& image);

// "cropped 15 % from the left and right", "cropped 10 % from the top and 5 %
// from the bottom", or empty when under 1 % was cut: what was cut from each
// side, as a share (0..1) of the image's width (left, right) or height.
std::string cut_text(double left, double right, double top, double bottom);

}  // namespace qelto::pictures
