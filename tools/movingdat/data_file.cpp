/*
 * Loads a data file whose size must be one to three whole records, and unpacks a single record
 * into one colour index per pixel. The size is checked before the data_file is returned, so its
 * bytes always divide evenly into records.
 */
#include "movingdat/data_file.h"

#include <algorithm>

#include "encoder/record_layout.h"
#include "pictures/input_file.h"

namespace qelto::movingdat {

std::string size_problem(std::uintmax_t size) {
  const std::string have = "have " + std::to_string(size) + " bytes";
  const std::string want = "want 32000, 64000 or 96000 (one to three pictures of 32000 bytes)";
  // Zero is a multiple of 32,000, so the remainder test below would let an empty file pass.
  if (size == 0) return "the file is empty: " + want;
  if (size > kMaxDataBytes) return "too large: " + have + ", " + want;
  if (size % kRecordBytes != 0) return "not a whole number of pictures: " + have + ", " + want;
  return {};
}

data_file read_data_file(const std::filesystem::path& path) {
  // One byte more than the largest file tells a too-large one without
  // reading all of it.
  pictures::file_start start = pictures::read_file_start(path, kMaxDataBytes + 1, "a data file");
  data_file file{std::move(start.bytes)};
  std::uintmax_t size = file.bytes.size();
  // The read stops at 96,001 bytes, so the message takes start.size when larger; max keeps the
  // size over the limit otherwise.
  if (size > kMaxDataBytes) size = std::max(size, start.size);
  if (const std::string problem = size_problem(size); !problem.empty())
    throw pictures::operation_error(path.string() + ": " + problem);
  return file;
}

std::array<std::uint8_t, platform::kSurfaceBytes> picture_indices(
    std::span<const std::uint8_t, kRecordBytes> record) {
  std::array<std::uint8_t, platform::kSurfaceBytes> indices{};
  static_assert(encoder::kRecordWidth == platform::kSurfaceWidth &&
                encoder::kRecordHeight == platform::kSurfaceHeight);
  for (int r = 0; r < encoder::kRecordHeight; ++r) {
    // Row r fills indices r * 320 to r * 320 + 319; the last, r = 199, ends at 63,999.
    encoder::unpack_row(
        record.subspan(encoder::record_offset(0, r, 0, 0)).first<encoder::kRowBytes>(),
        std::span(indices)
            .subspan(std::size_t(r) * encoder::kRecordWidth)
            .first<encoder::kRecordWidth>());
  }
  return indices;
}

}  // namespace qelto::movingdat
