// The image formats both programs know, one row each, and the one sniffer
// over the rows. qelto's report says what a file that is not a GIF holds
// ("not a GIF file (-3), but a PNG image"), movingdat check says the same, and
// movingdat's image input opens each readable format with the reader its row
// names (pictures/format_readers.h) and refuses the rest with the row's hint.
//
// A row is a format: its name, how it is told, its words, who reads it and
// how. Adding a format is a row here (and, when movingdat reads it, its
// reader in the picture library); the sniffer, the messages, the list of
// formats read and libvips' allowed loaders follow from the rows.
//
//   format   told by                                  read by movingdat with
//   PNG      89 'PNG' 0D 0A 1A 0A                      our own over libpng;
//                                                      interlaced: libvips (libpng)
//   JPEG     FF D8 FF                                  our own over libjpeg-turbo;
//                                                      CMYK: libvips (libjpeg-turbo)
//   WebP     'RIFF' size 'WEBP'                        our own over libwebp;
//                                                      animated: libvips (libwebp)
//   GIF      'GIF87a' / 'GIF89a'                       our own
//   TIFF     'II' 2A 00 / 'MM' 00 2A                   libvips (libtiff)
//   BigTIFF  'II' 2B 00 / 'MM' 00 2B                   libvips (libtiff)
//   HEIC     size 'ftyp', a HEIF brand (heic, mif1 ...) libvips (libheif)
//   AVIF     size 'ftyp', an AVIF brand (avif, avis)   libvips (libheif)
//   PNM      'P1'..'P6' then a blank                   our own
//   BMP      'BM'                                     our own
//   PSD      '8BPS'                                   our own (the flattened image)
//   Aseprite size A5E0 (+4), 8, 16 or 32 (+12), LE    our own (the first frame)
//   XCF      'gimp xcf'                               not read: GIMP's batch mode
//   OpenRaster, Krita  a ZIP whose first member,       not read: their flattened
//            stored, is 'mimetype' with their type     image taken out with unzip
//   PDF      '%PDF'                                   not read
//   TGA      TGA 2.0's footer, or the name .tga ...    our own
// The sniffer asks the rows in this order and takes the first that says yes:
// a format told by its name alone (TGA) comes last.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qelto::common {

// The formats of the table, in its order; unknown is none of them.
enum class image_format : std::uint8_t {
  png, jpeg, webp, gif, tiff, bigtiff, heic, avif, pnm, bmp, psd, aseprite, xcf, openraster, krita, pdf, tga, unknown
};
inline constexpr std::size_t kImageFormats = std::size_t(image_format::unknown);

// Enough of a file's start for every signature (the HEIF brand list included)
// and of its end for TGA 2.0's footer.
inline constexpr std::size_t kSniffBytes = 64;

// What the sniffer looks at: the file's first bytes (up to kSniffBytes), its
// last bytes (up to kSniffBytes, the whole file when shorter) and its name.
struct file_ends {
  std::span<const std::uint8_t> head;
  std::span<const std::uint8_t> tail;
  std::string_view name;
};

// How each row tells its format (image_formats.cpp).
namespace told {
bool png(const file_ends& f);
bool jpeg(const file_ends& f);
bool webp(const file_ends& f);
bool gif(const file_ends& f);
bool tiff(const file_ends& f);
bool bigtiff(const file_ends& f);
bool heic(const file_ends& f);
bool avif(const file_ends& f);
bool pnm(const file_ends& f);
bool bmp(const file_ends& f);
bool psd(const file_ends& f);
bool aseprite(const file_ends& f);
bool xcf(const file_ends& f);
bool openraster(const file_ends& f);
bool krita(const file_ends& f);
bool pdf(const file_ends& f);
bool tga(const file_ends& f);
}  // namespace told

struct format_row {
  image_format format = image_format::unknown;
  std::string_view name;  // "PNG": "cannot read the PNG: ..."
  std::string_view kind;  // "a PNG image": "not a GIF file (-3), but a PNG image"
  bool (*is_a)(const file_ends& f) = nullptr;
  bool reads = false;            // movingdat reads it (prepare, pack)
  std::string_view vips_loader;  // libvips' loader that reads it; empty for our own readers
  bool streams = false;          // libvips decodes it a strip at a time, as asked
  std::string_view listed_as;    // in the list of formats read; empty: listed under another row
  // For a file movingdat does not read: what to do, NAME standing for the
  // file's name as a shell word, SCRIPT_NAME for it inside a Script-Fu string
  // inside a shell word ('...'); hint_for() puts them in. Empty for the
  // formats it reads.
  std::string_view hint;
};

