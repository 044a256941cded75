/*
 * Turns a picture into a GIF file through the project's writer, and looks up the photo by scanning
 * the manifest's first column. A missing or unreadable manifest yields no lines and so no photo.
 */
#include "input_files.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/gif_writer.h"

namespace qelto::bench {

void write_gif(const picture& p, const std::filesystem::path& file) {
  std::vector<gif::rgb8> colours;
  for (int c = 0; c < p.colours; ++c) colours.push_back({p.rgb[3 * c], p.rgb[3 * c + 1], p.rgb[3 * c + 2]});
  gif::gif_image image = gif::make_gif_image(static_cast<std::uint16_t>(p.width),
                                                   static_cast<std::uint16_t>(p.height), std::move(colours), p.pixels);
  image.interlaced = p.interlaced;
  try {
    gif::save_gif(file, image, gif::if_exists::replace);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot write the " + p.name + " input: " + e.what());
  }
}

std::optional<std::filesystem::path> find_photo(const std::filesystem::path& corpus_dir) {
  std::ifstream manifest(corpus_dir / "MANIFEST.tsv");
  std::string line;
  while (std::getline(manifest, line)) {
    // The name ends at the first tab; in a line without one, find gives npos and the whole line is
    // the name.
    const std::string name = line.substr(0, line.find('\t'));
    if (name.find("hibiscus") != std::string::npos && name.ends_with(".gif") &&
        std::filesystem::is_regular_file(corpus_dir / name))
      return corpus_dir / name;
  }
  return std::nullopt;
}

}  // namespace qelto::bench
