#include "movingdat/unpack.h"

#include <system_error>

#include "gif/gif_writer.h"
#include "movingdat/data_file.h"

namespace qelto::movingdat {

std::string picture_file_name(std::size_t picture) {
  return "picture-" + std::to_string(picture + 1) + ".gif";
}

void run_unpack(const options& o, std::ostream& out) {
  const std::filesystem::path data_path = o.operands.at(0);
  const data_file file = read_data_file(data_path);

  std::error_code ec;
  std::filesystem::create_directories(o.output_dir, ec);
  if (ec)
    throw operation_error(o.output_dir.string() + ": cannot create directory: " + ec.message());

  std::vector<std::filesystem::path> targets;
  for (std::size_t p = 0; p < file.pictures(); ++p)
    targets.push_back(o.output_dir / picture_file_name(p));
  // All or nothing: a refused run leaves the directory as it was.
  if (!o.force) {
    std::string existing;
    for (const auto& t : targets)
      if (std::filesystem::exists(std::filesystem::symlink_status(t)))
        existing += (existing.empty() ? "" : ", ") + t.string();
    if (!existing.empty())
      throw operation_error("not overwriting " + existing + " (use --force to replace)");
  }

  const std::vector<gif::rgb8> colours = fixed_colours();
  for (std::size_t p = 0; p < file.pictures(); ++p) {
    const auto indices = picture_indices(file.record(p));
    const gif::gif_image image =
        gif::make_gif_image(platform::kSurfaceWidth, platform::kSurfaceHeight, colours,
                            std::vector<std::uint8_t>(indices.begin(), indices.end()));
    try {
      gif::save_gif(targets[p], image, o.force ? gif::if_exists::replace : gif::if_exists::fail);
    } catch (const std::system_error& e) {
      if (e.code().value() == EEXIST)
        throw operation_error("not overwriting " + targets[p].string() +
                              " (use --force to replace)");
      throw operation_error(std::string(e.what()));
    }
    out << "wrote " << targets[p].string() << " (picture " << p + 1 << ", offset "
        << p * kRecordBytes << ")\n";
  }
}

}  // namespace qelto::movingdat
