#include "pictures/jpeg_reader.h"

// clang-format off
#include <cstdio>  // jpeglib.h wants FILE and size_t declared first
#include <csetjmp>
#include <cstdlib>
#include <jpeglib.h>
// clang-format on

#include <cstring>

#include "pictures/exif_orientation.h"
#include "pictures/operation_error.h"

namespace qelto::pictures {
namespace {

// libjpeg reports through these: an error or a warning leaves by longjmp
// to the setjmp of the call that started it (only libjpeg's own C frames
// lie between), its text kept.
struct failure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr info) {
  auto* f = reinterpret_cast<failure*>(info->err);
  f->manager.format_message(info, f->text);
  std::longjmp(f->jump, 1);
}

void on_message(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  on_error(info);          // a warning: corrupt or missing data
}

// The decompressor over `bytes`, its error manager set; owns libjpeg's memory.
struct decompressor {
  jpeg_decompress_struct info{};
  failure fail{};
  explicit decompressor(std::span<const std::uint8_t> bytes) {
    info.err = jpeg_std_error(&fail.manager);
    fail.manager.error_exit = on_error;
    fail.manager.emit_message = on_message;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  }
  ~decompressor() { jpeg_destroy_decompress(&info); }
  decompressor(const decompressor&) = delete;
  decompressor& operator=(const decompressor&) = delete;
};

[[noreturn]] void refuse(const std::string& name, const char* text) {
  throw operation_error(name + ": cannot read the JPEG: " + text);
}

constexpr std::uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};

int orientation_of(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < sizeof kExifSignature ||
        std::memcmp(m->data, kExifSignature, sizeof kExifSignature) != 0)
      continue;
    return exif_orientation({m->data + sizeof kExifSignature, m->data_length - sizeof kExifSignature});
  }
  return 1;
}

}  // namespace

int jpeg_scaled_side(int side, int shrink) { return (side + shrink - 1) / shrink; }

jpeg_info read_jpeg_info(std::span<const std::uint8_t> bytes, const std::string& name) {
  decompressor d(bytes);
  jpeg_info out;
  JOCTET* icc = nullptr;
  unsigned int icc_size = 0;
  if (setjmp(d.fail.jump) != 0) {
    std::free(icc);
    refuse(name, d.fail.text);
  }
  jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&d.info, TRUE);
  out.width = int(d.info.image_width);
  out.height = int(d.info.image_height);
  out.cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  out.orientation = orientation_of(d.info);
  if (jpeg_read_icc_profile(&d.info, &icc, &icc_size) && icc != nullptr) out.icc.assign(icc, icc + icc_size);
  std::free(icc);
  return out;
}

void decode_jpeg(std::span<const std::uint8_t> bytes, int shrink, row_sink& into,
                 const std::string& name) {
  decompressor d(bytes);
  std::vector<JSAMPLE> row;  // sized before any longjmp can come
  if (setjmp(d.fail.jump) != 0) refuse(name, d.fail.text);
  jpeg_read_header(&d.info, TRUE);
  d.info.out_color_space = JCS_RGB;
  d.info.scale_num = 1;
  d.info.scale_denom = static_cast<unsigned>(shrink);
  d.info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&d.info);
  // Only the columns asked for are decoded (libjpeg widens them to whole blocks).
  JDIMENSION left = static_cast<JDIMENSION>(into.first_column());
  JDIMENSION width = static_cast<JDIMENSION>(into.end_column() - into.first_column());
  if (left > 0 || width < d.info.output_width) jpeg_crop_scanline(&d.info, &left, &width);
  row.resize(std::size_t(d.info.output_width) * 3);
  const int skip_columns = into.first_column() - int(left);
  if (into.first_row() > 0) jpeg_skip_scanlines(&d.info, static_cast<JDIMENSION>(into.first_row()));
  while (int(d.info.output_scanline) < into.end_row()) {
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&d.info, rows, 1) != 1) refuse(name, "no rows decoded");
    into.add_row(row.data() + std::size_t(skip_columns) * 3, 3);
  }
  if (d.info.output_scanline < d.info.output_height) {
    jpeg_abort_decompress(&d.info);
  } else {
    jpeg_finish_decompress(&d.info);
  }
}

}  // namespace qelto::pictures
