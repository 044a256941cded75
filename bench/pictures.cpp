/*
 * Builds the benchmark pictures as colour indices plus an RGB table, four of them computed and one
 * cropped from a photo. Each computed picture starts as a blank of index 0 that a drawing step
 * then fills; they use integer arithmetic and a fixed seed, so their content is the same in every
 * run. The dither and small pictures share one drawing routine and differ in size and number of
 * levels.
 */
#include "pictures.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace qelto::bench {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

picture blank(std::string name, int colours, int width = kWidth, int height = kHeight) {
  picture p;
  p.name = std::move(name);
  p.width = width;
  p.height = height;
  p.colours = colours;
  p.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  p.rgb.assign(static_cast<std::size_t>(colours) * 3, 0);
  return p;
}

void fill_rect(picture& p, int left, int top, int width, int height, std::uint8_t colour) {
  for (int y = std::max(top, 0); y < std::min(top + height, p.height); ++y)
    for (int x = std::max(left, 0); x < std::min(left + width, p.width); ++x)
      p.pixels[static_cast<std::size_t>(y) * p.width + x] = colour;
}

void fill_disc(picture& p, int cx, int cy, int radius, std::uint8_t colour) {
  // Both ends are included, so a radius of 22 spans 45 pixels. Each point goes through fill_rect
  // and is clipped to the picture there.
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
        fill_rect(p, x, y, 1, 1, colour);
}

// splitmix64: a fixed sequence on every platform (std:: distributions are not).
struct splitmix64 {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

}  // namespace

picture make_flat() {
  picture p = blank("flat", 16);
  // The converter's own sixteen colours (6-bit components scaled to 8 bits).
  static constexpr char kDigits[] = "0000FFFFEE0E08520B6ABBB7E114999779E955D18406B004F94C666877788887";
  auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  // Each colour takes four digits, of which the first three are red, green and blue and the fourth
  // is skipped. A digit times 4 is a 6-bit value, and + 31 rounds the division: digit 15 gives 60,
  // then (60 * 255 + 31) / 63 = 243, which >> 2 turns back into 60.
  for (int c = 0; c < 16; ++c)
    for (int k = 0; k < 3; ++k)
      p.rgb[3 * c + k] = static_cast<std::uint8_t>((hex(kDigits[4 * c + k]) * 4 * 255 + 31) / 63);

  // Later shapes paint over earlier ones, so the order matters: the path replaces rows 170 to 199
  // of the meadow.
  fill_rect(p, 0, 0, kWidth, 130, 9);      // sky
  fill_rect(p, 0, 130, kWidth, 70, 4);     // meadow
  fill_rect(p, 0, 170, kWidth, 30, 3);     // path
  fill_disc(p, 262, 36, 22, 2);            // sun
  for (int i = 0; i < 4; ++i) {            // houses with a door and two windows
    const int left = 16 + 72 * i;
    fill_rect(p, left, 80, 56, 56, static_cast<std::uint8_t>(5 + i));
    fill_rect(p, left + 4, 68, 48, 12, 6);
    fill_rect(p, left + 22, 110, 12, 26, 0);
    fill_rect(p, left + 6, 92, 10, 10, 1);
    fill_rect(p, left + 40, 92, 10, 10, 1);
  }
  for (int i = 0; i < 10; ++i) {           // small sprites along the path
    const int left = 8 + 31 * i;
    fill_rect(p, left, 176, 8, 8, 14);
    fill_rect(p, left + 2, 178, 4, 4, 15);
  }
  return p;
}

namespace {

// An ordered (Bayer 8 x 8) dither of `levels` colours over a left-to-right
// ramp blended with rings around a point off centre; integer gradients only,
// so every machine makes the same picture.
void dither_ramp(picture& p, int levels) {
  std::array<std::array<int, 8>, 8> bayer{};  // thresholds 0..63
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      int v = 0;
      for (int bit = 0; bit < 3; ++bit) {
        const int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
        // The lowest coordinate bit sets the highest threshold bits, which keeps neighbours far
        // apart: the top left 2 x 2 cells are 0, 32 over 48, 16.
        v |= ((xb ^ yb) << (5 - 2 * bit)) | (yb << (4 - 2 * bit));
      }
      bayer[y][x] = v;
    }
  const int top = levels - 1;
  // No pixel of a 320 x 200 picture is further than 219 across and 139 down from (100, 60), so
  // rings stays below 1023.
  const int max_r2 = 220 * 220 + 140 * 140;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int dx = x - 100, dy = y - 60;
      const int ramp = x * 1023 / (p.width - 1);                   // 0..1023
      const int rings = (dx * dx + dy * dy) * 1023 / max_r2;       // 0..1023
      const int v = (ramp * 5 + rings * 3) / 8 * top * 64 / 1023;  // 0..64 * top
      // v counts in 64ths of a level and the threshold decides the rounding: v = 96 is level 1.5,
      // so the 32 cells with thresholds of 32 and up give 2 and the rest give 1.
      const int level = std::min((v + bayer[y & 7][x & 7]) / 64, top);
      p.pixels[static_cast<std::size_t>(y) * p.width + x] = static_cast<std::uint8_t>(level);
    }
}

}  // namespace

