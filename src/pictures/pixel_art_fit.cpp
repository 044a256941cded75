/*
 * Turns a block grid and the user's settings into a scale and a top-left corner, then paints the
 * screen from them. place_pixel_art decides and show_pixel_art follows, so the second needs the
 * same grid the first was given. Between the two calls the caller colours the art at one pixel a
 * block. The placement is the only thing they share, and its scales must be at least 1 because the
 * painting divides by them.
 */
#include "pictures/pixel_art_fit.h"

#include <algorithm>

#include "pictures/screen_fit.h"
#include "platform/display.h"

namespace qelto::pictures {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;
constexpr int kHeight = platform::kSurfaceHeight;

std::string times(int scale_x, int scale_y) {
  return scale_x == scale_y ? std::to_string(scale_x) + " x"
                            : std::to_string(scale_x) + " x across and " + std::to_string(scale_y) + " x down";
}

// Where the art starts on one axis when `shown` screen pixels of it meet
// `screen` (centred, or at an edge for fill's crop).
int start(int shown, int screen, crop_mode crop, crop_mode at_start, crop_mode at_end) {
  if (shown > screen && crop == at_start) return 0;
  if (shown > screen && crop == at_end) return screen - shown;
  // Division drops towards zero, so an odd pixel falls at the right or bottom, whether margin or
  // cut: 5 spare gives 2 before and 3 after.
  return (screen - shown) / 2;
}

}  // namespace

art_placement place_pixel_art(const block_grid& grid, int source_width, int source_height,
                              const picture_settings& settings) {
  art_placement p;
  const std::string drawn = grid.scale > 1 ? " drawn at " + std::to_string(grid.scale) + " x" : "";
  // Tested first, so fit and crop never move a picture of the screen's own size.
  if (source_width == kWidth && source_height == kHeight) {
    // Made for the screen: the blocks back where they were.
    p.scale_x = p.scale_y = grid.scale;
    // With scale 2 and origin -1, screen column 0 shows the second half of block 0, and block 1
    // starts at column 1.
    p.left = grid.origin_x;
    p.top = grid.origin_y;
    p.note = "taken as pixel art" + drawn + ": coloured a block at a time, not scaled";
    return p;
  }
  const int w = grid.art_width;
  const int h = grid.art_height;
  if (w == kWidth && h == kHeight) {
    p.note = "taken as pixel art" + drawn + ": one pixel a block, not scaled";
    return p;
  }
  const int inside_x = std::max(1, kWidth / w);
  const int inside_y = std::max(1, kHeight / h);
  switch (settings.fit) {
    case fit_mode::fit: p.scale_x = p.scale_y = std::min(inside_x, inside_y); break;
    case fit_mode::stretch: p.scale_x = inside_x, p.scale_y = inside_y; break;
    case fit_mode::fill:
      // Rounded up so that both axes are covered: 100 x 100 art needs 4 and 2, takes 4, and is
      // shown as 400 x 400.
      p.scale_x = p.scale_y = std::max((kWidth + w - 1) / w, (kHeight + h - 1) / h);
      break;
  }
  const int shown_w = w * p.scale_x;
  const int shown_h = h * p.scale_y;
  p.left = start(shown_w, kWidth, settings.crop, crop_mode::left, crop_mode::right);
  p.top = start(shown_h, kHeight, settings.crop, crop_mode::top, crop_mode::bottom);
  if (shown_w > kWidth || shown_h > kHeight) {
    // Shares of the shown art, not of the screen: 400 shown across, centred, has left -40, so 0.2
    // is cut, 0.1 on each side.
    const double cut_x = std::max(0, shown_w - kWidth) / double(shown_w);
    const double cut_y = std::max(0, shown_h - kHeight) / double(shown_h);
    const double left = -p.left / double(shown_w);
    const double top = -p.top / double(shown_h);
    p.cut = cut_text(std::max(0.0, left), std::max(0.0, cut_x - left), std::max(0.0, top),
                     std::max(0.0, cut_y - top));
  }
  p.note = "taken as pixel art of " + std::to_string(w) + " x " + std::to_string(h) + " pixels" + drawn +
           ": shown at " + times(p.scale_x, p.scale_y) + ", a block for each pixel";
  return p;
}

screen_indices show_pixel_art(const std::vector<std::uint8_t>& art, const block_grid& grid,
                              const art_placement& placement) {
  screen_indices out{};
  for (int y = 0; y < kHeight; ++y) {
    const int dy = y - placement.top;
    // Must come before the division: -1 / 2 is 0, which would paint the first row into the margin.
    if (dy < 0) continue;
    const int j = dy / placement.scale_y;
    // j only grows with y, so the rows left keep the 0 they started with.
    if (j >= grid.art_height) break;
    for (int x = 0; x < kWidth; ++x) {
      const int dx = x - placement.left;
      if (dx < 0) continue;
      const int i = dx / placement.scale_x;
      if (i >= grid.art_width) break;
      out[std::size_t(y) * kWidth + x] = art[std::size_t(j) * grid.art_width + i];
    }
  }
  return out;
}

}  // namespace qelto::pictures
