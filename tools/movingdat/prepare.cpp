#include "movingdat/prepare.h"

#include <iostream>

#include "gif/gif_writer.h"
#include "movingdat/data_file.h"
#include "movingdat/output_file.h"
#include "pictures/fixed_colours.h"

namespace qelto::movingdat {

pictures::prepared_picture prepare_and_tell(const std::filesystem::path& image,
                                            const pictures::picture_settings& s) {
  const pictures::opened_image source = pictures::open_image(image);
  pictures::prepared_picture p = pictures::prepare_picture(source, s);
  for (const std::string& note : p.notes) std::cerr << "movingdat: " << source.name() << ": " << note << '\n';
  return p;
}

std::vector<std::uint8_t> prepared_gif(const pictures::screen_indices& indices) {
  return gif::write_gif(
      gif::make_gif_image(platform::kSurfaceWidth, platform::kSurfaceHeight, pictures::fixed_colours(),
                          std::vector<std::uint8_t>(indices.begin(), indices.end())));
}

int run_prepare(const options& o, std::ostream& out) {
  const std::filesystem::path image = o.operands.at(0);
  const pictures::prepared_picture p = prepare_and_tell(image, o.picture);
  write_output_files({{o.output_file, prepared_gif(p.indices)}}, o.force);
  out << "wrote " << o.output_file.string() << " (320 x 200 from " << image.string() << ", "
      << p.source_width << " x " << p.source_height << (p.screen_sized() ? ", not scaled, " : ", ")
      << settings_text(o.picture) << ")\n";
  return 0;
}

}  // namespace qelto::movingdat
