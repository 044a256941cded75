// The image-input path in-process, bytes to the fitted 320 x 200 picture:
// hostile shapes of every format (each decoded or refused for its reason,
// never a crash or made-up pixels), the JPEG marker cases, the limits, the
// eight EXIF orientations and the colour profiles.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pictures/container_checks.h"
#include "pictures/image_input.h"
#include "pictures/operation_error.h"
#include "pictures/screen_fit.h"
#include "pictures/tga_reader.h"
#include "support/file_bytes.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace qelto {
namespace {

using pictures::fit_settings;
using pictures::fit_to_screen;
using pictures::open_image_bytes;
using pictures::screen_picture;
using pictures::vips_image_ptr;
using test::image_bytes;

double cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// "decoded", or "refused: " and the message.
std::string outcome(const image_bytes& file, const fit_settings& s = {}, const std::string& name = "f") {
  try {
    const auto image = open_image_bytes(file, name);
    fit_to_screen(image, s);
    return "decoded";
  } catch (const pictures::operation_error& e) {
    return std::string("refused: ") + e.what();
  }
}

screen_picture fitted(const image_bytes& file, const fit_settings& s = {}) {
  return fit_to_screen(open_image_bytes(file, "f"), s);
}

// The position of the first occurrence of `marker`, or npos.
std::size_t find(const image_bytes& b, std::string_view marker, std::size_t from = 0) {
  const auto at = std::search(b.begin() + long(from), b.end(), marker.begin(), marker.end(),
                              [](std::uint8_t x, char c) { return x == std::uint8_t(c); });
  return at == b.end() ? std::string::npos : std::size_t(at - b.begin());
}

void put_be16(image_bytes& b, std::size_t at, unsigned v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}
void put_be32(image_bytes& b, std::size_t at, std::uint32_t v) {
  put_be16(b, at, v >> 16);
  put_be16(b, at + 2, v & 0xFFFF);
}
void put_le32(image_bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = ~0u;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

image_bytes first(const image_bytes& b, std::size_t n) {
  return image_bytes(b.begin(), b.begin() + long(std::min(n, b.size())));
}

// The offset of the first JPEG marker FF <code> after SOI.
std::size_t jpeg_marker(const image_bytes& b, std::uint8_t code) {
  for (std::size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) return i;
  return std::string::npos;
}

vips_image_ptr sixteen_bit(VipsImage* in) {
  VipsImage* out = nullptr;
  EXPECT_EQ(vips_colourspace(in, &out, VIPS_INTERPRETATION_RGB16, nullptr), 0);
  return vips_image_ptr(out);
}

// A zlib stream of a literal 0 and then `copies` copies of 258 zeros:
// fixed-Huffman copies at distance 1, 13 bits for 258 bytes (the Adler-32
// left wrong: a decoder must stop before it matters, or never inflate it).
std::vector<std::uint8_t> zlib_of_zeros(std::uint64_t copies) {
  std::vector<std::uint8_t> z = {0x78, 0x01};
  std::uint64_t bits = 0;
  int count = 0;
  auto put = [&](std::uint32_t v, int n) {
    bits |= std::uint64_t(v) << count;
    count += n;
    while (count >= 8) {
      z.push_back(std::uint8_t(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  auto put_code = [&](std::uint32_t code, int n) {  // Huffman codes go most significant first
    std::uint32_t r = 0;
    for (int i = 0; i < n; ++i) r |= ((code >> i) & 1) << (n - 1 - i);
    put(r, n);
  };
  put(1, 1);          // last block
  put(1, 2);          // fixed Huffman
  put_code(0x30, 8);  // literal 0
  for (std::uint64_t i = 0; i < copies; ++i) {
    put_code(0xC5, 8);  // length 258 (code 285)
    put_code(0, 5);     // distance 1
  }
  put_code(0, 7);  // end of block
  put(0, 7);
  z.insert(z.end(), {0, 0, 0, 0});
  return z;
}

// A PNG chunk: length, type, data, CRC.
image_bytes png_chunk(const char* type, std::span<const std::uint8_t> data) {
  image_bytes c(8 + data.size());
  put_be32(c, 0, std::uint32_t(data.size()));
  std::memcpy(c.data() + 4, type, 4);
  std::copy(data.begin(), data.end(), c.begin() + 8);
  const std::uint32_t crc = crc32(std::span(c).subspan(4));
  c.insert(c.end(), {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc)});
  return c;
}

// A grey PNG of width x height whose one IDAT holds its rows of zeros and
// then `extra` copies of 258 zeros more.
image_bytes png_with_data_past_its_rows(std::uint32_t width, std::uint32_t height, std::uint64_t extra) {
  image_bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr(13);
  for (int i = 0; i < 4; ++i)
    ihdr[std::size_t(i)] = std::uint8_t(width >> (24 - 8 * i)), ihdr[std::size_t(4 + i)] = std::uint8_t(height >> (24 - 8 * i));
  ihdr[8] = 8;  // grey, 8 bits
  const std::uint64_t rows = std::uint64_t(height) * (width + 1);
  for (const auto& c : {png_chunk("IHDR", ihdr), png_chunk("IDAT", zlib_of_zeros((rows - 1) / 258 + extra)),
                        png_chunk("IEND", {})})
    png.insert(png.end(), c.begin(), c.end());
  return png;
}

// The PNG with a chunk put in before its first IDAT.
image_bytes with_chunk_before_image_data(image_bytes png, const image_bytes& chunk) {
  png.insert(png.begin() + long(find(png, "IDAT") - 4), chunk.begin(), chunk.end());
  return png;
}

// A little-endian TIFF of one 7040 x 7040 grey page in 16 x 16 tiles, every
// one of its 193,600 tile offsets pointing at the same 13 bytes.
image_bytes tiff_of_one_tile_many_times() {
  constexpr std::uint32_t kSide = 7040, kTile = 16, kTiles = (kSide / kTile) * (kSide / kTile);
  image_bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  struct entry { std::uint16_t tag, type; std::uint32_t count, value; };
  const std::uint32_t offsets_at = 8 + 2 + 8 * 12 + 4, counts_at = offsets_at + 4 * kTiles, tile_at = counts_at + 4 * kTiles;
  const entry entries[] = {{256, 4, 1, kSide}, {257, 4, 1, kSide}, {258, 3, 1, 8},          {259, 3, 1, 1},
                           {262, 3, 1, 1},     {322, 4, 1, kTile}, {323, 4, 1, kTile},      {324, 4, kTiles, offsets_at}};
  auto put16 = [&](std::uint32_t v) { b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8)); };
  auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  put16(8);
  for (const entry& e : entries) put16(e.tag), put16(e.type), put32(e.count), put32(e.value);
  put32(0);
  for (std::uint32_t i = 0; i < kTiles; ++i) put32(tile_at);
  for (std::uint32_t i = 0; i < kTiles; ++i) put32(13);
  b.resize(b.size() + 13, 0);
  (void)counts_at;
  return b;
}

// The TIFF with `pages` more empty pages chained after its first.
image_bytes tiff_with_more_pages(image_bytes b, unsigned pages) {
  auto u32 = [&](std::size_t at) { return std::uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24); };
  const std::uint32_t first = u32(4);
  const std::size_t next_field = first + 2 + 12 * std::size_t(b[first] | b[first + 1] << 8);
  for (unsigned p = 0; p < pages; ++p) {
    const std::size_t at = b.size();
    put_le32(b, p == 0 ? next_field : at - 4, std::uint32_t(at));
    b.insert(b.end(), {0, 0, 0, 0, 0, 0});  // no entries, then the next page's offset (0: none)
  }
  return b;
}

// ---------------------------------------------------------------------------
// Hostile shapes: format x {valid, 16-bit, header only, cut at half, lying lengths}

TEST(ImageInput, HostileShapesAreDecodedOrRefusedForTheirReason) {
  const vips_image_ptr picture = test::gradient_picture(160, 120);
  const vips_image_ptr deep = sixteen_bit(picture.get());
  std::map<std::string, image_bytes> valid;
  for (auto& f : test::one_of_each_format(picture.get())) valid[f.format] = f.bytes;

  struct shape {
    std::string what;
    std::function<image_bytes()> make;
    std::string want;  // "decoded" or "refused: " and a part of the message
  };
  const auto& png = valid["PNG"];
  const auto& jpeg = valid["JPEG"];
  const auto& webp = valid["WebP"];
  const auto& gif = valid["GIF"];
  const auto& tiff = valid["TIFF"];
  const auto& heic = valid["HEIC"];
  const auto& avif = valid["AVIF"];
  const auto& pnm = valid["PNM"];
  const auto& bmp = valid["BMP"];
  const auto& tga = valid["TGA"];
  const auto& psd = valid["PSD"];
  const auto& aseprite = valid["Aseprite"];
  auto half = [](const image_bytes& b) { return [&b] { return first(b, b.size() / 2); }; };
  // The valid PNG with another IHDR (its CRC made again); depth and interlace kept at -1.
  auto png_header = [&](std::uint32_t width, std::uint32_t height, int depth = -1, int interlace = -1) {
    return [&, width, height, depth, interlace] {
      auto b = png;
      put_be32(b, 16, width);
      put_be32(b, 20, height);
      if (depth >= 0) b[24] = std::uint8_t(depth);
      if (interlace >= 0) b[28] = std::uint8_t(interlace);
      put_be32(b, 29, crc32(std::span(b).subspan(12, 17)));
      return b;
    };
  };
  // The valid PNG with a text chunk whose compressed text (after `head`)
  // would inflate to 63 MB, in 400 KB.
  auto png_text = [&](const char* type, std::vector<std::uint8_t> head) {
    return [&, type, head]() mutable {
      const auto z = zlib_of_zeros(246'000);
      head.insert(head.end(), z.begin(), z.end());
      return with_chunk_before_image_data(png, png_chunk(type, head));
    };
  };
  const std::vector<shape> shapes = {
      // PNG
      {"PNG valid", [&] { return png; }, "decoded"},
      {"PNG 16-bit", [&] { return test::encode_as(deep.get(), ".png"); }, "decoded"},
      {"PNG header only", [&] { return first(png, 33); }, "refused: f: truncated (the PNG ends before its IEND chunk)"},
      {"PNG cut at half", half(png), "refused: f: truncated (the PNG ends inside its IDAT chunk)"},
      {"PNG IHDR of 30000 x 30000", png_header(30000, 30000),
       "refused: f: too large to decode: 30000 x 30000 pixels, above the limit of 50,000,000"},
      // libpng shows an index past a short palette as one of its colours, the same every time.
      {"PNG palette index past the palette", [&] {
         image_bytes b = test::encode_as(picture.get(), ".png[palette,bitdepth=8]");
         const std::size_t plte = find(b, "PLTE") - 4;
         // The palette cut to one entry (its CRC made again).
         const std::size_t length = std::size_t(b[plte]) << 24 | std::size_t(b[plte + 1]) << 16 | std::size_t(b[plte + 2]) << 8 | b[plte + 3];
         b.erase(b.begin() + long(plte + 8 + 3), b.begin() + long(plte + 8 + length));
         put_be32(b, plte, 3);
         put_be32(b, plte + 11, crc32(std::span(b).subspan(plte + 4, 7)));
         return b; }, "decoded"},
      {"PNG IDAT length past the end", [&] { auto b = png; put_be32(b, find(b, "IDAT") - 4, 0x7FFFFFF0); return b; },
       "refused: f: truncated (the PNG ends inside its IDAT chunk)"},
      {"PNG IHDR of 2^31 - 1 x 1", png_header(0x7FFFFFFF, 1),
       "refused: f: too large to decode: 2147483647 x 1 pixels"},
      // Compressed text is skipped, never inflated.
      {"PNG zTXt of 63 MB", png_text("zTXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0}), "decoded"},
      {"PNG iTXt of 63 MB", png_text("iTXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 1, 0, 0, 0}), "decoded"},
      {"PNG with 600,000 empty private chunks", [&] {
         image_bytes many;
         const image_bytes one = png_chunk("prVt", {});
         for (int i = 0; i < 600'000; ++i) many.insert(many.end(), one.begin(), one.end());
         return with_chunk_before_image_data(png, many); },
       "refused: f: refused: the PNG has more than 500,000 chunks, the limit"},
      // An interlaced PNG is decoded whole: 16-bit RGB, 6 bytes a pixel, has a lower limit.
      {"PNG 16-bit interlaced of 6000 x 4500", png_header(6000, 4500, 16, 1),
       "refused: f: too large to decode: 6000 x 4500 pixels, above the limit of 25,165,824 pixels for an interlaced PNG of 6 bytes a pixel"},
      {"PNG first chunk not IHDR", [&] { auto b = png; std::memcpy(b.data() + 12, "IHDX", 4); return b; },
       "refused: f: the PNG is damaged: it begins with IHDX of 13 bytes, want its 13-byte IHDR"},
      {"PNG bit depth 3", png_header(160, 120, 3),
       "refused: f: the PNG's header is damaged (160 x 120, bit depth 3, colour type 2, interlace 0)"},
      // JPEG
      {"JPEG valid", [&] { return jpeg; }, "decoded"},
      // A progressive JPEG holds every coefficient: 2 bytes a sample, 3 samples a pixel at 4:4:4.
      {"JPEG progressive of 7000 x 7000", [&] {
         auto b = jpeg;
         const auto sof = jpeg_marker(b, 0xC0);
         b[sof + 1] = 0xC2;
         put_be16(b, sof + 5, 7000);
         put_be16(b, sof + 7, 7000);
         return b; },
       "refused: f: too large to decode: 7000 x 7000 pixels, above the limit of 25,165,824 pixels for a progressive JPEG of 3 components"},
      {"JPEG with 3,000 APP1 segments", [&] {
         image_bytes b(jpeg.begin(), jpeg.begin() + 2);
         for (int i = 0; i < 3000; ++i) b.insert(b.end(), {0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 't', 'r', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0});
         b.insert(b.end(), jpeg.begin() + 2, jpeg.end());
         return b; },
       "refused: f: refused: the JPEG has 3,001 APP segments, above the limit of 300"},  // its own JFIF one too
      {"JPEG with 19 MB of APP2 segments", [&] {
         image_bytes b(jpeg.begin(), jpeg.begin() + 2);
         image_bytes segment = {0xFF, 0xE2, 0xFF, 0xFF};
         segment.resize(2 + 65535, 0);
         for (int i = 0; i < 290; ++i) b.insert(b.end(), segment.begin(), segment.end());
         b.insert(b.end(), jpeg.begin() + 2, jpeg.end());
         return b; },
       "refused: f: refused: the JPEG's APP segments hold 19,005,"},
      {"JPEG SOF of 7000 x 7000 over 16 x 16 data", [&] {
         auto b = test::encode_as(test::gradient_picture(16, 16).get(), ".jpg");
         const auto sof = jpeg_marker(b, 0xC0);
         put_be16(b, sof + 5, 7000);
         put_be16(b, sof + 7, 7000);
         return b; },
       "refused: f: the JPEG is damaged: its "},
      {"JPEG 12-bit precision", [&] { auto b = jpeg; b[jpeg_marker(b, 0xC0) + 4] = 12; return b; },
       "refused: f: cannot read the JPEG"},
      {"JPEG header only", [&] { return first(jpeg, jpeg_marker(jpeg, 0xDA)); }, "refused: f: truncated (the JPEG ends before its end marker)"},
      {"JPEG cut at half", half(jpeg), "refused: f: truncated (the JPEG ends before its end marker)"},
      {"JPEG SOF of 65000 x 65000", [&] { auto b = jpeg; const auto sof = jpeg_marker(b, 0xC0); put_be16(b, sof + 5, 65000); put_be16(b, sof + 7, 65000); return b; },
       "refused: f: too large to decode: 65000 x 65000 pixels"},
      // WebP
      {"WebP valid", [&] { return webp; }, "decoded"},
      {"WebP lossless with alpha", [&] {
         VipsImage* a = nullptr;
         vips_bandjoin_const1(picture.get(), &a, 128.0, nullptr);
         const vips_image_ptr alpha(a);
         return test::encode_as(alpha.get(), ".webp[lossless]"); }, "decoded"},
      {"WebP header only", [&] { return first(webp, 30); }, "refused: f: truncated (the WebP holds 30 of the"},
      {"WebP cut at half", half(webp), "refused: f: truncated (the WebP holds"},
      {"WebP RIFF size lying short", [&] { auto b = webp; put_le32(b, 4, 20); return b; }, "refused: f: cannot read the WebP"},
      // GIF
      {"GIF valid", [&] { return gif; }, "decoded"},
      {"GIF header only", [&] { return first(gif, 13); }, "refused: f: truncated (the GIF ends inside its global colour table)"},
      {"GIF cut at half", half(gif), "refused: f: truncated (the GIF ends inside its first image)"},
      {"GIF first image reaching past 65,535 rows", [&] {
         // The image descriptor (after the header and the global table):
         // +3 u16 top 15,616, +7 u16 height 65,310.
         auto b = gif;
         for (std::size_t i = 13 + 3 * std::size_t(1 << ((b[10] & 7) + 1)); i + 10 < b.size(); ++i)
           if (b[i] == 0x2C) {
             b[i + 3] = 0x00, b[i + 4] = 0x3D, b[i + 7] = 0x1E, b[i + 8] = 0xFF;
             break;
           }
         return b; },
       "refused: f: truncated (the GIF's first image data ends after"},
      // A screen far beyond its image is not used: the image's own size is.
      {"GIF screen of 65535 x 65535", [&] { auto b = gif; b[6] = b[7] = b[8] = b[9] = 0xFF; return b; }, "decoded"},
      // TIFF
      {"TIFF valid", [&] { return tiff; }, "decoded"},
      {"TIFF 16-bit", [&] { return test::encode_as(deep.get(), ".tif"); }, "decoded"},
      {"TIFF header only", [&] { return first(tiff, 8); }, "refused: f: cannot read the TIFF"},
      {"TIFF cut at half", half(tiff), "refused: f: cannot read the TIFF"},
      {"TIFF first directory past the end", [&] { auto b = tiff; put_le32(b, 4, 0x7FFFFFF0); return b; }, "refused: f: cannot read the TIFF"},
      {"TIFF of 1,001 pages", [&] { return tiff_with_more_pages(tiff, 1000); },
       "refused: f: refused: the TIFF has more than 1,000 pages, the limit"},
      {"TIFF of 193,600 tiles all at one 13-byte tile", [] { return tiff_of_one_tile_many_times(); },
       "refused: f: refused: the TIFF's first page has 193,600 tiles, above the limit of 16,384"},
      // HEIC and AVIF
      {"HEIC valid", [&] { return heic; }, "decoded"},
      {"HEIC header only", [&] { return first(heic, 40); }, "refused: f: truncated (the HEIC ends inside its meta box)"},
      {"HEIC cut at half", half(heic), "refused: f: truncated (the HEIC ends inside its mdat box)"},
      {"HEIC image size of 60000 x 60000", [&] { auto b = heic; const auto at = find(b, "ispe"); put_be32(b, at + 8, 60000); put_be32(b, at + 12, 60000); return b; },
       "refused: f: too large to decode: 60000 x 60000 pixels"},
      {"HEIC image size of 65535 x 65535", [&] { auto b = heic; const auto at = find(b, "ispe"); put_be32(b, at + 8, 65535); put_be32(b, at + 12, 65535); return b; },
       "refused: f: too large to decode: 65535 x 65535 pixels"},
      {"HEIC declaring 5,000 items", [&] { auto b = heic; put_be16(b, find(b, "iinf") + 8, 5000); return b; },
       "refused: f: refused: the HEIC has 5,000 items, above the limit of 4,096"},
      // An iref box with one grid reference to 12,100 tiles, at the end of the meta box.
      {"HEIC grid of 12,100 references", [&] {
         auto b = heic;
         const std::size_t meta = find(b, "meta") - 4;
         const std::size_t end = meta + (std::size_t(b[meta]) << 24 | std::size_t(b[meta + 1]) << 16 | std::size_t(b[meta + 2]) << 8 | b[meta + 3]);
         image_bytes iref(12 + 8 + 4 + 2 * 12100, 0);
         put_be32(iref, 0, std::uint32_t(iref.size()));
         std::memcpy(iref.data() + 4, "iref", 4);
         put_be32(iref, 12, std::uint32_t(iref.size() - 12));
         std::memcpy(iref.data() + 16, "dimg", 4);
         put_be16(iref, 20, 1);
         put_be16(iref, 22, 12100);
         b.insert(b.begin() + long(end), iref.begin(), iref.end());
         put_be32(b, meta, std::uint32_t(end - meta + iref.size()));
         return b; },
       "refused: f: refused: the HEIC's items refer to 12,101 others, above the limit of 4,096"},  // and its own one
      {"AVIF valid", [&] { return avif; }, "decoded"},
      {"AVIF cut at half", half(avif), "refused: f: truncated (the AVIF ends inside its mdat box)"},
      // PNM
      {"PNM valid", [&] { return pnm; }, "decoded"},
      {"PNM 16-bit", [&] { return test::pnm_bytes(picture.get(), 65535); }, "decoded"},
      {"PNM 16-bit grey of 19 bytes", [] { const std::string s = "P5\n2 2\n65535\n\x01\x02\x03"; return image_bytes(s.begin(), s.end()); },
       "refused: f: truncated (the PNM holds 3 of its 8 raster bytes)"},
      {"PNM header only", [&] { return first(pnm, find(pnm, "255\n") + 4); }, "refused: f: truncated (the PNM holds 0 of its 57,600 raster bytes)"},
      {"PNM cut at half", half(pnm), "refused: f: truncated (the PNM holds"},
      {"PNM of 100000 x 100000", [] { const std::string s = "P6 100000 100000 255\n"; return image_bytes(s.begin(), s.end()); },
       "refused: f: too large to decode: 100000 x 100000 pixels"},
      {"PNM sample above maxval", [] { const std::string s = "P2 2 1 10\n3 11\n"; return image_bytes(s.begin(), s.end()); },
       "refused: f: a PNM sample (11) is above its maxval (10)"},
      // BMP
      {"BMP valid", [&] { return bmp; }, "decoded"},
      {"BMP header only", [&] { return first(bmp, 54); }, "refused: f: truncated (the BMP ends inside its pixels)"},
      {"BMP cut at half", half(bmp), "refused: f: truncated (the BMP ends inside its pixels)"},
      {"BMP of 100000 x 100000", [&] { auto b = bmp; put_le32(b, 18, 100000); put_le32(b, 22, 100000); return b; },
       "refused: f: too large to decode: 100000 x 100000 pixels"},
      // TGA
      {"TGA valid", [&] { return tga; }, "decoded"},
      {"TGA 16-bit (5-5-5), run-length encoded, bottom-up", [] {
         image_bytes b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 16, 0};
         b.insert(b.end(), {0x83, 0x1F, 0x7C});  // four pixels of red, 1 11111 00000 00000 little-endian
         b.insert(b.end(), {0x03, 0xE0, 0x83, 0xE0, 0x83, 0x1F, 0x80, 0x1F, 0x80});  // four raw
         return b; }, "decoded"},
      {"TGA header only", [&] { return first(tga, 18); }, "refused: f.tga: truncated (the TGA ends inside its pixels)"},
      {"TGA cut at half", half(tga), "refused: f.tga: truncated (the TGA ends inside its pixels)"},
      {"TGA colour map longer than the file", [] {
         image_bytes b = {0, 1, 1, 0, 0, 0xFF, 0xFF, 24, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x20, 1, 2, 3};
         return b; }, "refused: f.tga: truncated (the TGA ends inside its colour map)"},
      {"TGA colour index outside its map", [] {
         image_bytes b = {0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0x20, 1, 2, 3, 4, 5, 6, 0, 7};
         return b; }, "refused: f.tga: a TGA colour index (7) outside its colour map (0 to 2, exclusive)"},
      {"TGA of 65535 x 65535", [&] { auto b = tga; b[12] = b[13] = b[14] = b[15] = 0xFF; return b; },
       "refused: f.tga: too large to decode: 65535 x 65535 pixels"},
      {"TGA run past the last pixel", [] {
         image_bytes b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20, 0xFF, 1, 2, 3};
         return b; }, "decoded"},
      // PSD and Aseprite
      {"PSD valid", [&] { return psd; }, "decoded"},
      {"PSD header only", [&] { return first(psd, 26); }, "refused: f: truncated (the PSD ends inside its colour mode data)"},
      {"PSD cut at half", half(psd), "refused: f: truncated (the PSD ends inside its image data)"},
      {"Aseprite valid", [&] { return aseprite; }, "decoded"},
      {"Aseprite header only", [&] { return first(aseprite, 128); }, "refused: f: truncated (the Aseprite file ends inside its first frame)"},
      {"Aseprite cut at half", half(aseprite), "refused: f: truncated (the Aseprite file ends inside its first frame)"},
      // the rest
      {"PDF", [] { const std::string s = "%PDF-1.4\n"; return image_bytes(s.begin(), s.end()); },
       "refused: f: not an image of a kind movingdat reads: it looks like a PDF document; movingdat reads PNG, JPEG, WebP"},
      {"empty", [] { return image_bytes{}; }, "refused: f: the file is empty"},
      {"RIFF WAV", [] { const std::string s = std::string("RIFF\x24\0\0\0WAVEfmt ", 16); return image_bytes(s.begin(), s.end()); },
       "refused: f: not an image of a kind movingdat reads: it looks like a RIFF file holding a WAV sound;"},
      {"RIFF of another form", [] { const std::string s = std::string("RIFF\x24\0\0\0QLTOdata", 16); return image_bytes(s.begin(), s.end()); },
       "refused: f: not an image of a kind movingdat reads: it looks like a RIFF file of a form movingdat does not know (\"QLTO\");"},
  };
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kCpuBound = 10.0;  // the sanitizers cost about 5 x
#else
  constexpr double kCpuBound = 2.0;  // every file read or refused in at most 2 s of CPU
#endif
  for (const shape& s : shapes) {
    const image_bytes bytes = s.make();
    const double start = cpu_seconds();
    // A TGA has no signature: without TGA 2.0's footer it is told by its name.
    const std::string got = outcome(bytes, {}, s.what.starts_with("TGA") ? "f.tga" : "f");
    EXPECT_LT(cpu_seconds() - start, kCpuBound) << s.what;
    if (s.want == "decoded") {
      EXPECT_EQ(got, "decoded") << s.what;
    } else {
      EXPECT_TRUE(got.starts_with(s.want)) << s.what << ": have \"" << got << "\", want \"" << s.want << "...\"";
    }
  }
}

// TGA's own reader: run-length packets, 5-5-5 pixels, the bottom-up origin,
// a colour map.
TEST(ImageInput, TgaPixelsLandWhereTheDescriptorSays) {
  // 2 x 2, 16-bit, bottom-up: a run of two red (the bottom row), then raw
  // blue and white (the top row).
  const image_bytes rle = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 16, 0,
                           0x81, 0x00, 0x7C, 0x01, 0x1F, 0x00, 0xFF, 0x7F};
  const auto a = pictures::read_tga(rle, "a.tga");
  const std::vector<std::uint8_t> want_a = {0, 0, 255, 255, 255, 255, 255, 255,
                                            255, 0, 0, 255, 255, 0, 0, 255};
  EXPECT_EQ(a.pixels, want_a);
  // 2 x 1, colour-mapped, right to left and top-down, map entries 1 and 2 (BGR).
  const image_bytes mapped = {0, 1, 1, 1, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0x30,
                              10, 20, 30, 40, 50, 60, 1, 2};
  const auto b = pictures::read_tga(mapped, "b.tga");
  const std::vector<std::uint8_t> want_b = {60, 50, 40, 255, 30, 20, 10, 255};
  EXPECT_EQ(b.pixels, want_b);
}

// Every cut of a file is refused, or decoded to exactly the whole file's
// picture (a GIF without its trailer is whole): never with a part made up,
// never from old memory (the same outcome twice).
TEST(ImageInput, EveryCutOfAFileIsRefusedOrTheWholePicture) {
  const vips_image_ptr picture = test::gradient_picture(48, 32);
  for (const auto& f : test::one_of_each_format(picture.get())) {
    const screen_picture whole = fitted(f.bytes);
    for (std::size_t n = 1; n < f.bytes.size(); n += std::max<std::size_t>(1, f.bytes.size() / 23)) {
      const image_bytes cut = first(f.bytes, n);
      const std::string a = outcome(cut);
      EXPECT_EQ(outcome(cut), a) << f.name << " cut at " << n;
      if (a == "decoded") {
        EXPECT_TRUE(fitted(cut).pixels.pixels == whole.pixels.pixels) << f.name << " cut at " << n << " of " << f.bytes.size();
      }
    }
  }
}

// ---------------------------------------------------------------------------
// JPEG markers and the other limits

TEST(ImageInput, JpegMarkerCases) {
  const vips_image_ptr picture = test::gradient_picture(64, 48);
  const image_bytes jpeg = test::encode_as(picture.get(), ".jpg[Q=90]");
  const std::size_t dht = jpeg_marker(jpeg, 0xC4);
  ASSERT_NE(dht, std::string::npos);

  // Every DHT removed: the scan uses tables never defined. libjpeg-turbo
  // takes the standard tables (those the file was written with): the same picture.
  image_bytes undefined = jpeg;
  for (std::size_t at; (at = jpeg_marker(undefined, 0xC4)) != std::string::npos;) {
    const std::size_t length = std::size_t(undefined[at + 2]) << 8 | undefined[at + 3];
    undefined.erase(undefined.begin() + long(at), undefined.begin() + long(at + 2 + length));
  }
  EXPECT_TRUE(fitted(undefined).pixels.pixels == fitted(jpeg).pixels.pixels);

  // A DHT whose counts add up to 258 symbols (at most 256 exist).
  image_bytes bogus = jpeg;
  std::vector<std::uint8_t> table = {0xFF, 0xC4, 0, 0, 0x00};
  for (int i = 0; i < 16; ++i) table.push_back(i < 2 ? 129 : 0);
  table.resize(table.size() + 258, 0);
  put_be16(table, 2, unsigned(table.size() - 2));
  bogus.insert(bogus.begin() + long(dht), table.begin(), table.end());
  EXPECT_TRUE(outcome(bogus).starts_with("refused: f: cannot read the JPEG")) << outcome(bogus);

  // 1,000 scans: each an empty DC refinement scan before the end marker.
  image_bytes scans = first(jpeg, jpeg.size() - 2);
  for (int i = 0; i < 1000; ++i)
    scans.insert(scans.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0x10});
  scans.insert(scans.end(), {0xFF, 0xD9});
  EXPECT_EQ(pictures::walk_jpeg(scans).scans, pictures::kMaxJpegScans + 1);
  EXPECT_EQ(outcome(scans), "refused: f: refused: the JPEG has more than 100 scans, the limit "
                            "(ordinary encoders write at most about ten; each scan costs a pass "
                            "over the whole image)");
}

// The chunks a decoder is spared: large unused ones, never small ones (a
// copy of the file is not worth a few bytes of text), never the ones it uses.
TEST(ImageInput, LargeUnusedPngChunksAreLeftOut) {
  pictures::start_vips();
  const image_bytes png = test::encode_as(test::gradient_picture(8, 8).get(), ".png");
  const std::vector<std::uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  auto with_text = [&](std::size_t copies) {
    std::vector<std::uint8_t> data = text;
    const auto z = zlib_of_zeros(copies);
    data.insert(data.end(), z.begin(), z.end());
    return with_chunk_before_image_data(png, png_chunk("zTXt", data));
  };
  auto skipped = [](const image_bytes& b) {
    const pictures::byte_reader read = [&b](std::uint64_t at, std::size_t n) {
      const std::size_t from = std::min<std::size_t>(at, b.size());
      return std::vector<std::uint8_t>(b.begin() + long(from), b.begin() + long(std::min(b.size(), from + n)));
    };
    return pictures::walk_png(read, b.size()).skipped;
  };
  const image_bytes large = with_text(246'000), small = with_text(100);
  const auto ranges = skipped(large);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(std::string(large.begin() + long(ranges[0].begin) + 4, large.begin() + long(ranges[0].begin) + 8), "zTXt");
  EXPECT_EQ(ranges[0].end - ranges[0].begin, large.size() - png.size());
  EXPECT_TRUE(skipped(small).empty());
  EXPECT_TRUE(skipped(with_chunk_before_image_data(png, png_chunk("iCCP", std::vector<std::uint8_t>(100'000, 1)))).empty());
}

TEST(ImageInput, DeclaredSizeBoundsTheInflatedData) {
  // Image data past the declared rows: more than the rows could ever take
  // is refused from the chunk lengths; within that, the decoder stops after
  // the last row. Either way in far less time than inflating it all.
  pictures::start_vips();
  struct bomb {
    std::uint32_t width, height;
    std::uint64_t extra;  // copies of 258 bytes after the rows
    std::string want;
  };
  const bomb bombs[] = {
      {1, 1, 800'000, "refused: f: refused: the PNG holds 1,300,009 bytes of image data, more than its 1 x 1 pixels can take (at most 1,034)"},
      {2000, 2000, 2'700'000, "decoded"},  // 700 MB after 4 MB of rows, in 4.4 MB
  };
  for (const bomb& b : bombs) {
    const image_bytes png = png_with_data_past_its_rows(b.width, b.height, b.extra);
    const auto start = std::chrono::steady_clock::now();
    const std::string got = outcome(png);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0) << got;
    EXPECT_TRUE(got.starts_with(b.want)) << "have " << got << ", want " << b.want;
  }
}

TEST(ImageInput, AFileOverTheLimitIsRefusedFromItsSize) {
  test::temp_dir dir;
  const image_bytes png = test::encode_as(test::gradient_picture(8, 8).get(), ".png");
  test::write_file(dir / "big.png", png);
  std::filesystem::resize_file(dir / "big.png", 300ull << 20);  // sparse: nothing to read
  const auto start = std::chrono::steady_clock::now();
  try {
    pictures::open_image(dir / "big.png");
    ADD_FAILURE() << "a 300 MiB file was opened";
  } catch (const pictures::operation_error& e) {
    EXPECT_EQ(std::string(e.what()), (dir / "big.png").string() +
                                         ": too large a file: 314,572,800 bytes, above the limit of 256 MiB");
  }
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
}

TEST(ImageInput, ExactScreenSizeIsNeverResampled) {
  const vips_image_ptr picture = test::gradient_picture(320, 200);
  const image_bytes png = test::encode_as(picture.get(), ".png");
  std::size_t size = 0;
  void* raw = vips_image_write_to_memory(picture.get(), &size);
  ASSERT_NE(raw, nullptr);
  const auto* rgb = static_cast<const std::uint8_t*>(raw);
  for (const auto fit : {pictures::fit_mode::fill, pictures::fit_mode::fit, pictures::fit_mode::stretch}) {
    const screen_picture p = fitted(png, {fit, pictures::pixel_aspect::four_three, pictures::crop_mode::attention, pictures::light_space::linear});
    EXPECT_EQ(p.cut, "");
    bool same = true;
    for (std::size_t i = 0; i < 320 * 200; ++i)
      same = same && std::equal(rgb + 3 * i, rgb + 3 * i + 3, &p.pixels.pixels[4 * i]) && p.pixels.pixels[4 * i + 3] == 255;
    EXPECT_TRUE(same) << int(fit);
  }
  g_free(raw);
}

// The mean colour of a 20 x 20 block of the screen around (x, y).
std::array<double, 3> mean_at(const screen_picture& p, int x, int y) {
  std::array<double, 3> m{};
  for (int dy = -10; dy < 10; ++dy)
    for (int dx = -10; dx < 10; ++dx)
      for (int c = 0; c < 3; ++c) m[c] += p.pixels.pixels[(std::size_t(y + dy) * 320 + x + dx) * 4 + c] / 400.0;
  return m;
}

TEST(ImageInput, ShrinkingAveragesInTheLightSpaceAsked) {
  // A 1-pixel black and white checkerboard shrunk 4 x: half the light, which
  // is sRGB 188 in linear light and 128 when averaged as sRGB numbers.
  std::vector<std::uint8_t> rgb(std::size_t(1280) * 800 * 3);
  for (std::size_t i = 0; i < 1280 * 800; ++i) {
    const std::uint8_t v = ((i % 1280) + (i / 1280)) % 2 ? 255 : 0;
    rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = v;
  }
  const vips_image_ptr board(vips_image_new_from_memory_copy(rgb.data(), rgb.size(), 1280, 800, 3, VIPS_FORMAT_UCHAR));
  const image_bytes png = test::encode_as(board.get(), ".png");
  for (const auto& [light, want] : {std::pair{pictures::light_space::linear, 188}, std::pair{pictures::light_space::srgb, 128}}) {
    const screen_picture p = fitted(png, {pictures::fit_mode::stretch, pictures::pixel_aspect::square, pictures::crop_mode::centre, light});
    EXPECT_NEAR(mean_at(p, 160, 100)[1], want, 2) << int(light);
  }
}

// ---------------------------------------------------------------------------
// Crop

TEST(ImageInput, CropKeepsTheChosenPartAndSaysWhatWasCut) {
  // 640 x 240 square pixels at --aspect square: the screen shows 384 x 240
  // of it, 40 % of the width cut.
  const vips_image_ptr picture = test::gradient_picture(640, 240);
  const image_bytes png = test::encode_as(picture.get(), ".png");
  struct crop_case {
    pictures::crop_mode crop;
    std::string cut;
    int red_at_left;  // the source's red ramp: 70 + 120 x / 639
  };
  const std::vector<crop_case> cases = {
      {pictures::crop_mode::centre, "cropped 40 % from the left and right", 70 + 120 * 128 / 639},
      {pictures::crop_mode::left, "cropped 40 % from the right", 70},
      {pictures::crop_mode::right, "cropped 40 % from the left", 70 + 120 * 256 / 639},
      {pictures::crop_mode::top, "cropped 40 % from the left and right", 70 + 120 * 128 / 639},
  };
  for (const auto& c : cases) {
    const screen_picture p = fitted(png, {pictures::fit_mode::fill, pictures::pixel_aspect::square, c.crop, pictures::light_space::linear});
    EXPECT_EQ(p.cut, c.cut) << int(c.crop);
    EXPECT_NEAR(p.pixels.pixels[(100 * 320 + 0) * 4], c.red_at_left, 3) << int(c.crop);
  }
  // A tall picture: top keeps the dark bar in the top quarter; bottom cuts it off.
  const image_bytes tall = test::encode_as(test::gradient_picture(200, 600).get(), ".png");
  const auto top = fitted(tall, {pictures::fit_mode::fill, pictures::pixel_aspect::square, pictures::crop_mode::top, pictures::light_space::linear});
  const auto bottom = fitted(tall, {pictures::fit_mode::fill, pictures::pixel_aspect::square, pictures::crop_mode::bottom, pictures::light_space::linear});
  EXPECT_EQ(top.cut, "cropped 79 % from the bottom");
  EXPECT_EQ(bottom.cut, "cropped 79 % from the top");
  auto dark_rows = [](const screen_picture& p) {
    int n = 0;
    for (int y = 0; y < 200; ++y) n += p.pixels.pixels[(std::size_t(y) * 320 + 160) * 4] < 50;
    return n;
  };
  EXPECT_GT(dark_rows(top), 50);
  EXPECT_EQ(dark_rows(bottom), 0);
  // attention: a small bright, saturated patch on the right of a flat grey
  // ground is what it keeps.
  std::vector<std::uint8_t> rgb(std::size_t(900) * 200 * 3, 120);
  for (int y = 80; y < 120; ++y)
    for (int x = 780; x < 820; ++x) {
      std::uint8_t* px = &rgb[(std::size_t(y) * 900 + x) * 3];
      px[0] = 250, px[1] = 20, px[2] = 20;
    }
  vips_image_ptr patch(vips_image_new_from_memory_copy(rgb.data(), rgb.size(), 900, 200, 3, VIPS_FORMAT_UCHAR));
  const auto seen = fitted(test::encode_as(patch.get(), ".png"), {pictures::fit_mode::fill, pictures::pixel_aspect::square, pictures::crop_mode::attention, pictures::light_space::linear});
  EXPECT_TRUE(seen.cut.starts_with("cropped ")) << seen.cut;
  EXPECT_NE(seen.cut.find("% from the left"), std::string::npos) << seen.cut;
  int red = 0;
  for (std::size_t i = 0; i < 320 * 200; ++i) red += seen.pixels.pixels[4 * i] > 200 && seen.pixels.pixels[4 * i + 1] < 80;
  EXPECT_GT(red, 1000) << seen.cut;
}

// ---------------------------------------------------------------------------
// Orientation and colour

TEST(ImageInput, AllEightExifOrientationsAreApplied) {
  // Quadrants of four colours, upright; each file stores it turned the
  // other way and says so in its EXIF orientation.
  std::vector<std::uint8_t> rgb(std::size_t(160) * 100 * 3);
  const std::uint8_t quadrant[4][3] = {{220, 40, 40}, {40, 200, 40}, {40, 40, 220}, {230, 230, 60}};
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x)
      std::memcpy(&rgb[(std::size_t(y) * 160 + x) * 3], quadrant[(y >= 50) * 2 + (x >= 80)], 3);
  const vips_image_ptr upright(vips_image_new_from_memory_copy(rgb.data(), rgb.size(), 160, 100, 3, VIPS_FORMAT_UCHAR));
  // What the stored image must be for each orientation: the inverse turn.
  struct turn {
    int orientation;
    std::function<int(VipsImage*, VipsImage**)> store;
  };
  const std::vector<turn> turns = {
      {1, [](VipsImage* in, VipsImage** out) { return vips_copy(in, out, nullptr); }},
      {2, [](VipsImage* in, VipsImage** out) { return vips_flip(in, out, VIPS_DIRECTION_HORIZONTAL, nullptr); }},
      {3, [](VipsImage* in, VipsImage** out) { return vips_rot(in, out, VIPS_ANGLE_D180, nullptr); }},
      {4, [](VipsImage* in, VipsImage** out) { return vips_flip(in, out, VIPS_DIRECTION_VERTICAL, nullptr); }},
      {5, [](VipsImage* in, VipsImage** out) { VipsImage* t; if (vips_rot(in, &t, VIPS_ANGLE_D90, nullptr)) return -1; const int r = vips_flip(t, out, VIPS_DIRECTION_HORIZONTAL, nullptr); g_object_unref(t); return r; }},
      {6, [](VipsImage* in, VipsImage** out) { return vips_rot(in, out, VIPS_ANGLE_D270, nullptr); }},
      {7, [](VipsImage* in, VipsImage** out) { VipsImage* t; if (vips_rot(in, &t, VIPS_ANGLE_D270, nullptr)) return -1; const int r = vips_flip(t, out, VIPS_DIRECTION_HORIZONTAL, nullptr); g_object_unref(t); return r; }},
      {8, [](VipsImage* in, VipsImage** out) { return vips_rot(in, out, VIPS_ANGLE_D90, nullptr); }},
  };
  for (const char* suffix : {".jpg[Q=98]", ".tif"}) {
    for (const turn& t : turns) {
      VipsImage* stored = nullptr;
      ASSERT_EQ(t.store(upright.get(), &stored), 0);
      vips_image_ptr owned(stored);
      vips_image_set_int(stored, VIPS_META_ORIENTATION, t.orientation);
      const image_bytes file = test::encode_as(stored, suffix);
      const auto image = open_image_bytes(file, "f");
      EXPECT_EQ(image.width(), 160) << suffix << " orientation " << t.orientation;
      EXPECT_EQ(image.height(), 100) << suffix << " orientation " << t.orientation;
      const screen_picture p = fit_to_screen(image, {pictures::fit_mode::stretch, pictures::pixel_aspect::square, pictures::crop_mode::centre, pictures::light_space::linear});
      const int at[4][2] = {{80, 50}, {240, 50}, {80, 150}, {240, 150}};
      for (int q = 0; q < 4; ++q) {
        const auto m = mean_at(p, at[q][0], at[q][1]);
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(m[c], quadrant[q][c], 8) << suffix << " orientation " << t.orientation << " quadrant " << q;
      }
      // The fill window too: a 4:3 screen cuts the sides, evenly.
      const screen_picture filled = fit_to_screen(image, {});
      EXPECT_EQ(filled.cut, "cropped 17 % from the left and right") << suffix << " orientation " << t.orientation;
    }
  }
}

TEST(ImageInput, EmbeddedProfilesAndCmykComeOutAsTheSrgbOriginal) {
  const vips_image_ptr original = test::gradient_picture(200, 150);
  const screen_picture want = fitted(test::encode_as(original.get(), ".png"));
  const std::string gs = "/usr/share/color/icc/ghostscript/";
  struct copy {
    std::string what;
    std::string profile;  // the copy's colour space, embedded unless noted
    std::string suffix;
    bool keep_profile = true;
    double tolerance = 1.5;  // mean difference per component, 0..255
  };
  const std::vector<copy> copies = {
      {"Adobe RGB, 16-bit PNG", gs + "a98.icc", ".png", true},
      {"ProPhoto (ROMM) RGB, 16-bit TIFF", gs + "rommrgb.icc", ".tif", true},
      {"Display P3, JPEG", "p3", ".jpg[Q=98]", true, 2.5},
      {"CMYK JPEG with its profile", gs + "default_cmyk.icc", ".jpg[Q=98]", true, 3},
      {"CMYK JPEG without a profile", "cmyk", ".jpg[Q=98,strip]", false, 3},
  };
  for (const copy& c : copies) {
    if (c.profile.starts_with("/") && !std::filesystem::exists(c.profile)) {
      ADD_FAILURE() << c.what << ": " << c.profile << " is missing (Debian's libgs-common)";
      continue;
    }
    const bool deep = !c.suffix.starts_with(".jpg");
    VipsImage* converted = nullptr;
    ASSERT_EQ(vips_icc_transform(original.get(), &converted, c.profile.c_str(), "input_profile", "srgb",
                                 "embedded", FALSE, "intent", VIPS_INTENT_RELATIVE, "depth", deep ? 16 : 8, nullptr), 0)
        << c.what << ": " << pictures::take_vips_error();
    vips_image_ptr owned(converted);
    const image_bytes file = test::encode_as(converted, c.suffix);
    const screen_picture got = fitted(file);
    double difference = 0;
    for (std::size_t i = 0; i < 320 * 200; ++i)
      for (int k = 0; k < 3; ++k)
        difference += std::abs(int(got.pixels.pixels[4 * i + k]) - int(want.pixels.pixels[4 * i + k]));
    EXPECT_LT(difference / (320 * 200 * 3), c.tolerance) << c.what;
  }
}

}  // namespace
}  // namespace qelto
