// The benchmark's input files: each picture written as a GIF with the
// project's own writer, and the photo found in the shared corpus.
#pragma once

#include <filesystem>
#include <optional>

#include "pictures.h"

namespace qelto::bench {

// Writes `p` as a GIF89a file: logical screen and image of the picture's size,
// its colour table as the global one, no extensions, interlaced when the
// picture says so. Throws std::runtime_error when the file cannot be written.
void write_gif(const picture& p, const std::filesystem::path& file);

// The hibiscus photo listed in the corpus manifest, when the corpus has it.
std::optional<std::filesystem::path> find_photo(const std::filesystem::path& corpus_dir);

}  // namespace qelto::bench
