// Pixel art: a picture made of flat blocks, each block one pixel of the art
// as drawn, at a whole-number scale of 1 to kMaxPixelArtScale. It is taken
// back to one pixel a block, coloured at that size and shown at a whole scale
// with nearest neighbour (prepare.h), instead of being resampled (which blurs
// the block edges into fringes of colours the art never had) or dithered a
// screen pixel at a time (which breaks its blocks up).
//
// The grid is told from where the colour changes: along each axis, the
// positions where a pixel differs from the one before it in some row (or
// column). Flat k x k blocks put every such edge at the same place modulo k,
// so the blocks' size is the greatest common divisor of the edges' distances;
// a photograph changes between almost every two pixels (a divisor of 1 within
// its first rows). Taken as art, with colours compared as decoded (sRGB, alpha
// included), when one of these holds:
//   - the divisor is 2 .. kMaxPixelArtScale on both axes alike, from at least
//     kMinGridEdges edges on each axis: art at that scale, its grid where the
//     edges fall (a partial block at the picture's edge allowed: art inside a
//     frame), and its one-pixel-a-block size no larger than the screen;
//   - the image is k x 320 by k x 200 (2 <= k <= kMaxPixelArtScale), it has
//     an edge on each axis and every edge lies at a multiple of k: the
//     screen's picture drawn at k x (made of large flat shapes, with fewer
//     edges);
//   - the image is smaller than the screen and drawn a pixel at a time: at
//     least kMinGridEdges edges on each axis, at most kMaxArtColours colours,
//     at least kArtFlatShare of its pixels equal to the one to their right or
//     below, and at most kArtSmoothShare of the unequal neighbours a small
//     step apart (every component within kSmoothStep): a sprite or a sheet of
//     them. A small photograph has thousands of colours; a small grey one
//     fewer than 256, but most of its unequal neighbours differ by small
//     steps, where a sprite sheet's differ by large ones.
#pragma once

#include <optional>

#include "pictures/picture.h"

namespace qelto::pictures {

inline constexpr int kMaxPixelArtScale = 8;
inline constexpr int kMinGridEdges = 8;
inline constexpr int kMaxArtColours = 256;
inline constexpr double kArtFlatShare = 0.5;
inline constexpr double kArtSmoothShare = 0.25;
inline constexpr int kSmoothStep = 12;

// Where the blocks lie: block (i, j) covers the pixels x from origin_x + i *
// scale and y from origin_y + j * scale, `scale` of each, cut at the image's
// edges.
struct block_grid {
  int scale = 1;     // 1..kMaxPixelArtScale
  int origin_x = 0;  // -(scale - 1)..0: below 0 the first block is cut by the left edge
  int origin_y = 0;
  int art_width = 0;   // blocks across, 1..320
  int art_height = 0;  // blocks down, 1..200
};

// Whether an image of this size could be such art (its one-pixel-a-block
// size could fit the screen): at most 8 x 320 by 8 x 200.
bool could_be_pixel_art(int width, int height);

// k when an image of this size is k x 320 by k x 200 with 2 <= k <=
// kMaxPixelArtScale (the screen's picture drawn at k x), else 0.
int screen_multiple(int width, int height);

// Whether a strip of an image (its first rows or columns, any number of them)
// leaves room for pixel art: false when it shows a divisor of 1 on an axis.
// Lets a large photograph be ruled out without decoding it whole.
bool strip_allows_pixel_art(const rgba_image& strip);

// Gives every transparent pixel (alpha 0) the same colour, 0, 0, 0, 0: what
// a file stores under full transparency is never seen, and would otherwise
// show as edges (a sprite sheet's ground of noise under alpha 0).
void clear_hidden_colours(rgba_image& image);

// The grid when `image` is pixel art by the rules above; otherwise nothing.
// The caller clears its hidden colours first (clear_hidden_colours).
std::optional<block_grid> find_pixel_art(const rgba_image& image);

// The art one pixel a block: art_width x art_height, each pixel its block's
// first pixel inside the image.
rgba_image one_pixel_a_block(const rgba_image& image, const block_grid& grid);

}  // namespace qelto::pictures
