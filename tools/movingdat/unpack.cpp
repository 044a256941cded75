/*
 * Splits a data file into one GIF for each picture it holds. Each record's planes are turned back
 * into one index per pixel and encoded in memory, and the finished GIFs are handed over in a
 * single write_output_files call.
 */
#include "movingdat/unpack.h"

#include "gif/gif_writer.h"
#include "movingdat/data_file.h"
#include "movingdat/output_file.h"
#include "pictures/fixed_colours.h"

namespace qelto::movingdat {

std::string picture_file_name(std::size_t picture) {
  return "picture-" + std::to_string(picture + 1) + ".gif";
}

int run_unpack(const options& o, std::ostream& out) {
  const std::filesystem::path data_path = o.operands.at(0);
  const data_file file = read_data_file(data_path);

  // Waits until the data file has been read, so that an unreadable one does not leave a new
  // directory.
  make_output_directory(o.output_dir);

  const std::vector<gif::rgb8> colours = pictures::fixed_colours();
  std::vector<output_file> files;
  for (std::size_t p = 0; p < file.pictures(); ++p) {
    const auto indices = picture_indices(file.record(p));
    files.push_back({o.output_dir / picture_file_name(p),
                     gif::write_gif(gif::make_gif_image(
                         platform::kSurfaceWidth, platform::kSurfaceHeight, colours,
                         std::vector<std::uint8_t>(indices.begin(), indices.end())))});
  }
  // All or nothing: a refused or failed run leaves the directory as it was.
  write_output_files(files, o.force);
  // Quiet is part of the loop condition, so nothing is printed at all. The third picture has p = 2
  // and is reported at offset 64,000.
  for (std::size_t p = 0; p < files.size() && !o.quiet; ++p)
    out << "wrote " << files[p].target.string() << " (picture " << p + 1 << ", offset "
        << p * kRecordBytes << ")\n";
  return 0;
}

}  // namespace qelto::movingdat
