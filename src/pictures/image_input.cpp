/*
 * Opens a picture from a path, a byte vector or ready pixels and gives an opened_image that owns
 * one image_reader. For the first two the size is checked, the kind is told from the first and
 * last bytes, and finish_opening then refuses the kind, lets the format's own reader take it or
 * falls back to libvips. The encoded data sits in an open file or in bytes, and image_reader::read
 * serves both alike.
 */
#include "pictures/image_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/counts.h"
#include "pictures/exif_orientation.h"
#include "pictures/format_readers.h"
#include "pictures/image_reader.h"
#include "pictures/input_file.h"
#include "pictures/operation_error.h"
#include "pictures/vips_reader.h"

namespace qelto::pictures {
namespace {

using common::image_format;
using common::kSniffBytes;

// A kind that was recognised but is not read is named from its table row; an unknown one is
// described from head.
[[noreturn]] void refuse_format(const image_reader& r, std::span<const std::uint8_t> head) {
  const bool known = r.format != image_format::unknown;
  const std::string looks = known ? std::string(common::row_of(r.format).kind) : common::describe_unknown(head);
  throw operation_error(r.name + ": not an image of a kind movingdat reads: it looks like " + looks +
                        "; movingdat reads " + common::formats_read() + "; " +
                        common::hint_for(r.format, r.name));
}

// pread() until `n` bytes or the end; what was read.
std::vector<std::uint8_t> read_at(int fd, std::uint64_t offset, std::size_t n, const std::string& name) {
  std::vector<std::uint8_t> bytes(n);
  std::size_t done = 0;
  while (done < n) {
    // pread leaves the file position alone, so head, tail and whole file can be read in any order.
    // It may return less than asked, hence the loop; only the file's end gives a shorter result.
    const ssize_t got = ::pread(fd, bytes.data() + done, n - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw operation_error(name + ": cannot read: " + std::strerror(errno));
    if (got == 0) break;
    done += std::size_t(got);
  }
  bytes.resize(done);
  return bytes;
}

// Opens r's file with the libvips reader: its header read, stored_width,
// stored_height and orientation set. Throws operation_error naming the file.
vips_image_handle open_with_vips(image_reader& r) {
  const vips_reader_api* found = nullptr;
  try {
    found = &vips_reader();
  } catch (const operation_error& e) {
    throw operation_error(r.decoding_failure(e.what()));
  }
  const vips_reader_api& api = *found;
  vips_input in;
  in.name = &r.name;
  in.format = r.format;
  in.format_name = common::row_of(r.format).name;
  // The input only borrows from r. From open_image, a format read whole comes as bytes with its
  // descriptor already closed, any other as a descriptor with bytes empty.
  in.fd = r.file.get();
  in.bytes = r.bytes.data();
  in.size = r.bytes.size();
  vips_opened* opened = nullptr;
  vips_header header;
  if (const std::string failed = api.open(in, &opened, &header); !failed.empty()) throw operation_error(failed);
  vips_image_handle handle(opened);
  r.stored_width = header.width;
  r.stored_height = header.height;
  r.orientation = header.orientation;
  r.unapplied_orientation = header.unapplied_orientation;
  return handle;
}

// Reads the header (decoding our own readers' formats whole) and checks the limits.
std::unique_ptr<image_reader> finish_opening(std::unique_ptr<image_reader> r,
                                             std::span<const std::uint8_t> head, std::uint64_t size) {
  if (r->format == image_format::unknown || !common::row_of(r->format).reads) refuse_format(*r, head);
  const format_reader& reader = reader_of(r->format);
  if (reader.check != nullptr) reader.check(*r, size);
  // A reader that returns false hands the file on: libvips is then tried, as for a format without
  // a reader of its own.
  if (reader.read == nullptr || !reader.read(*r)) {
    r->vips = open_with_vips(*r);
    check_pixel_limit(std::uint64_t(r->stored_width), std::uint64_t(r->stored_height), r->name);
    return r;
  }
  // Read by our own reader: its pixels decoded whole, or its header read
  // (a JPEG, decoded at the scale needed when it is fitted).
  if (!r->pixels.pixels.empty()) {
    // Once the pixels are there the encoded bytes have no more use; clear alone would keep their
    // memory.
    r->bytes.clear();
    r->bytes.shrink_to_fit();
    check_pixel_limit(std::uint64_t(r->pixels.width), std::uint64_t(r->pixels.height), r->name);
    r->stored_width = r->pixels.width;
    r->stored_height = r->pixels.height;
  }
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
  // The product is taken in 64 bits: in 32 bits, 65,536 x 65,536 would come out as 0 and pass.
  if (width * height > kMaxImagePixels)
    throw operation_error(name + ": too large to decode: " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels, above the limit of " +
                          common::with_thousands(kMaxImagePixels) + " pixels");
}

void check_whole_image_limit(std::uint64_t width, std::uint64_t height, double bytes_per_pixel,
                             std::string_view what, const std::string& name) {
  check_pixel_limit(width, height, name);
  // bytes_per_pixel must be above zero; doubling it halves this limit, which applies on top of the
  // general one.
  const auto limit = std::uint64_t(double(kMaxWholeImageBytes) / bytes_per_pixel);
  if (width * height > limit)
    throw operation_error(name + ": too large to decode: " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels, above the limit of " + common::with_thousands(limit) + " pixels for " +
                          std::string(what) + " (its decoder holds the whole image)");
}

std::vector<std::uint8_t> image_reader::read(std::uint64_t offset, std::size_t n) const {
  if (file.get() >= 0) return read_at(file.get(), offset, n, name);
  // Clamped, not refused: with 100 bytes held, offset 90 and n 20 give the last 10, and offset 200
  // gives none. Comparing n with what is left avoids the sum at + n, which could overflow.
  const std::size_t at = std::min<std::uint64_t>(offset, bytes.size());
  const std::size_t end = at + std::min(bytes.size() - at, n);
  return std::vector<std::uint8_t>(bytes.begin() + long(at), bytes.begin() + long(end));
}

std::string image_reader::decoding_failure(const std::string& reason) const {
  return name + ": cannot read the " + std::string(common::row_of(format).name) + ": " + reason;
}

opened_image::opened_image(std::unique_ptr<image_reader> reader) : reader_(std::move(reader)) {}
// Defined here, where image_reader is a complete type, as deleting it through a unique_ptr needs.
opened_image::opened_image(opened_image&&) noexcept = default;
opened_image& opened_image::operator=(opened_image&&) noexcept = default;
opened_image::~opened_image() = default;

const std::string& opened_image::name() const { return reader_->name; }
common::image_format opened_image::format() const { return reader_->format; }
int opened_image::width() const {
  // EXIF orientations 5 to 8 swap rows and columns: 4,000 x 3,000 stored with orientation 6 is
  // 3,000 wide and 4,000 high.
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
  // A file of 100 bytes gives a tail from offset 36; one of 64 or fewer gives a tail equal to
  // head.
  const std::vector<std::uint8_t> tail =
      read_at(r->file.get(), size > kSniffBytes ? size - kSniffBytes : 0, kSniffBytes, r->name);
  r->format = common::sniff_image_format({head, tail, r->name});
  // reader_of is asked before finish_opening refuses unknown kinds, so it must answer for those
  // too. Once the file is in memory its descriptor is closed, which makes image_reader::read serve
  // from bytes.
  if (reader_of(r->format).whole) {
    r->bytes = read_at(r->file.get(), 0, static_cast<std::size_t>(size), r->name);
    r->file = platform::unique_fd(-1);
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
  const auto tail = all.last(std::min(all.size(), kSniffBytes));
  r->format = common::sniff_image_format({head, tail, name});
  // finish_opening takes r over and may free r->bytes, which head points into, so a copy is
  // passed.
  const std::vector<std::uint8_t> head_copy(head.begin(), head.end());
  // Taken before the call, because among its arguments std::move(r) could empty r before r->bytes
  // was read.
  const std::uint64_t size = r->bytes.size();
  return opened_image(finish_opening(std::move(r), head_copy, size));
}

opened_image image_from_pixels(rgba_image image, const std::string& name) {
  auto r = std::make_unique<image_reader>();
  r->name = name;
  r->format = image_format::png;  // any: the pixels are decoded already
  // Nothing is left to decode, so finish_opening is not called and the pixel limit is checked here
  // instead.
  check_pixel_limit(std::uint64_t(image.width), std::uint64_t(image.height), name);
  r->pixels = std::move(image);
  r->stored_width = r->pixels.width;
  r->stored_height = r->pixels.height;
  return opened_image(std::move(r));
}

}  // namespace qelto::pictures
