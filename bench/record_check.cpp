/*
 * Checks output against results worked out the plain way: it builds a picture record bit by bit
 * from a surface, compares a file with it and tests a surface for blankness. The two checks return
 * an empty string on success and otherwise describe the first difference.
 */
#include "record_check.h"

#include <fstream>
#include <iterator>

#include "encoder/record_layout.h"

namespace qelto::bench {

std::vector<std::uint8_t> record_by_definition(std::span<const std::uint8_t, platform::kSurfaceBytes> surface) {
  std::vector<std::uint8_t> record(encoder::kPictureRecordBytes, 0);
  for (int r = 0; r < encoder::kRecordHeight; ++r)
    for (int j = 0; j < encoder::kPlanes; ++j)
      for (int c = 0; c < encoder::kPlaneRowBytes; ++c)
        for (int k = 0; k < 8; ++k) {
          const int pixel = surface[r * platform::kSurfaceWidth + 8 * c + k];
          // Bit j of the colour goes to plane j, with the leftmost of eight pixels in the top bit.
          // Colour 5 (binary 0101) at k = 0 sets 0x80 in planes 0 and 2.
          if ((pixel >> j) & 1) record[encoder::record_offset(0, r, j, c)] |= static_cast<std::uint8_t>(0x80 >> k);
        }
  return record;
}

std::string compare_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& want) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot read " + file.string();
  const std::vector<std::uint8_t> have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Sizes are compared first, so the loop below can index both.
  if (have.size() != want.size())
    return "file size: have " + std::to_string(have.size()) + ", want " + std::to_string(want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    if (have[i] != want[i])
      return "byte " + std::to_string(i) + ": have " + std::to_string(have[i]) + ", want " + std::to_string(want[i]);
  return "";
}

std::string check_blank(std::span<const std::uint8_t, platform::kSurfaceBytes> surface) {
  for (std::size_t i = 0; i < surface.size(); ++i)
    if (surface[i] != 0)
      return "surface not blank at (" + std::to_string(i % platform::kSurfaceWidth) + ", " +
             std::to_string(i / platform::kSurfaceWidth) + "): have " + std::to_string(surface[i]) + ", want 0";
  return "";
}

}  // namespace qelto::bench
