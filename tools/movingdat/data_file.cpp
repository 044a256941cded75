#include "movingdat/data_file.h"

#include <algorithm>

#include "driver/palette_table.h"
#include "encoder/record_layout.h"
#include "movingdat/input_file.h"
#include "platform/surface_renderer.h"

namespace qelto::movingdat {

std::string size_problem(std::uintmax_t size) {
  const std::string have = "have " + std::to_string(size) + " bytes";
  const std::string want =
      "want 32000, 64000 or 96000 (one to three pictures of 32000 bytes)";
  if (size == 0) return "the file is empty: " + want;
  if (size > kMaxDataBytes) return "too large: " + have + ", " + want;
  if (size % kRecordBytes != 0)
    return "not a whole number of pictures: " + have + ", " + want;
  return {};
}

data_file read_data_file(const std::filesystem::path& path) {
  // One byte more than the largest file tells a too-large one without
  // reading all of it.
  file_start start = read_file_start(path, kMaxDataBytes + 1, "a data file");
  data_file file{std::move(start.bytes)};
  std::uintmax_t size = file.bytes.size();
  if (size > kMaxDataBytes) size = std::max(size, start.size);
  if (const std::string problem = size_problem(size); !problem.empty())
    throw operation_error(path.string() + ": " + problem);
  return file;
}

std::array<std::uint8_t, platform::kSurfaceBytes> picture_indices(
    std::span<const std::uint8_t, kRecordBytes> record) {
  std::array<std::uint8_t, platform::kSurfaceBytes> indices{};
  static_assert(encoder::kRecordWidth == platform::kSurfaceWidth &&
                encoder::kRecordHeight == platform::kSurfaceHeight);
  for (int r = 0; r < encoder::kRecordHeight; ++r) {
    encoder::unpack_row(record.subspan(encoder::record_offset(0, r, 0, 0)).first<encoder::kRowBytes>(),
                        std::span(indices).subspan(std::size_t(r) * encoder::kRecordWidth)
                            .first<encoder::kRecordWidth>());
  }
  return indices;
}

std::array<platform::rgb6, platform::kPaletteEntries> fixed_palette() {
  const auto entries = driver::palette_entries();
  std::array<platform::rgb6, platform::kPaletteEntries> palette{};
  for (int i = 0; i < platform::kPaletteEntries; ++i) {
    // 0x00BBGGRR
    palette[i] = {static_cast<std::uint8_t>(entries[i] & 0xFF),
                  static_cast<std::uint8_t>((entries[i] >> 8) & 0xFF),
                  static_cast<std::uint8_t>((entries[i] >> 16) & 0xFF)};
  }
  return palette;
}

std::vector<gif::rgb8> fixed_colours() {
  const auto palette = fixed_palette();
  std::vector<gif::rgb8> colours;
  for (int i = 0; i < driver::kFixedColours; ++i) {
    const platform::rgb8 c = platform::to_rgb8(palette[i]);
    colours.push_back({c.red, c.green, c.blue});
  }
  return colours;
}

}  // namespace qelto::movingdat