picture make_dither() {
  picture p = blank("dither", 16);
  for (int c = 0; c < 16; ++c) {  // a ramp from deep blue to pale yellow
    p.rgb[3 * c + 0] = static_cast<std::uint8_t>(c * 17);
    p.rgb[3 * c + 1] = static_cast<std::uint8_t>(c * 15);
    p.rgb[3 * c + 2] = static_cast<std::uint8_t>(160 - c * 8);
  }
  dither_ramp(p, 16);
  return p;
}

picture make_small() {
  picture p = blank("small", 256, 200, 150);
  for (int c = 0; c < 256; ++c) {  // deep blue to pale yellow in 256 steps
    p.rgb[3 * c + 0] = static_cast<std::uint8_t>(c);
    p.rgb[3 * c + 1] = static_cast<std::uint8_t>(c * 15 / 17);
    p.rgb[3 * c + 2] = static_cast<std::uint8_t>(160 - c * 8 / 17);
  }
  dither_ramp(p, 256);
  return p;
}

picture make_noise() {
  picture p = blank("noise", 256);
  splitmix64 random{0x51E170};
  for (int c = 0; c < 256; ++c) {
    const std::uint64_t r = random.next();
    for (int k = 0; k < 3; ++k) p.rgb[3 * c + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  // One 64-bit draw supplies eight pixels, 8,000 draws for 64,000 pixels. The table is drawn first
  // from the same generator, so a change there also changes the pixels.
  for (std::size_t i = 0; i < p.pixels.size(); i += 8) {
    const std::uint64_t r = random.next();
    for (std::size_t k = 0; k < 8 && i + k < p.pixels.size(); ++k)
      p.pixels[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  return p;
}

// On failure why receives the reason, so it must not be null; on success it is left alone.
std::optional<picture> crop_photo(const std::filesystem::path& gif, std::string* why) {
  int error = 0;
  GifFileType* file = DGifOpenFileName(gif.c_str(), &error);
  if (file == nullptr) {
    *why = std::string("giflib cannot open it: ") + GifErrorString(error);
    return std::nullopt;
  }
  std::optional<picture> result;
  if (DGifSlurp(file) != GIF_OK || file->ImageCount < 1) {
    *why = std::string("giflib cannot read it: ") + GifErrorString(file->Error);
  } else {
    const SavedImage& image = file->SavedImages[0];
    // An image's own colour table takes precedence over the global one.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
    if (map == nullptr || image.ImageDesc.Left != 0 || image.ImageDesc.Top != 0) {
      *why = "its first image has no colour table or does not start at the top left";
    } else {
      picture p;
      p.name = "photo";
      p.width = std::min(image.ImageDesc.Width, kWidth);
      p.height = std::min(image.ImageDesc.Height, kHeight);
      p.colours = map->ColorCount;
      for (int c = 0; c < map->ColorCount; ++c) {
        p.rgb.push_back(map->Colors[c].Red);
        p.rgb.push_back(map->Colors[c].Green);
        p.rgb.push_back(map->Colors[c].Blue);
      }
      // DGifSlurp has put interlaced rows in display order already.
      for (int y = 0; y < p.height; ++y) {
        // Rows are stepped by the full image width while only p.width bytes are copied; in a
        // 640-wide image row 2 starts at byte 1,280.
        const GifByteType* row = image.RasterBits + static_cast<std::size_t>(y) * image.ImageDesc.Width;
        p.pixels.insert(p.pixels.end(), row, row + p.width);
      }
      result = std::move(p);
    }
  }
  // result holds copies, so it outlives the giflib data freed here.
  DGifCloseFile(file, &error);
  return result;
}

}  // namespace qelto::bench
