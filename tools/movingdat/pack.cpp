#include "movingdat/pack.h"

#include <span>

#include "common/counts.h"
#include "encoder/record_layout.h"
#include "movingdat/data_file.h"
#include "movingdat/output_file.h"
#include "movingdat/prepare.h"

namespace qelto::movingdat {

std::vector<std::uint8_t> packed_data_file(
    const std::array<pictures::screen_indices, kPackPictures>& pictures) {
  static_assert(kPackPictures * kRecordBytes == kMaxDataBytes);
  std::vector<std::uint8_t> bytes(kMaxDataBytes);
  for (std::size_t p = 0; p < kPackPictures; ++p) {
    for (int r = 0; r < encoder::kRecordHeight; ++r) {
      const std::size_t pixels = std::size_t(r) * encoder::kRecordWidth;
      encoder::pack_row(
          std::span<const std::uint8_t, encoder::kRecordWidth>(pictures[p].data() + pixels,
                                                               encoder::kRecordWidth),
          std::span<std::uint8_t, encoder::kRowBytes>(
              bytes.data() + encoder::record_offset(int(p), r, 0, 0), encoder::kRowBytes));
    }
  }
  return bytes;
}

int run_pack(const options& o, std::ostream& out) {
  std::array<pictures::screen_indices, kPackPictures> pictures{};
  for (std::size_t i = 0; i < kPackPictures; ++i)
    pictures[i] = prepare_and_tell(o.operands.at(i), o.picture).indices;
  write_output_files({{o.output_file, packed_data_file(pictures)}}, o.force);
  out << "wrote " << o.output_file.string() << " (" << common::with_thousands(kMaxDataBytes)
      << " bytes: ";
  for (std::size_t i = 0; i < kPackPictures; ++i)
    out << (i == 0 ? "" : ", ") << "picture " << i + 1 << " from " << o.operands[i];
  out << "; " << settings_text(o.picture) << ")\n";
  return 0;
}

}  // namespace qelto::movingdat
