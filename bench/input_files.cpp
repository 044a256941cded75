#include "input_files.h"

#include <gif_lib.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace qelto::bench {

// DEVELOPMENT ONLY: giflib's encoder until the project's writer lands.
void write_gif(const picture& p, const std::filesystem::path& file) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(file.c_str(), false, &error);
  if (!gif) throw std::runtime_error("cannot write " + file.string());
  ColorMapObject* map = GifMakeMapObject(p.colours, nullptr);
  for (int c = 0; c < p.colours; ++c) {
    map->Colors[c].Red = p.rgb[3 * c];
    map->Colors[c].Green = p.rgb[3 * c + 1];
    map->Colors[c].Blue = p.rgb[3 * c + 2];
  }
  int bits = 1;
  while ((1 << bits) < p.colours) ++bits;
  EGifPutScreenDesc(gif, p.width, p.height, bits, 0, map);
  EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr);
  for (int y = 0; y < p.height; ++y)
    EGifPutLine(gif, const_cast<GifPixelType*>(p.pixels.data() + y * p.width), p.width);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
}

std::optional<std::filesystem::path> find_photo(const std::filesystem::path& corpus_dir) {
  std::ifstream manifest(corpus_dir / "MANIFEST.tsv");
  std::string line;
  while (std::getline(manifest, line)) {
    const std::string name = line.substr(0, line.find('\t'));
    if (name.find("hibiscus") != std::string::npos && name.ends_with(".gif") &&
        std::filesystem::is_regular_file(corpus_dir / name))
      return corpus_dir / name;
  }
  return std::nullopt;
}

}  // namespace qelto::bench
