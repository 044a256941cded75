#include "pictures/image_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/counts.h"
#include "pictures/bmp_reader.h"
#include "pictures/container_checks.h"
#include "pictures/gif_reader.h"
#include "pictures/image_reader.h"
#include "pictures/input_file.h"
#include "pictures/jpeg_reader.h"
#include "pictures/operation_error.h"
#include "pictures/pnm_reader.h"
#include "pictures/tga_reader.h"

namespace qelto::pictures {
namespace {

constexpr std::size_t kTailBytes = 64;

std::string convert_hint(const std::string& name) {
  return "convert it first, e.g. `convert " + name + " OUT.png`";
}

[[noreturn]] void refuse_format(const image_reader& r, std::span<const std::uint8_t> head) {
  throw operation_error(r.name + ": not an image of a kind movingdat reads: it looks like " +
                        describe_unknown(head) + "; movingdat reads " + std::string(kImageFormats) + "; " +
                        convert_hint(r.name));
}

// pread() until `n` bytes or the end; what was read.
std::vector<std::uint8_t> read_at(int fd, std::uint64_t offset, std::size_t n, const std::string& name) {
  std::vector<std::uint8_t> bytes(n);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, bytes.data() + done, n - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw operation_error(name + ": cannot read: " + std::strerror(errno));
    if (got == 0) break;
    done += std::size_t(got);
  }
  bytes.resize(done);
  return bytes;
}

// The loader of the reader's format, sequential, failing on any decoder error.
vips_image_ptr load_with_vips(VipsSource* source, image_format format, double reduce) {
  constexpr auto sequential = VIPS_ACCESS_SEQUENTIAL;
  constexpr auto strict = VIPS_FAIL_ON_ERROR;
  VipsImage* out = nullptr;
  int failed = -1;
  switch (format) {
    case image_format::png:
      failed = vips_pngload_source(source, &out, "access", sequential, "fail_on", strict, nullptr);
      break;
    case image_format::jpeg:
      failed = vips_jpegload_source(source, &out, "access", sequential, "fail_on", strict, "shrink",
                                    jpeg_shrink(reduce), nullptr);
      break;
    case image_format::webp:
      failed = vips_webpload_source(source, &out, "access", sequential, "fail_on", strict, "scale",
                                    1.0 / std::max(1.0, reduce), nullptr);
      break;
    case image_format::tiff:
      failed = vips_tiffload_source(source, &out, "access", sequential, "fail_on", strict, nullptr);
      break;
    case image_format::heif:
    case image_format::avif:
      failed = vips_heifload_source(source, &out, "access", sequential, "fail_on", strict, nullptr);
      break;
    default: break;
  }
  vips_image_ptr image(out);
  return failed == 0 ? std::move(image) : nullptr;
}

vips_image_ptr wrap_pixels(const rgba_image& pixels) {
  vips_image_ptr image(vips_image_new_from_memory(pixels.pixels.data(), pixels.pixels.size(),
                                                  pixels.width, pixels.height, 4, VIPS_FORMAT_UCHAR));
  if (image) image->Type = VIPS_INTERPRETATION_sRGB;
  return image;
}

// Reads the header (decoding our own readers' formats whole) and checks the limits.
std::unique_ptr<image_reader> finish_opening(std::unique_ptr<image_reader> r,
                                             std::span<const std::uint8_t> head, std::uint64_t size) {
  switch (r->format) {
    case image_format::unknown: refuse_format(*r, head);
    case image_format::tga: r->pixels = read_tga(r->bytes, r->name); break;
    case image_format::pnm: r->pixels = read_pnm(r->bytes, r->name); break;
    case image_format::bmp: r->pixels = read_bmp(r->bytes, r->name); break;
    case image_format::jpeg: {
      const jpeg_structure jpeg = walk_jpeg(r->bytes);
      if (jpeg.scans > kMaxJpegScans)
        throw operation_error(r->name + ": refused: the JPEG has more than " +
                              std::to_string(kMaxJpegScans) + " scans, the limit (ordinary " +
                              "encoders write at most about ten; each scan costs a pass over the "
                              "whole image)");
      if (!jpeg.reached_end)
        throw operation_error(r->name + ": truncated (the JPEG ends before its end marker)");
      jpeg_info info = read_jpeg_info(r->bytes, r->name);
      if (!info.cmyk) {
        check_pixel_limit(std::uint64_t(info.width), std::uint64_t(info.height), r->name);
        r->own_jpeg = true;
        r->stored_width = info.width;
        r->stored_height = info.height;
        r->orientation = info.orientation;
        r->icc = std::move(info.icc);
        return r;
      }
      break;
    }
    case image_format::gif: r->pixels = read_gif(r->bytes, r->name); break;
    default: {
      const image_reader& from = *r;
      const byte_reader read = [&from](std::uint64_t offset, std::size_t n) {
        if (from.file.get() >= 0) return read_at(from.file.get(), offset, n, from.name);
        const std::size_t at = std::min<std::uint64_t>(offset, from.bytes.size());
        const std::size_t end = std::min(from.bytes.size(), at + n);
        return std::vector<std::uint8_t>(from.bytes.begin() + long(at), from.bytes.begin() + long(end));
      };
      if (const std::string cut = cut_short_sign(r->format, read, size); !cut.empty())
        throw operation_error(r->name + ": truncated (" + cut + ")");
      break;
    }
  }
  if (!r->pixels.pixels.empty()) {
    r->bytes.clear();
    r->bytes.shrink_to_fit();
    check_pixel_limit(std::uint64_t(r->pixels.width), std::uint64_t(r->pixels.height), r->name);
    r->stored_width = r->pixels.width;
    r->stored_height = r->pixels.height;
    return r;
  }
  start_vips();
  vips_error_clear();
  if (r->format == image_format::heif || r->format == image_format::avif) use_heif_module();
  r->header = r->load(1);
  if (!r->header) throw operation_error(r->name + ": cannot read the image: " + take_vips_error());
  r->stored_width = vips_image_get_width(r->header.get());
  r->stored_height = vips_image_get_height(r->header.get());
  check_pixel_limit(std::uint64_t(r->stored_width), std::uint64_t(r->stored_height), r->name);
  int orientation = 1;
  if (vips_image_get_typeof(r->header.get(), VIPS_META_ORIENTATION) != 0 &&
      vips_image_get_int(r->header.get(), VIPS_META_ORIENTATION, &orientation) == 0 &&
      orientation >= 1 && orientation <= 8)
    r->orientation = orientation;
  vips_error_clear();
  return r;
}

void check_file_size(std::uint64_t size, const std::string& name) {
  if (size == 0) throw operation_error(name + ": the file is empty, want an image");
  if (size > kMaxImageFileBytes)
    throw operation_error(name + ": too large a file: " + common::with_thousands(size) +
                          " bytes, above the limit of " +
                          std::to_string(kMaxImageFileBytes >> 20) + " MiB");
}

}  // namespace

