#include "movingdat/prepare.h"

#include <iostream>

#include "gif/gif_writer.h"
#include "movingdat/data_file.h"
#include "movingdat/output_file.h"
#include "pictures/drawn_content.h"
#include "pictures/fixed_colours.h"
#include "pictures/screen_fit.h"

namespace qelto::movingdat {

prepared_picture prepare_picture(const std::filesystem::path& image, const picture_settings& s) {
  const pictures::opened_image source = pictures::open_image(image);
  prepared_picture p;
  p.source_width = source.width();
  p.source_height = source.height();
  pictures::fit_settings fitting;
  fitting.fit = s.fit;
  fitting.aspect = s.aspect;
  fitting.crop = s.crop;
  pictures::screen_picture shown = pictures::fit_to_screen(source, fitting);
  // A drawing, screenshot or text shrunk to the screen is shrunk again in
  // sRGB, which keeps thin dark strokes dark (drawn_content.h).
  if (!p.screen_sized() && pictures::looks_drawn(shown.pixels)) {
    fitting.light = pictures::light_space::srgb;
    shown = pictures::fit_to_screen(source, fitting);
  }
  // What the fitting cut or assumed, one line each, beside the report of what was written.
  if (!shown.cut.empty()) std::cerr << "movingdat: " << source.name() << ": " << shown.cut << '\n';
  for (const std::string& note : shown.notes)
    std::cerr << "movingdat: " << source.name() << ": " << note << '\n';
  p.indices = pictures::map_to_fixed_colours(shown.pixels, s.dither);
  return p;
}

std::vector<std::uint8_t> prepared_gif(const pictures::screen_indices& indices) {
  return gif::write_gif(
      gif::make_gif_image(platform::kSurfaceWidth, platform::kSurfaceHeight, pictures::fixed_colours(),
                          std::vector<std::uint8_t>(indices.begin(), indices.end())));
}

int run_prepare(const options& o, std::ostream& out) {
  const std::filesystem::path image = o.operands.at(0);
  const prepared_picture p = prepare_picture(image, o.picture);
  write_output_files({{o.output_file, prepared_gif(p.indices)}}, o.force);
  out << "wrote " << o.output_file.string() << " (320 x 200 from " << image.string() << ", "
      << p.source_width << " x " << p.source_height << (p.screen_sized() ? ", not scaled, " : ", ")
      << settings_text(o.picture) << ")\n";
  return 0;
}

}  // namespace qelto::movingdat
