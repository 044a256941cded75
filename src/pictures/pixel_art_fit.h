// Showing pixel art (pixel_art.h), coloured one pixel a block, on the 320 x
// 200 screen: each of its pixels becomes a whole block of screen pixels
// (nearest neighbour at a whole-number scale), so that blocks stay blocks and
// no colour appears that the art's own pixels did not get.
//
//   an image of 320 x 200    the art's blocks where they were: not scaled
//   k x 320 by k x 200 art   one pixel a block, not scaled
//   other art                at the largest whole scale the fit allows:
//                            fit      the largest that lies inside the screen,
//                                     centred, the rest colour 0
//                            fill     the smallest that covers the screen,
//                                     cropped as `crop` says (attention: the
//                                     centre)
//                            stretch  each axis on its own, the largest that
//                                     lies inside, centred
//
// Whole scales, the same across and down (stretch aside): the screen's pixels
// are taken as square for block art whatever the aspect, as for a picture of
// 320 x 200. (The 4:3 monitor's pixels are 6 : 5; only 6 x across by 5 x down
// keeps that exactly, and smaller scales would be off by up to a half.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture.h"
#include "pictures/picture_settings.h"
#include "pictures/pixel_art.h"

namespace qelto::pictures {

struct art_placement {
  int scale_x = 1;  // screen pixels across and down for one pixel of the art, 1..
  int scale_y = 1;
  int left = 0;     // where the art's pixel (0, 0) begins on the screen (below 0: cut)
  int top = 0;
  std::string cut;   // what fill cut off (screen_fit.h's words), else empty
  std::string note;  // "taken as pixel art drawn at 2 x: ..." for the user
};

// Where art with `grid` taken from a source_width x source_height image goes.
art_placement place_pixel_art(const block_grid& grid, int source_width, int source_height,
                              const picture_settings& settings);

// The screen: each pixel the index of the art pixel over it, colour 0 where
// none is. `art` holds grid.art_width x grid.art_height indices, row by row.
screen_indices show_pixel_art(const std::vector<std::uint8_t>& art, const block_grid& grid,
                              const art_placement& placement);

}  // namespace qelto::pictures
