/*
 * Exports the fixed colours as a palette file: the output file's name selects the format, the
 * bytes are built whole in memory, and success is reported only after write_output_files has
 * returned.
 */
#include "movingdat/palette.h"

#include <optional>
#include <vector>

#include "movingdat/output_file.h"
#include "pictures/fixed_colours.h"
#include "pictures/operation_error.h"
#include "pictures/palette_export.h"

namespace qelto::movingdat {

int run_palette(const options& o, std::ostream& out) {
  // Empty when the name matches no format, so the test below must stay ahead of both dereferences.
  const std::optional<pictures::palette_format> format = pictures::palette_format_for(o.output_file);
  if (!format)  // the command line has refused it already
    throw pictures::operation_error(o.output_file.string() + ": not a palette file name");
  const std::vector<gif::rgb8> colours = pictures::fixed_colours();
  write_output_files({{o.output_file, pictures::palette_file_bytes(*format, colours)}}, o.force);
  if (o.quiet) return 0;
  out << "wrote " << o.output_file.string() << " (" << pictures::palette_description(*format) << ", "
      << colours.size() << " colours)\n";
  return 0;
}

}  // namespace qelto::movingdat
