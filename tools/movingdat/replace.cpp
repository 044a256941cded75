/*
 * Swaps one record of an existing data file. The whole file is read into memory, the new picture
 * is packed over its own 32,000 bytes there, and the complete buffer is written back, which is how
 * the other two records survive unchanged.
 */
#include "movingdat/replace.h"

#include <filesystem>
#include <string>

#include "common/counts.h"
#include "movingdat/data_file.h"
#include "movingdat/output_file.h"
#include "movingdat/pack.h"
#include "movingdat/picture_input.h"

namespace qelto::movingdat {

int run_replace(const options& o, std::ostream& out) {
  namespace fs = std::filesystem;
  const std::string& data_path = o.operands.at(0);
  // Record numbers count from 1 for the user and from 0 here: "2" becomes 1, so packing starts at
  // byte 32,000. A "0" would wrap round to a huge value, so the range must be checked before this.
  const std::size_t picture = std::stoul(o.operands.at(1)) - 1;  // 1..3, as parsed
  // The data file first: a file that cannot take the picture costs no decoding.
  data_file file = read_data_file(data_path);
  if (file.bytes.size() != kMaxDataBytes)
    throw pictures::operation_error(
        data_path + ": holds " + common::counted(file.pictures(), "picture") + " (" +
        common::with_thousands(file.bytes.size()) + " bytes), want the game's three (" +
        common::with_thousands(kMaxDataBytes) + " bytes): make one with movingdat pack");
  std::error_code ec;
  // Renaming over a link would replace the link itself, so its destination becomes the target.
  // Both calls report through the same `ec`, and one test after them covers either failure.
  const fs::path target =
      fs::is_symlink(data_path, ec) ? fs::canonical(data_path, ec) : fs::path(data_path);
  if (ec) throw pictures::operation_error(data_path + ": cannot follow the link: " + ec.message());
  check_output_targets({target}, /*force=*/true);

  const pictures::prepared_picture p = prepare_operand(o.operands.at(2), o);
  pack_record(p.indices, std::span<std::uint8_t, kRecordBytes>(
                             file.bytes.data() + picture * kRecordBytes, kRecordBytes));
  // The buffer is moved out, so `file` must not be used below this line.
  write_output_files({{target, std::move(file.bytes)}}, /*force=*/true);
  if (!o.quiet)
    out << "wrote " << data_path << " (picture " << picture + 1 << " from "
        << operand_name(o.operands[2]) << ", the other two kept; " << settings_text(o.picture)
        << ")\n";
  return 0;
}

}  // namespace qelto::movingdat
