// The prepare chain: an ordinary image made into a picture of the sixteen
// fixed colours for the 320 x 200 screen, in one function over its steps
// (as libvips' thumbnail build is one function over load, rotate, colour,
// resize and crop). Each step takes its decision once:
//
//   read       the file opened, its kind told from its bytes, its header
//              checked against the limits (image_input.h)
//   orient and colour
//              done by the decode of every later step: EXIF orientation
//              applied, the colours converted to 8-bit sRGB (screen_fit.h),
//              so that every decision sees the colours the output sees
//   classify   what the picture is taken as (picture_kind): pixel art
//              (flat blocks at a whole scale, pixel_art.h; told from the
//              image decoded at its own size, a large one only after its
//              first rows leave room for art, or, where a strip costs a
//              whole decode, when it is k x 320 by k x 200), made for the
//              screen (exactly 320 x 200), drawn (flat grounds and strokes,
//              drawn_content.h) or a photograph
//   fit        brought to 320 x 200 as the kind needs: pixel art one pixel a
//              block, shown later at a whole scale (pixel_art_fit.h), a
//              drawing shrunk in sRGB, a photograph in linear light
//              (screen_fit.h), by the user's fit, crop and aspect
//   reduce     the colour mapping chosen (the nearest colour for a picture
//              all but in the fixed colours already, near_exact.h; else the
//              user's dither) and run (dither.h); pixel art is reduced one
//              pixel a block, laid at the top left of a screen of colour 0
//              (no error is carried into it), then enlarged with nearest
//              neighbour
//   write      the caller's: a GIF (movingdat prepare) or a record of the
//              data file (movingdat pack)
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pictures/dither.h"
#include "pictures/image_input.h"
#include "pictures/picture_settings.h"
#include "platform/display.h"

namespace qelto::pictures {

// What a picture was taken as.
enum class picture_kind {
  screen_sized,  // exactly 320 x 200: made for the screen, never resampled
  pixel_art,     // flat blocks at a whole scale: coloured one pixel a block
  drawn,         // flat grounds, strokes or text: shrunk in sRGB
  photograph,    // the rest: shrunk in linear light
};

struct prepared_picture {
  int source_width = 0;  // the image as read (as shown: its orientation applied)
  int source_height = 0;
  picture_kind kind = picture_kind::photograph;
  screen_indices indices{};  // 0..15, row by row
  // What the user should know, one line each, in this order: what the fitting
  // cut ("cropped 15 % from the left and right"), then what it assumed or took
  // the picture as ("taken as pixel art drawn at 2 x: one pixel a block, not
  // scaled"). movingdat prints them as "movingdat: NAME: LINE".
  std::vector<std::string> notes;

  // An image of exactly 320 x 200, taken as made for the screen.
  bool screen_sized() const {
    return source_width == platform::kSurfaceWidth && source_height == platform::kSurfaceHeight;
  }
};

// Throws operation_error "NAME: <reason>" when decoding fails (a truncated
// or damaged file) or memory runs out.
prepared_picture prepare_picture(const opened_image& image, const picture_settings& settings);

// The same from a file; also throws what open_image throws.
prepared_picture prepare_picture(const std::filesystem::path& image, const picture_settings& settings);

// The reduce step alone: a 320 x 200 picture to the fixed colours, the
// nearest colour for a picture all but in them already (near_exact.h), else
// by `mode` (dither.h).
screen_indices reduce_colours(const rgba_image& picture, dither_mode mode);

}  // namespace qelto::pictures
