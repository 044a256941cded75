#include "peer_decoders.h"

#include <gif_lib.h>
#include <stb/stb_image.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace qelto::bench {
namespace {

std::string at_pixel(int x, int y, const std::string& have, const std::string& want) {
  char where[48];
  std::snprintf(where, sizeof where, "pixel (%d, %d): ", x, y);
  return where + std::string("have ") + have + ", want " + want;
}

std::string rgb_text(const unsigned char* c) {
  char text[24];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c[0], c[1], c[2]);
  return text;
}

struct gif_closer {
  void operator()(GifFileType* file) const {
    int error = 0;
    DGifCloseFile(file, &error);
  }
};

}  // namespace

std::string check_giflib(const std::string& path, const picture& expected) {
  int error = 0;
  std::unique_ptr<GifFileType, gif_closer> file(DGifOpenFileName(path.c_str(), &error));
  if (!file) return std::string("DGifOpenFileName failed: ") + GifErrorString(error);
  if (DGifSlurp(file.get()) != GIF_OK) return std::string("DGifSlurp failed: ") + GifErrorString(file->Error);
  if (file->ImageCount < 1) return "no image";
  const SavedImage& image = file->SavedImages[0];
  if (image.ImageDesc.Width != expected.width || image.ImageDesc.Height != expected.height)
    return "size: have " + std::to_string(image.ImageDesc.Width) + "x" + std::to_string(image.ImageDesc.Height) +
           ", want " + std::to_string(expected.width) + "x" + std::to_string(expected.height);
  const ColorMapObject* map = file->SColorMap;
  if (map == nullptr || map->ColorCount != expected.colours)
    return "colour table: have " + std::to_string(map ? map->ColorCount : 0) + " entries, want " +
           std::to_string(expected.colours);
  for (int c = 0; c < expected.colours; ++c) {
    const unsigned char have[3] = {map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue};
    if (std::equal(have, have + 3, expected.rgb.begin() + 3 * c) == false)
      return "colour " + std::to_string(c) + ": have " + rgb_text(have) + ", want " +
             rgb_text(expected.rgb.data() + 3 * c);
  }
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      const int have = image.RasterBits[static_cast<std::size_t>(y) * expected.width + x];
      if (have != expected.at(x, y))
        return at_pixel(x, y, std::to_string(have), std::to_string(expected.at(x, y)));
    }
  return "";
}

bool decode_with_giflib(const std::string& path) {
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  if (file == nullptr) return false;
  const bool slurped = DGifSlurp(file) == GIF_OK && file->ImageCount >= 1;
  if (slurped) benchmark::DoNotOptimize(file->SavedImages[0].RasterBits[0]);
  return DGifCloseFile(file, &error) == GIF_OK && slurped;
}

std::string check_stb_image(const std::string& path, const picture& expected) {
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> rgba(stbi_load(path.c_str(), &width, &height, &channels, 0),
                                                       stbi_image_free);
  if (!rgba) return std::string("stbi_load failed: ") + stbi_failure_reason();
  if (width != expected.width || height != expected.height)
    return "size: have " + std::to_string(width) + "x" + std::to_string(height) + ", want " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  if (channels < 3) return "channels: have " + std::to_string(channels) + ", want 3 or 4";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* have = rgba.get() + (static_cast<std::size_t>(y) * width + x) * channels;
      const unsigned char* want = expected.rgb.data() + 3 * expected.at(x, y);
      if (!std::equal(want, want + 3, have)) return at_pixel(x, y, rgb_text(have), rgb_text(want));
    }
  return "";
}

bool decode_with_stb_image(const std::string& path, int width, int height) {
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 0);
  if (pixels == nullptr) return false;
  benchmark::DoNotOptimize(pixels[0]);
  stbi_image_free(pixels);
  return w == width && h == height;
}

}  // namespace qelto::bench
