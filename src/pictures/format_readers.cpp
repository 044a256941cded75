/*
 * Ties each image format to the functions that check and read it, in a table built at compile time
 * and indexed by the format's enum value. A check walks the file's structure and throws before
 * costly decoding starts; a read then either fills the pixels or records the header for decoding
 * later, and false passes the file on to libvips. The two steps share nothing but the
 * image_reader, so a check that replaces its bytes changes what the read sees.
 */
#include "pictures/format_readers.h"

#include <algorithm>
#include <array>

#include "common/counts.h"
#include "pictures/aseprite_reader.h"
#include "pictures/bmp_reader.h"
#include "pictures/container_checks.h"
#include "pictures/gif_reader.h"
#include "pictures/jpeg_reader.h"
#include "pictures/operation_error.h"
#include "pictures/png_reader.h"
#include "pictures/pnm_reader.h"
#include "pictures/psd_reader.h"
#include "pictures/tga_reader.h"
#include "pictures/webp_reader.h"

namespace qelto::pictures {
namespace {

using common::image_format;

// ---------------------------------------------------------------------------
// Checks before decoding

void refuse_if_cut(const image_reader& r, const std::string& cut) {
  // The walkers describe where a file breaks off; an empty string means they found no break.
  if (!cut.empty()) throw operation_error(r.name + ": truncated (" + cut + ")");
}

// The returned function refers to r rather than copying it, so it must not outlive r. The checks
// below use it up within one call.
byte_reader reading(const image_reader& r) {
  return [&r](std::uint64_t offset, std::size_t n) { return r.read(offset, n); };
}

void refuse_if(const image_reader& r, const std::string& refusal) {
  if (!refusal.empty()) throw operation_error(r.name + ": " + refusal);
}

// Works on r.bytes, which is why the JPEG row sets whole; the size argument is there to fit the
// table's signature. The scan count is tested first, then the end marker, then the limits that
// need a size.
void check_jpeg(image_reader& r, std::uint64_t) {
  const jpeg_structure jpeg = walk_jpeg(r.bytes);
  if (jpeg.scans > kMaxJpegScans)
    throw operation_error(r.name + ": refused: the JPEG has more than " + std::to_string(kMaxJpegScans) +
                          " scans, the limit (ordinary encoders write at most about ten; each scan "
                          "costs a pass over the whole image)");
  if (!jpeg.reached_end) throw operation_error(r.name + ": truncated (the JPEG ends before its end marker)");
  if (jpeg.width != 0 && jpeg.height != 0) check_pixel_limit(jpeg.width, jpeg.height, r.name);
  // A progressive decoder keeps the coefficients of the whole image until the last scan, at two
  // bytes each: three components at full resolution make 3 samples, so 6 bytes a pixel. A baseline
  // JPEG skips this limit.
  if (jpeg.width != 0 && jpeg.height != 0 && jpeg.progressive && jpeg.samples_per_pixel > 0)
    check_whole_image_limit(jpeg.width, jpeg.height, 2 * jpeg.samples_per_pixel,
                            "a progressive JPEG of " + std::to_string(jpeg.components) + " components", r.name);
  refuse_if(r, jpeg_cost_refusal(jpeg));
}

// The file's bytes without the given chunks, held in memory for the decoder
// in the place of the open file.
void leave_out(image_reader& r, const std::vector<byte_range>& ranges, std::uint64_t size) {
  // The ranges must be in ascending order, apart from each other and within size, or end - from
  // would wrap round. With one range 100..300 in a file of 1000 bytes, keep copies 0..100 and
  // 300..1000, leaving 800 bytes.
  std::vector<std::uint8_t> kept;
  std::uint64_t from = 0;
  auto keep = [&](std::uint64_t end) {
    const std::vector<std::uint8_t> part = r.read(from, std::size_t(end - from));
    kept.insert(kept.end(), part.begin(), part.end());
  };
  for (const byte_range& range : ranges) {
    keep(range.begin);
    from = range.end;
  }
  keep(size);
  // Replaced only after the last read, since r.read may still draw on the old source.
  r.bytes = std::move(kept);
  // With no descriptor left, the bytes are the one source for later reads.
  r.file = platform::unique_fd(-1);
}

void check_png(image_reader& r, std::uint64_t size) {
  const png_structure png = walk_png(reading(r), size);
  if (png.width != 0) check_pixel_limit(png.width, png.height, r.name);
  // Interlaced rows arrive spread over several passes, so the whole image has to be held at once.
  if (png.width != 0 && png.interlaced)
    check_whole_image_limit(png.width, png.height, png.bytes_per_pixel,
                            "an interlaced PNG of " + common::counted(png.bytes_per_pixel, "byte") + " a pixel", r.name);
  refuse_if_cut(r, png.cut);
  refuse_if(r, png.refusal);
  // Comes last, so that bytes are copied only for a file that passed the other checks.
  if (!png.skipped.empty()) leave_out(r, png.skipped, size);
}

void check_tiff(image_reader& r, std::uint64_t size) { refuse_if(r, tiff_cost_refusal(reading(r), size)); }

void check_webp(image_reader& r, std::uint64_t size) { refuse_if_cut(r, webp_cut_short(reading(r), size)); }

void check_iso_media(image_reader& r, std::uint64_t size) {
  const std::string_view name = common::row_of(r.format).name;
  // The cut is looked for before the meta walk, so a shortened file is reported as truncated and
  // not as a structure refused.
  refuse_if_cut(r, iso_media_cut_short(reading(r), size, name));
  const heif_structure heif = walk_heif_meta(reading(r), size, name);
  refuse_if(r, heif.refusal);
  if (heif.widest != 0 && heif.tallest != 0) check_pixel_limit(heif.widest, heif.tallest, r.name);
}

// ---------------------------------------------------------------------------
// The readers, by the table's format

// ---------------------------------------------------------------------------
// Our own readers (each called through a function of this file, so that the
// compiler sees that it is there: the static_assert below)

bool decode_pnm(image_reader& r) { return !(r.pixels = read_pnm(r.bytes, r.name)).pixels.empty(); }
// Here and in the decoders below, the assignment stores the picture in r and the same expression
// tests it: a picture without pixels gives false.
bool decode_bmp(image_reader& r) { return !(r.pixels = read_bmp(r.bytes, r.name)).pixels.empty(); }
bool decode_tga(image_reader& r) { return !(r.pixels = read_tga(r.bytes, r.name)).pixels.empty(); }
bool decode_gif(image_reader& r) { return !(r.pixels = read_gif(r.bytes, r.name)).pixels.empty(); }
bool decode_psd(image_reader& r) { return !(r.pixels = read_psd(r.bytes, r.name)).pixels.empty(); }
bool decode_aseprite(image_reader& r) { return !(r.pixels = read_aseprite(r.bytes, r.name)).pixels.empty(); }

// The header of a file our own codec path reads (own_render.h): its pixels
// are decoded when it is fitted, at the scale needed. The pixel limit checked.
template <typename Info>
bool take_header(image_reader& r, Info&& info) {
  // Throws before any field is set, so a refused picture leaves r as it was.
  check_pixel_limit(std::uint64_t(info.width), std::uint64_t(info.height), r.name);
  r.own_codec = true;
  r.stored_width = info.width;
  r.stored_height = info.height;
  r.orientation = info.orientation;
  // Moved, not copied: callers hand over an info they no longer use.
  r.icc = std::move(info.icc);
  return true;
}

// CMYK and YCCK JPEG, interlaced PNG and animated WebP are left to libvips.
bool read_jpeg_header(image_reader& r) {
  jpeg_info info = read_jpeg_info(r.bytes, r.name);
  // For a CMYK file take_header is not called, so own_codec and the stored size stay untouched for
  // libvips; check_jpeg has its own test of the pixel limit.
  return !info.cmyk && take_header(r, std::move(info));
}

bool read_png_header(image_reader& r) {
  // Both sources are passed because check_png may have moved the picture from the open file into
  // r.bytes.
  png_info info = read_png_info({r.file.get(), r.bytes}, r.name);
  return !info.interlaced && take_header(r, std::move(info));
}

bool read_webp_header(image_reader& r) {
  webp_info info = read_webp_info(r.bytes, r.name);
  return !info.animated && take_header(r, std::move(info));
}

// ---------------------------------------------------------------------------
// The readers, by the table's format

constexpr std::array<format_reader, common::kImageFormats> make_readers() {
  // A format not assigned below keeps null functions and false flags, which
  // every_row_has_its_reader takes as having no reader.
  std::array<format_reader, common::kImageFormats> r{};
  auto at = [&r](image_format f) -> format_reader& { return r[std::size_t(f)]; };
  // Not read whole: the check and the header reader can work from the open file.
  at(image_format::png) = {.check = check_png, .read = read_png_header, .vips = true};
  at(image_format::jpeg) = {.whole = true, .check = check_jpeg, .read = read_jpeg_header, .vips = true};
  at(image_format::webp) = {.whole = true, .check = check_webp, .read = read_webp_header, .vips = true};
  at(image_format::gif) = {.whole = true, .read = decode_gif};
  // With no read function, TIFF goes straight to libvips after its check, as do the other rows
  // that set only check and vips.
  at(image_format::tiff) = {.check = check_tiff, .vips = true};
  at(image_format::bigtiff) = {.check = check_tiff, .vips = true};
  at(image_format::heic) = {.check = check_iso_media, .vips = true};
  at(image_format::avif) = {.check = check_iso_media, .vips = true};
  at(image_format::pnm) = {.whole = true, .read = decode_pnm};
  at(image_format::bmp) = {.whole = true, .read = decode_bmp};
  at(image_format::tga) = {.whole = true, .read = decode_tga};
  at(image_format::psd) = {.whole = true, .read = decode_psd};
  at(image_format::aseprite) = {.whole = true, .read = decode_aseprite};
  return r;
}

constexpr std::array<format_reader, common::kImageFormats> kReaders = make_readers();

// A row movingdat reads has a reader (our own, or libvips through the loader
// libvips loader that the row names), and a row it does not read has none.
constexpr bool every_row_has_its_reader() {
  for (const common::format_row& row : common::kFormatRows) {
    const format_reader& r = kReaders[std::size_t(row.format)];
    const bool has = r.read != nullptr || r.vips;
    // Compared both ways: a row marked as read without a reader stops the build, and so does a
    // reader whose row is not marked.
    if (has != row.reads) return false;
    // A format with its own reader can still need a loader name, as PNG does for interlaced files.
    if (r.vips != !row.vips_loader.empty()) return false;
  }
  return true;
}
static_assert(every_row_has_its_reader(), "every row movingdat reads has its reader, and only those");

}  // namespace

const format_reader& reader_of(common::image_format format) {
  // Static, so the reference returned for an unknown format outlives the call; its null functions
  // must not be called.
  static constexpr format_reader kNone{};
  return format == image_format::unknown ? kNone : kReaders[std::size_t(format)];
}

}  // namespace qelto::pictures