void check_pixel_limit(std::uint64_t width, std::uint64_t height, const std::string& name) {
  if (width == 0 || height == 0)
    throw operation_error(name + ": the image has no pixels (" + std::to_string(width) + " x " +
                          std::to_string(height) + ")");
  if (width * height > kMaxImagePixels)
    throw operation_error(name + ": too large to decode: " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels, above the limit of " +
                          common::with_thousands(kMaxImagePixels) + " pixels");
}

int jpeg_shrink(double reduce) {
  int shrink = 1;
  while (shrink < 8 && shrink * 2 <= reduce) shrink *= 2;
  return shrink;
}

vips_image_ptr image_reader::load(double reduce) const {
  if (!pixels.pixels.empty()) return wrap_pixels(pixels);
  vips_error_clear();
  vips_source_ptr source;
  if (file.get() >= 0) {
    // A source of its own for each load, reading from the start.
    if (::lseek(file.get(), 0, SEEK_SET) != 0)
      throw operation_error(name + ": cannot read: " + std::strerror(errno));
    source.reset(vips_source_new_from_descriptor(file.get()));
  } else {
    source.reset(vips_source_new_from_memory(bytes.data(), bytes.size()));
  }
  if (!source) throw operation_error(name + ": cannot read: " + take_vips_error());
  vips_image_ptr image = load_with_vips(source.get(), format, reduce);
  if (!image) throw operation_error(decoding_failure(take_vips_error()));
  return image;
}

std::string image_reader::decoding_failure(const std::string& reason) const {
  return name + ": cannot read the " + format_name(format) + ": " + reason;
}

opened_image::opened_image(std::unique_ptr<image_reader> reader) : reader_(std::move(reader)) {}
opened_image::opened_image(opened_image&&) noexcept = default;
opened_image& opened_image::operator=(opened_image&&) noexcept = default;
opened_image::~opened_image() = default;

const std::string& opened_image::name() const { return reader_->name; }
image_format opened_image::format() const { return reader_->format; }
int opened_image::width() const {
  return reader_->orientation >= 5 ? reader_->stored_height : reader_->stored_width;
}
int opened_image::height() const {
  return reader_->orientation >= 5 ? reader_->stored_width : reader_->stored_height;
}

opened_image open_image(const std::filesystem::path& path) {
  auto r = std::make_unique<image_reader>();
  r->name = path.string();
  regular_file file = open_regular_file(path, "an image file");
  r->file = std::move(file.fd);
  const auto size = static_cast<std::uint64_t>(file.size);
  check_file_size(size, r->name);

  const std::vector<std::uint8_t> head = read_at(r->file.get(), 0, kSniffBytes, r->name);
  const std::vector<std::uint8_t> tail =
      read_at(r->file.get(), size > kTailBytes ? size - kTailBytes : 0, kTailBytes, r->name);
  r->format = sniff_image_format(head, tail, r->name);
  switch (r->format) {
    // Read whole: walked before decoding (JPEG, GIF) or decoded by our own readers.
    case image_format::jpeg:
    case image_format::gif:
    case image_format::pnm:
    case image_format::bmp:
    case image_format::tga:
      r->bytes = read_at(r->file.get(), 0, static_cast<std::size_t>(size), r->name);
      r->file = platform::unique_fd(-1);
      break;
    default: break;
  }
  return opened_image(finish_opening(std::move(r), head, size));
}

opened_image open_image_bytes(std::vector<std::uint8_t> bytes, const std::string& name) {
  auto r = std::make_unique<image_reader>();
  r->name = name;
  check_file_size(bytes.size(), name);
  r->bytes = std::move(bytes);
  const std::span<const std::uint8_t> all(r->bytes);
  const auto head = all.first(std::min(all.size(), kSniffBytes));
  const auto tail = all.last(std::min(all.size(), kTailBytes));
  r->format = sniff_image_format(head, tail, name);
  const std::vector<std::uint8_t> head_copy(head.begin(), head.end());
  const std::uint64_t size = r->bytes.size();
  return opened_image(finish_opening(std::move(r), head_copy, size));
}

opened_image image_from_pixels(rgba_image image, const std::string& name) {
  auto r = std::make_unique<image_reader>();
  r->name = name;
  r->format = image_format::png;  // any: the pixels are decoded already
  check_pixel_limit(std::uint64_t(image.width), std::uint64_t(image.height), name);
  r->pixels = std::move(image);
  r->stored_width = r->pixels.width;
  r->stored_height = r->pixels.height;
  return opened_image(std::move(r));
}

}  // namespace qelto::pictures