inline constexpr std::string_view kConvertHint = "convert it first, e.g. `convert NAME OUT.png`";
// GIMP's own batch mode (ImageMagick 6 reads no XCF that GIMP 2.10 writes):
// the visible layers merged, transparency kept.
inline constexpr std::string_view kGimpHint =
    "export it from GIMP as PNG first (File > Export As), or: `gimp -i -b '(let* ((image (car (gimp-file-load "
    "RUN-NONINTERACTIVE \"SCRIPT_NAME\" \"SCRIPT_NAME\"))) (layer (car (gimp-image-merge-visible-layers image "
    "CLIP-TO-IMAGE)))) (file-png-save-defaults RUN-NONINTERACTIVE image layer \"OUT.png\" \"OUT.png\") "
    "(gimp-quit 0))'`";
// OpenRaster and Krita files are ZIP archives that hold their flattened image.
inline constexpr std::string_view kUnzipHint =
    "take out its flattened image first: `unzip -p NAME mergedimage.png > OUT.png`";

inline constexpr std::array<format_row, kImageFormats> kFormatRows = {{
    // format, name, kind, is_a, reads, vips_loader, streams, listed_as, hint
    {image_format::png,     "PNG",     "a PNG image",          told::png,     true,  "VipsForeignLoadPng",   true,  "PNG",                   {}},
    {image_format::jpeg,    "JPEG",    "a JPEG image",         told::jpeg,    true,  "VipsForeignLoadJpeg",  true,  "JPEG",                  {}},
    {image_format::webp,    "WebP",    "a WebP image",         told::webp,    true,  "VipsForeignLoadWebp",  false, "WebP",                  {}},
    {image_format::gif,     "GIF",     "a GIF image",          told::gif,     true,  {},                     false, "GIF (the first frame)", {}},
    {image_format::tiff,    "TIFF",    "a TIFF image",         told::tiff,    true,  "VipsForeignLoadTiff",  true,  "TIFF",                  {}},
    {image_format::bigtiff, "BigTIFF", "a BigTIFF image",      told::bigtiff, true,  "VipsForeignLoadTiff",  true,  {},                      {}},
    {image_format::heic,    "HEIC",    "a HEIC image",         told::heic,    true,  "VipsForeignLoadHeif",  false, "HEIC",                  {}},
    {image_format::avif,    "AVIF",    "an AVIF image",        told::avif,    true,  "VipsForeignLoadHeif",  false, "AVIF",                  {}},
    {image_format::pnm,     "PNM",     "a PNM image",          told::pnm,     true,  {},                     false, "PNM",                   {}},
    {image_format::bmp,     "BMP",     "a BMP image",          told::bmp,     true,  {},                     false, "BMP",                   {}},
    {image_format::psd,     "PSD",     "a Photoshop document", told::psd,     true,  {},                     false, "PSD (the flattened image)", {}},
    {image_format::aseprite, "Aseprite", "an Aseprite sprite", told::aseprite, true, {},                     false, "Aseprite (the first frame)", {}},
    {image_format::xcf,     "XCF",     "a GIMP document",      told::xcf,     false, {},                     false, {},                      kGimpHint},
    {image_format::openraster, "OpenRaster", "an OpenRaster document", told::openraster, false, {},          false, {},                      kUnzipHint},
    {image_format::krita,   "Krita",   "a Krita document",     told::krita,   false, {},                     false, {},                      kUnzipHint},
    {image_format::pdf,     "PDF",     "a PDF document",       told::pdf,     false, {},                     false, {},                      kConvertHint},
    {image_format::tga,     "TGA",     "a TGA image",          told::tga,     true,  {},                     false, "TGA",                   {}},
}};

constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < kImageFormats; ++i)
    if (std::size_t(kFormatRows[i].format) != i) return false;
  return true;
}
static_assert(rows_in_order(), "the rows stand in image_format's order");

// The row of a format; `format` must not be unknown.
constexpr const format_row& row_of(image_format format) { return kFormatRows[std::size_t(format)]; }

// The first row that tells the file, or unknown.
image_format sniff_image_format(const file_ends& f);

// The same for the regular file at `path`, read without blocking; unknown for
// any other file, or one that cannot be read.
image_format sniff_file(const std::filesystem::path& path);

// "a PNG image" for a file of a row, empty for an unknown one.
std::string_view kind_words(image_format format);

// For an unknown file: what its bytes look like ("a JPEG XL image", "text",
// "an empty file", "data starting 12 34 56 78").
std::string describe_unknown(std::span<const std::uint8_t> head);

// Every format movingdat reads, for messages and help texts: "PNG, JPEG, WebP,
// GIF (the first frame), ... and TGA".
std::string formats_read();

// What to do with a file movingdat does not read: its row's hint (the general
// one for an unknown file or a row without one), the name put in.
std::string hint_for(image_format format, std::string_view name);

}  // namespace qelto::common
