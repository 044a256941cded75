#include "pictures/palette_export.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>

namespace qelto::pictures {
namespace {

struct format_entry {
  std::string_view extension;  // lower case, with the dot
  palette_format format;
  std::string_view description;
};

constexpr std::array<format_entry, 4> kFormats = {{
    {".gpl", palette_format::gpl, "GIMP palette"},
    {".pal", palette_format::pal, "JASC-PAL palette"},
    {".act", palette_format::act, "Adobe Color Table"},
    {".png", palette_format::png, "16 x 1 indexed PNG swatch"},
}};

// Adobe Color Table: 256 entries, then u16 big-endian colour count and
// transparent index (0xFFFF: none).
constexpr std::size_t kActEntries = 256;
constexpr std::size_t kActBytes = kActEntries * 3 + 4;  // 772
constexpr std::uint16_t kActNoTransparency = 0xFFFF;

const format_entry& entry_of(palette_format format) {
  for (const format_entry& e : kFormats)
    if (e.format == format) return e;
  return kFormats[0];
}

// Text is composed as a string and turned into bytes once: GCC 12's
// -Wstringop-overflow misreads a vector's insert of a string's characters.
std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// "R G B", each right-aligned in three columns as GIMP writes them.
std::string components(const gif::rgb8& c) {
  char text[16];
  std::snprintf(text, sizeof text, "%3u %3u %3u", unsigned{c.red}, unsigned{c.green},
                unsigned{c.blue});
  return text;
}

// GIMP palette: a header, then one "R G B<TAB>name" line per colour.
std::vector<std::uint8_t> gpl_bytes(std::span<const gif::rgb8> colours) {
  std::string text = "GIMP Palette\nName: Qelto fixed colours\nColumns: 16\n#\n";
  for (std::size_t i = 0; i < colours.size(); ++i)
    text += components(colours[i]) + "\tIndex " + std::to_string(i) + "\n";
  return bytes_of(text);
}

// JASC-PAL: signature, version 0100, count, then "R G B" lines, CR LF.
std::vector<std::uint8_t> pal_bytes(std::span<const gif::rgb8> colours) {
  std::string text = "JASC-PAL\r\n0100\r\n" + std::to_string(colours.size()) + "\r\n";
  for (const gif::rgb8& c : colours)
    text += std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) +
            "\r\n";
  return bytes_of(text);
}

// +0 256 x (u8 red, green, blue), the unused entries black; +768 u16 BE the
// colour count; +770 u16 BE the transparent index, 0xFFFF for none.
std::vector<std::uint8_t> act_bytes(std::span<const gif::rgb8> colours) {
  std::vector<std::uint8_t> out(kActBytes, 0);
  const std::size_t count = std::min(colours.size(), kActEntries);
  for (std::size_t i = 0; i < count; ++i) {
    out[3 * i] = colours[i].red;
    out[3 * i + 1] = colours[i].green;
    out[3 * i + 2] = colours[i].blue;
  }
  const std::size_t trailer = kActEntries * 3;
  out[trailer] = static_cast<std::uint8_t>(count >> 8);
  out[trailer + 1] = static_cast<std::uint8_t>(count & 0xFF);
  out[trailer + 2] = static_cast<std::uint8_t>(kActNoTransparency >> 8);
  out[trailer + 3] = static_cast<std::uint8_t>(kActNoTransparency & 0xFF);
  return out;
}

// ---------------------------------------------------------------------------
// PNG (ISO/IEC 15948): a handful of bytes, so the image data goes into one
// stored (uncompressed) deflate block, which needs no compressor.

// CRC-32 as PNG chunks carry it (polynomial 0xEDB88320, reflected).
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// Adler-32, the zlib stream's check value (RFC 1950).
std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kModulus = 65521;
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t x : bytes) {
    a = (a + x) % kModulus;
    b = (b + a) % kModulus;
  }
  return (b << 16) | a;
}

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// +0 u32 length, +4 type, +8 data, then u32 CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view type,
               const std::vector<std::uint8_t>& data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typed_at = out.size();
  for (const char c : type) out.push_back(static_cast<std::uint8_t>(c));
  out.insert(out.end(), data.begin(), data.end());
  put_u32_be(out, crc32(std::span(out).subspan(typed_at)));
}

// A zlib stream (RFC 1950) of one final stored deflate block (RFC 1951 3.2.4),
// which holds at most 65,535 bytes.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
  const auto length = static_cast<std::uint16_t>(raw.size());
  std::vector<std::uint8_t> out = {0x78,
                                   0x01,  // deflate, 32K window, no dictionary; check bits
                                   0x01,  // BFINAL 1, BTYPE 00 (stored)
                                   static_cast<std::uint8_t>(length & 0xFF),
                                   static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(~length & 0xFF),
                                   static_cast<std::uint8_t>((~length >> 8) & 0xFF)};
  out.insert(out.end(), raw.begin(), raw.end());
  put_u32_be(out, adler32(raw));
  return out;
}

std::vector<std::uint8_t> png_bytes(std::span<const gif::rgb8> colours) {
  const std::size_t count = std::min(colours.size(), kActEntries);
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // +0 u32 width, +4 u32 height, +8 bit depth 8, +9 colour type 3 (indexed),
  // +10 compression 0, +11 filter 0, +12 interlace 0
  std::vector<std::uint8_t> header;
  put_u32_be(header, static_cast<std::uint32_t>(count));
  put_u32_be(header, 1);
  header.insert(header.end(), {8, 3, 0, 0, 0});
  put_chunk(out, "IHDR", header);
  std::vector<std::uint8_t> plte;
  for (std::size_t i = 0; i < count; ++i)
    plte.insert(plte.end(), {colours[i].red, colours[i].green, colours[i].blue});
  put_chunk(out, "PLTE", plte);
  // One row: filter type 0 (none), then pixel i = index i.
  std::vector<std::uint8_t> row = {0};
  for (std::size_t i = 0; i < count; ++i) row.push_back(static_cast<std::uint8_t>(i));
  put_chunk(out, "IDAT", zlib_stored(row));
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace

std::optional<palette_format> palette_format_for(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const format_entry& e : kFormats)
    if (extension == e.extension) return e.format;
  return std::nullopt;
}

std::string_view palette_extensions() {
  return ".gpl (GIMP, Inkscape, Aseprite, Krita), .pal (JASC-PAL), .act (Adobe Color Table) "
         "or .png (a 16 x 1 swatch)";
}

std::vector<std::uint8_t> palette_file_bytes(palette_format format,
                                             std::span<const gif::rgb8> colours) {
  switch (format) {
    case palette_format::gpl: return gpl_bytes(colours);
    case palette_format::pal: return pal_bytes(colours);
    case palette_format::act: return act_bytes(colours);
    case palette_format::png: return png_bytes(colours);
  }
  return {};
}

std::string_view palette_description(palette_format format) { return entry_of(format).description; }

}  // namespace qelto::pictures
