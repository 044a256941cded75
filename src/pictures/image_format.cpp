/*
 * Tells an image's kind by comparing fixed byte patterns with the start and end of its data, and
 * words what an unrecognised start looks like. Tests run in order and the first match wins, so
 * TGA, which a mere file name can satisfy, comes last. String patterns go through starts_with,
 * whose length check lets callers pass spans of any size, even empty ones. Nothing is kept between
 * calls.
 */
#include "pictures/image_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>

namespace qelto::pictures {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix,
                 std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin() + long(at),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

bool is_space(std::uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }

// An ISO base media file ("ftyp" box): HEIC or AVIF by its brands.
//   +0 u32 box size, +4 "ftyp", +8 major brand, +12 u32 minor version,
//   +16.. compatible brands, 4 bytes each, to the box's end
image_format iso_media_format(std::span<const std::uint8_t> head) {
  // Past this test head has at least 8 bytes, which the reads of head[0] to head[3] rely on.
  if (!starts_with(head, "ftyp", 4)) return image_format::unknown;
  const std::size_t box = std::size_t{head[0]} << 24 | std::size_t{head[1]} << 16 |
                          std::size_t{head[2]} << 8 | head[3];
  // The box may claim more bytes than head has, so the shorter length counts; a claim below 12
  // leaves no brand to look at.
  const std::size_t end = std::min(box, head.size());
  bool heif = false;
  // The first step of 8 passes over the minor version at 12: a box of 24 bytes has its brands read
  // at 8, 16 and 20.
  for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
    // An AVIF brand settles it at once while a HEIF one is only noted, since an AVIF file may list
    // mif1 too, even before avif.
    for (std::string_view brand : {"avif", "avis"})
      if (starts_with(head, brand, at)) return image_format::avif;
    for (std::string_view brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"})
      if (starts_with(head, brand, at)) heif = true;
  }
  return heif ? image_format::heif : image_format::unknown;
}

bool has_tga_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  // tolower is undefined for a negative char, hence the cast to unsigned char first.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "tga" || ext == "tpic" || ext == "icb" || ext == "vda" || ext == "vst";
}

}  // namespace

image_format sniff_image_format(std::span<const std::uint8_t> head,
                                std::span<const std::uint8_t> tail, std::string_view name) {
  using namespace std::string_view_literals;
  if (starts_with(head, "\x89PNG\r\n\x1A\n"sv)) return image_format::png;
  if (starts_with(head, "\xFF\xD8\xFF")) return image_format::jpeg;
  if (starts_with(head, "GIF87a") || starts_with(head, "GIF89a")) return image_format::gif;
  if (starts_with(head, "RIFF") && starts_with(head, "WEBP", 8)) return image_format::webp;
  if (starts_with(head, "II*") || starts_with(head, "MM") || starts_with(head, "II+")) {
    // II 42, MM 42, and BigTIFF's 43
    const bool little = head[0] == 'I';
    // The number spans bytes 2 and 3, so a fourth byte is needed: 2A 00 after II and 00 2A after
    // MM both give 42. Any other number falls through to the tests below.
    if (head.size() >= 4) {
      const int magic = little ? head[2] | head[3] << 8 : head[2] << 8 | head[3];
      if (magic == 42 || magic == 43) return image_format::tiff;
    }
  }
  if (const image_format iso = iso_media_format(head); iso != image_format::unknown) return iso;
  if (starts_with(head, "BM")) return image_format::bmp;
  if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' && is_space(head[2]))
    return image_format::pnm;
  // The signature and its closing NUL fill the last 18 bytes, so in a tail of 64 bytes it is
  // sought at 46.
  if (starts_with(tail, "TRUEVISION-XFILE.", tail.size() >= 18 ? tail.size() - 18 : 0) ||
      has_tga_name(name))
    return image_format::tga;
  return image_format::unknown;
}

const char* format_name(image_format format) {
  switch (format) {
    case image_format::png: return "PNG";
    case image_format::jpeg: return "JPEG";
    case image_format::webp: return "WebP";
    case image_format::gif: return "GIF";
    case image_format::tiff: return "TIFF";
    case image_format::heif: return "HEIC";
    case image_format::avif: return "AVIF";
    case image_format::pnm: return "PNM";
    case image_format::bmp: return "BMP";
    case image_format::tga: return "TGA";
    case image_format::unknown: break;
  }
  return "unknown";
}

std::string describe_unknown(std::span<const std::uint8_t> head) {
  using namespace std::string_view_literals;
  struct signature {
    std::string_view bytes;
    std::size_t at;
    const char* what;
  };
  // The sv suffix keeps NUL bytes inside a pattern, where a plain character pointer would end.
  static constexpr signature kKnown[] = {
      {"%PDF"sv, 0, "a PDF document"},
      {"%!PS"sv, 0, "a PostScript document"},
      {"8BPS"sv, 0, "a Photoshop document"},
      {"\xFF\x0A"sv, 0, "a JPEG XL image"},
      {"\x00\x00\x00\x0CJXL "sv, 0, "a JPEG XL image"},
      {"\x00\x00\x00\x0CjP  "sv, 0, "a JPEG 2000 image"},
      {"\xFF\x4F\xFF\x51"sv, 0, "a JPEG 2000 image"},
      {"v/1\x01"sv, 0, "an OpenEXR image"},
      {"#?RADIANCE"sv, 0, "a Radiance HDR image"},
      {"SIMPLE  ="sv, 0, "a FITS image"},
      {"\x00\x00\x01\x00"sv, 0, "a Windows icon"},
      {"\x00\x00\x02\x00"sv, 0, "a Windows cursor"},
      {"qoif"sv, 0, "a QOI image"},
      {"gimp xcf"sv, 0, "a GIMP document"},
      {"P7\n"sv, 0, "a PAM image"},
      {"PF"sv, 0, "a PFM (floating-point) image"},
      {"Pf"sv, 0, "a PFM (floating-point) image"},
      {"PK\x03\x04"sv, 0, "a ZIP archive (an OpenRaster or Krita document is one)"},
      {"\x1F\x8B"sv, 0, "gzip-compressed data"},
      {"<svg"sv, 0, "an SVG drawing"},
      {"<?xml"sv, 0, "an XML document (an SVG drawing is one)"},
      {"ftyp"sv, 4, "an ISO media file that is neither HEIC nor AVIF (a video?)"},
  };
  if (head.empty()) return "an empty file";
  for (const signature& s : kKnown)
    if (starts_with(head, s.bytes, s.at)) return s.what;
  // Bytes from 0x80 up count as text, so UTF-8 passes; a single NUL makes it data.
  if (std::all_of(head.begin(), head.end(), [](std::uint8_t b) {
        return b == '\t' || b == '\n' || b == '\r' || (b >= 0x20 && b < 0x7F) || b >= 0x80;
      }))
    return "text";
  std::string text = "data starting";
  for (std::size_t i = 0; i < std::min<std::size_t>(head.size(), 8); ++i) {
    // A space, two digits and the terminating NUL fill the four bytes exactly.
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", head[i]);
    text += hex;
  }
  return text;
}

}  // namespace qelto::pictures
