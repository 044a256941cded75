// The benchmark's input pictures: pixels and colour table, made the same way
// on every run so that timings of different runs and machines compare.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qelto::bench {

struct picture {
  std::string name;                  // "flat", "dither", "noise", "photo", "interlaced", "small"
  int width = 0;                     // 1..320
  int height = 0;                    // 1..200
  int colours = 0;                   // entries of the colour table, a power of two 2..256
  std::vector<std::uint8_t> pixels;  // width * height colour indices, row by row
  std::vector<std::uint8_t> rgb;     // colours * 3 bytes, 8-bit red, green, blue
  bool interlaced = false;           // written in the four interlace passes

  std::size_t pixel_count() const { return pixels.size(); }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// 320 x 200, 16 colours: pixel art with large areas of one colour.
picture make_flat();

// 320 x 200, 16 colours: an ordered (Bayer 8 x 8) dither over smooth gradients.
picture make_dither();

// 200 x 150, 256 colours: the same kind of dither over a 256-colour ramp; a
// picture where the fixed costs of a call (palette, set-up, file) weigh most.
picture make_small();

// 320 x 200, 256 colours, every pixel random: the LZW table fills and is
// cleared again and again.
picture make_noise();

// The top 200 rows (and at most 320 columns) of a photo GIF, read with giflib;
// nothing when the file is missing or giflib cannot read it.
std::optional<picture> crop_photo(const std::filesystem::path& gif, std::string* why);

}  // namespace qelto::bench
