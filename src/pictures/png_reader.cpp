#include "pictures/png_reader.h"

#include <png.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "pictures/exif_orientation.h"
#include "pictures/operation_error.h"

namespace qelto::pictures {
namespace {

constexpr std::size_t kReadBytes = 64 * 1024;
// The largest ancillary chunk libpng will hold (an ICC profile, inflated,
// or an eXIf block): real ones are under 1 MiB.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

// The file read from its start through a buffer (or from memory); a read
// error is libpng's.
struct file_input {
  png_source file;
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kReadBytes);
  std::size_t start = 0, end = 0;  // buffer[start, end) not yet given
  std::string failure;             // why a read failed, for the message
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* in = static_cast<file_input*>(png_get_io_ptr(png));
  if (in->file.fd < 0) {
    if (in->file.bytes.size() - in->offset < n) png_error(png, "the file ends early");
    std::memcpy(out, in->file.bytes.data() + in->offset, n);
    in->offset += n;
    return;
  }
  while (n > 0) {
    if (in->start == in->end) {
      ssize_t got;
      do got = ::pread(in->file.fd, in->buffer.data(), in->buffer.size(), off_t(in->offset));
      while (got < 0 && errno == EINTR);
      if (got < 0) in->failure = std::strerror(errno);
      if (got <= 0) png_error(png, got < 0 ? "cannot read the file" : "the file ends early");
      in->offset += std::uint64_t(got);
      in->start = 0;
      in->end = std::size_t(got);
    }
    const std::size_t take = std::min(n, in->end - in->start);
    std::memcpy(out, in->buffer.data() + in->start, take);
    in->start += take;
    out += take;
    n -= take;
  }
}

struct failure {
  std::jmp_buf* jump = nullptr;
  char text[200] = "unknown reason";
};

void on_error(png_structp png, png_const_charp text) {
  auto* f = static_cast<failure*>(png_get_error_ptr(png));
  std::snprintf(f->text, sizeof f->text, "%s", text);
  png_longjmp(png, 1);
}

// Warnings are of ancillary chunks libpng has dropped (a bad CRC, an
// out-of-place chunk, a profile it does not believe): the image stays whole.
void on_warning(png_structp, png_const_charp) {}

// libpng's reader over the open file, its errors kept; owns libpng's memory.
struct decompressor {
  failure fail;
  file_input in;
  png_structp png = nullptr;
  png_infop info = nullptr;
  decompressor(const png_source& file, const std::string& name) {
    in.file = file;
    if (file.fd < 0) in.buffer.clear();
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &fail, on_error, on_warning);
    if (png != nullptr) info = png_create_info_struct(png);
    if (info == nullptr) throw operation_error(name + ": cannot read the PNG: out of memory");
    png_set_read_fn(png, &in, read_bytes);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    // Text is never shown: skipped, compressed or not, without inflating it.
    static const png_byte text_chunks[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, text_chunks, 3);
  }
  ~decompressor() { png_destroy_read_struct(&png, &info, nullptr); }
  decompressor(const decompressor&) = delete;
  decompressor& operator=(const decompressor&) = delete;
};

[[noreturn]] void refuse(const decompressor& d, const std::string& name) {
  const std::string why = d.in.failure.empty() ? d.fail.text : std::string(d.fail.text) + ": " + d.in.failure;
  throw operation_error(name + ": cannot read the PNG: " + why);
}

}  // namespace

png_info read_png_info(const png_source& file, const std::string& name) {
  decompressor d(file, name);
  png_info out;
  if (setjmp(png_jmpbuf(d.png)) != 0) refuse(d, name);
  png_read_info(d.png, d.info);
  out.width = int(png_get_image_width(d.png, d.info));
  out.height = int(png_get_image_height(d.png, d.info));
  out.interlaced = png_get_interlace_type(d.png, d.info) != PNG_INTERLACE_NONE;
  png_charp profile_name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_size = 0;
  if (png_get_iCCP(d.png, d.info, &profile_name, &compression, &profile, &profile_size) != 0 && profile != nullptr)
    out.icc.assign(profile, profile + profile_size);
  png_bytep exif = nullptr;
  png_uint_32 exif_size = 0;
  if (png_get_eXIf_1(d.png, d.info, &exif_size, &exif) != 0 && exif != nullptr)
    out.orientation = exif_orientation({exif, exif_size});
  return out;
}

void decode_png(const png_source& file, row_sink& into, const std::string& name) {
  decompressor d(file, name);
  std::vector<std::uint8_t> row;     // 8-bit rows
  std::vector<std::uint16_t> wide;   // 16-bit rows
  if (setjmp(png_jmpbuf(d.png)) != 0) refuse(d, name);
  png_read_info(d.png, d.info);
  png_set_expand(d.png);  // palette to RGB, grey under 8 bits to 8, tRNS to alpha
  static_assert(std::endian::native == std::endian::little, "16-bit rows are swapped to the host's order");
  if (png_get_bit_depth(d.png, d.info) == 16) png_set_swap(d.png);
  png_read_update_info(d.png, d.info);
  const int channels = png_get_channels(d.png, d.info);
  const bool sixteen = png_get_bit_depth(d.png, d.info) == 16;
  const std::size_t row_bytes = png_get_rowbytes(d.png, d.info);
  if (sixteen) wide.resize(row_bytes / 2 + 1); else row.resize(row_bytes);
  const std::size_t skip = std::size_t(into.first_column()) * std::size_t(channels);
  // Rows above the window are decoded and dropped; none below it is read.
  for (int y = 0; y < into.end_row(); ++y) {
    png_read_row(d.png, sixteen ? reinterpret_cast<png_bytep>(wide.data()) : row.data(), nullptr);
    if (y < into.first_row()) continue;
    if (sixteen) into.add_row(wide.data() + skip, channels);
    else into.add_row(row.data() + skip, channels);
  }
}

}  // namespace qelto::pictures
