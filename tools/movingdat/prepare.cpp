/*
 * Makes a GIF from each operand, one at a time: prepare_one prepares the image, encodes it through
 * prepared_gif, writes it and reports it. run_prepare checks every target first, then either lets
 * a single image's exception reach the caller or, for several, collects the failures and sums them
 * up at the end. Images written before a failure in a batch stay in place.
 */
#include "movingdat/prepare.h"

#include <iostream>

#include "gif/gif_writer.h"
#include "movingdat/data_file.h"
#include "movingdat/output_file.h"
#include "movingdat/picture_input.h"
#include "pictures/fixed_colours.h"

namespace qelto::movingdat {

std::vector<std::uint8_t> prepared_gif(const pictures::screen_indices& indices) {
  return gif::write_gif(
      gif::make_gif_image(platform::kSurfaceWidth, platform::kSurfaceHeight, pictures::fixed_colours(),
                          std::vector<std::uint8_t>(indices.begin(), indices.end())));
}

namespace {

// Prepares operand `i` into o.outputs[i] and reports it.
void prepare_one(const options& o, std::size_t i, std::ostream& out) {
  const std::string& image = o.operands.at(i);
  const std::filesystem::path& target = o.outputs.at(i);
  // Preparing comes before the directory is made, so an image that cannot be read does not leave a
  // new empty directory.
  const prepared_picture p = prepare_operand(image, o);
  if (o.make_output_dir) make_output_directory(target.parent_path());
  write_output_files({{target, prepared_gif(p.indices)}}, o.force);
  if (o.quiet) return;
  out << "wrote " << output_name(target)
      << " (320 x 200 from " << operand_name(image) << ", " << p.source_width << " x "
      << p.source_height << (p.screen_sized() ? ", not scaled, " : ", ")
      << settings_text(o.picture) << ")\n";
}

}  // namespace

int run_prepare(const options& o, std::ostream& out) {
  // An existing target is refused before any image is decoded.
  check_output_targets(o.outputs, o.force);
  // A lone image has no summary: its exception leaves this function instead of being counted in
  // `failed`.
  if (o.operands.size() == 1) {
    prepare_one(o, 0, out);
    return 0;
  }
  // A batch: an image that fails is told on its own line, and the rest go on.
  std::vector<std::string> failed;
  for (std::size_t i = 0; i < o.operands.size(); ++i) {
    try {
      prepare_one(o, i, out);
    } catch (const std::exception& e) {
      // Pushes out the earlier "wrote" lines, so that they come before this error when both
      // streams lead to the same terminal.
      out.flush();
      std::cerr << "movingdat: " << e.what() << '\n';
      failed.push_back(operand_name(o.operands[i]));
    }
  }
  // `failed` gets one entry for each image that threw: three operands with one failure give 2
  // made.
  const std::size_t made = o.operands.size() - failed.size();
  if (!failed.empty()) {
    std::string names;
    for (const std::string& f : failed) names += (names.empty() ? "" : ", ") + f;
    std::cerr << "movingdat: prepared " << made << " of " << o.operands.size()
              << " images; failed: " << names << '\n';
    return 1;
  }
  if (!o.quiet)
    out << "prepared " << made << " images into " << o.output_file.parent_path().string() << "/\n";
  return 0;
}

}  // namespace qelto::movingdat
