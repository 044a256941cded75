/*
 * Turns three images into the bytes of the game's data file. run_pack prepares each operand into
 * one colour index per pixel, packed_data_file gives each picture its own record in one buffer,
 * and pack_record fills a record row by row. The order matters: all three images are prepared in
 * memory before the directory is made or the file written, so an image that cannot be prepared
 * leaves neither behind.
 */
#include "movingdat/pack.h"

#include <span>

#include "common/counts.h"
#include "encoder/record_layout.h"
#include "movingdat/data_file.h"
#include "movingdat/output_file.h"
#include "movingdat/picture_input.h"
#include "movingdat/prepare.h"

namespace qelto::movingdat {

void pack_record(const pictures::screen_indices& indices,
                 std::span<std::uint8_t, kRecordBytes> record) {
  for (int r = 0; r < encoder::kRecordHeight; ++r) {
    const std::size_t pixels = std::size_t(r) * encoder::kRecordWidth;
    // The picture argument is 0 because `record` already begins at this picture's own bytes;
    // passing the real number would count the offset twice.
    encoder::pack_row(
        std::span<const std::uint8_t, encoder::kRecordWidth>(indices.data() + pixels,
                                                             encoder::kRecordWidth),
        record.subspan(encoder::record_offset(0, r, 0, 0)).first<encoder::kRowBytes>());
  }
}

std::vector<std::uint8_t> packed_data_file(
    const std::array<pictures::screen_indices, kPackPictures>& pictures) {
  // Three records of 32,000 bytes make 96,000. Changing one constant alone stops the build here,
  // instead of letting the loop below run past the buffer or leave its end zero.
  static_assert(kPackPictures * kRecordBytes == kMaxDataBytes);
  std::vector<std::uint8_t> bytes(kMaxDataBytes);
  for (std::size_t p = 0; p < kPackPictures; ++p)
    pack_record(pictures[p], std::span<std::uint8_t, kRecordBytes>(
                                 bytes.data() + encoder::record_offset(int(p), 0, 0, 0),
                                 kRecordBytes));
  return bytes;
}

int run_pack(const options& o, std::ostream& out) {
  // An existing target is refused before any image is decoded.
  check_output_targets({o.output_file}, o.force);
  std::array<pictures::screen_indices, kPackPictures> pictures{};
  // at() throws when fewer than three operands were given, which is what lets the report below
  // index them unchecked.
  for (std::size_t i = 0; i < kPackPictures; ++i)
    pictures[i] = prepare_operand(o.operands.at(i), o).indices;
  if (o.make_output_dir) make_output_directory(o.output_file.parent_path());
  write_output_files({{o.output_file, packed_data_file(pictures)}}, o.force);
  if (o.quiet) return 0;
  out << "wrote " << output_name(o.output_file)
      << " (" << common::with_thousands(kMaxDataBytes) << " bytes: ";
  for (std::size_t i = 0; i < kPackPictures; ++i)
    out << (i == 0 ? "" : ", ") << "picture " << i + 1 << " from " << operand_name(o.operands[i]);
  out << "; " << settings_text(o.picture) << ")\n";
  return 0;
}

}  // namespace qelto::movingdat
