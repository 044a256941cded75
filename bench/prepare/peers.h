// The programs a modder could use instead of movingdat prepare, each held to
// the sixteen fixed colours, run on a 320 x 200 PNG:
//
//   IM FS         convert SRC -dither FloydSteinberg -remap PALETTE OUT
//   IM Riemersma  convert SRC -dither Riemersma -remap PALETTE OUT
//   pnmremap      pngtopnm SRC | pnmremap -fs -mapfile=PALETTE.ppm
//   Pillow        Image.quantize(palette=PALETTE, dither=FLOYDSTEINBERG)
//   gifsicle      convert SRC TMP.gif (256 colours), then
//                 gifsicle --use-colormap PALETTE --dither (Floyd-Steinberg)
//   gifsicle ord  the same with --dither=ordered, the peer of --dither ordered
//   libimagequant its C API: the sixteen colours added with
//                 liq_image_add_fixed_color, max_colors 16, dithering 1.0
//
// A peer whose program is missing is left out (available() false).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "blurred_distance.h"

namespace qelto::bench {

struct peer_tools {
  std::string convert = "/usr/bin/convert";
  std::filesystem::path palette_gif;  // the 16 colours, 16 x 1
  std::filesystem::path palette_ppm;
  std::filesystem::path scratch;      // where results are written
};

struct peer {
  std::string name;
  bool ordered = false;  // an ordered dither (the peer of --dither ordered)
  std::function<bool()> available;
  // The result for a 320 x 200 sRGB PNG.
  std::function<rgb_picture(const std::filesystem::path& source)> run;
};

std::vector<peer> make_peers(const peer_tools& tools);

}  // namespace qelto::bench
