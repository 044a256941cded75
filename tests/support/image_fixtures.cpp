/*
 * Makes a small test picture and turns a libvips image into files of many formats. encode_as
 * leaves the work to libvips' savers, while the other writers flatten the image to grey or RGB
 * bytes through raw_pixels and lay out the file themselves, or fill a spec for the writers in
 * artist_files.h. one_of_each_format runs them all over one image. A libvips failure surfaces as
 * std::runtime_error carrying its error text.
 */
#include "support/image_fixtures.h"

#include <algorithm>
#include <stdexcept>

#include "support/artist_files.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by this macro, Clang through __has_feature, which gets a nested
// #if because a preprocessor without it could not parse the call.
#define QELTO_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QELTO_LSAN 1
#endif
#endif
#ifdef QELTO_LSAN
// x265, libheif's HEVC encoder, keeps allocations past its end (in its own
// threads); the HEIC fixtures are made with it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
#endif

namespace qelto::test {
namespace {

// Least significant byte first, as BMP and TGA store numbers; the big-endian PSD row lengths are
// written by hand in psd_bytes.
void put16(image_bytes& out, unsigned v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
void put32(image_bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The image's 8-bit pixels, row by row, `bands` (1 or 3) a pixel.
image_bytes raw_pixels(VipsImage* image, int& bands) {
  // An alpha band is dropped: four bands become 3, and grey with alpha becomes 1.
  bands = image->Bands >= 3 ? 3 : 1;
  VipsImage* part = nullptr;
  if (vips_extract_band(image, &part, 0, "n", bands, nullptr) != 0)
    throw std::runtime_error(pictures::take_vips_error());
  pictures::vips_image_ptr owned(part);
  std::size_t size = 0;
  // The buffer belongs to the caller and comes from GLib's allocator, so it is copied into the
  // vector and released with g_free.
  void* data = vips_image_write_to_memory(part, &size);
  if (data == nullptr) throw std::runtime_error(pictures::take_vips_error());
  image_bytes pixels(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  g_free(data);
  return pixels;
}

}  // namespace

pictures::vips_image_ptr gradient_picture(int width, int height) {
  pictures::start_vips();
  image_bytes rgb(std::size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
      // At 64 x 64 the bar covers rows 8 to 15 and columns 16 to 47; below 4 rows height / 4 is 0
      // and there is no bar.
      const bool bar = y >= height / 8 && y < height / 4 && x >= width / 4 && x < 3 * width / 4;
      // Red runs from 70 to 190 across the width; max(1, ...) avoids dividing by zero in a picture
      // one pixel wide.
      p[0] = std::uint8_t(bar ? 40 : 70 + 120 * x / std::max(1, width - 1));
      p[1] = std::uint8_t(bar ? 40 : 70 + 120 * y / std::max(1, height - 1));
      p[2] = std::uint8_t(bar ? 50 : 150 - 60 * x / std::max(1, width - 1));
    }
  // The copying constructor is needed because rgb is gone once this function returns.
  pictures::vips_image_ptr image(
      vips_image_new_from_memory_copy(rgb.data(), rgb.size(), width, height, 3, VIPS_FORMAT_UCHAR));
  if (!image) throw std::runtime_error(pictures::take_vips_error());
  // Bare memory says nothing about colour, so the three bands are marked as sRGB here.
  image->Type = VIPS_INTERPRETATION_sRGB;
  return image;
}

image_bytes encode_as(VipsImage* image, const std::string& suffix) {
  pictures::start_vips();
  const bool heif = suffix.starts_with(".heic") || suffix.starts_with(".avif");
  // Has to come before the save below, which looks up the saver by suffix.
  if (heif) pictures::use_heif_module();
  void* data = nullptr;
  std::size_t size = 0;
  const int failed = vips_image_write_to_buffer(image, suffix.c_str(), &data, &size, nullptr);
  if (failed != 0)
    throw std::runtime_error("cannot save as " + suffix + ": " + pictures::take_vips_error());
  image_bytes bytes(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  g_free(data);
  return bytes;
}

// The maxval only selects one or two bytes a sample; values are not rescaled, so brightness is
// kept only for 255 and 65535.
image_bytes pnm_bytes(VipsImage* image, int maxval) {
  int bands = 0;
  const image_bytes pixels = raw_pixels(image, bands);
  const std::string head = std::string(bands == 3 ? "P6" : "P5") + "\n# made by the tests\n" +
                           std::to_string(image->Xsize) + " " + std::to_string(image->Ysize) +
                           "\n" + std::to_string(maxval) + "\n";
  image_bytes out(head.begin(), head.end());
  for (std::uint8_t v : pixels) {
    if (maxval > 255) out.push_back(v);  // v * 257, big-endian: the byte twice
    out.push_back(v);
  }
  return out;
}

image_bytes bmp_bytes(VipsImage* image) {
  int bands = 0;
  const image_bytes pixels = raw_pixels(image, bands);
  const int w = image->Xsize;
  const int h = image->Ysize;
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) / 4 * 4
  // gives 16.
  const std::uint32_t row = (std::uint32_t(w) * 3 + 3) / 4 * 4;
  image_bytes out = {'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header.
  put32(out, 54 + row * std::uint32_t(h));  // file size
  put32(out, 0);
  put32(out, 54);  // pixel data offset
  put32(out, 40);  // BITMAPINFOHEADER
  put32(out, std::uint32_t(w));
  put32(out, std::uint32_t(h));  // bottom-up
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);  // BI_RGB
  put32(out, row * std::uint32_t(h));
  put32(out, 2835);
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  // The positive height in the header promises the bottom row first, hence the countdown.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &pixels[(std::size_t(y) * w + x) * bands];
      const std::uint8_t r = p[0], g = p[bands == 3 ? 1 : 0], b = p[bands == 3 ? 2 : 0];
      out.insert(out.end(), {b, g, r});
    }
    out.resize(out.size() + (row - std::uint32_t(w) * 3), 0);
  }
  return out;
}

image_bytes tga_bytes(VipsImage* image) {
  int bands = 0;
  const image_bytes pixels = raw_pixels(image, bands);
  image_bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // uncompressed true colour
  put16(out, unsigned(image->Xsize));
  put16(out, unsigned(image->Ysize));
  out.insert(out.end(), {24, 0x20});  // 24 bits, top-left origin
  // Pixels are stored blue, green, red; the top-left origin lets the rows go out in their own
  // order, without padding.
  for (std::size_t i = 0; i + bands <= pixels.size(); i += bands)
    out.insert(out.end(), {pixels[i + (bands == 3 ? 2 : 0)], pixels[i + (bands == 3 ? 1 : 0)], pixels[i]});
  // TGA 2.0's footer: no extension or developer area, then the signature.
  const std::string footer("\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0", 26);
  // The explicit length of 26 keeps the leading zero bytes, at which a plain C string would end.
  out.insert(out.end(), footer.begin(), footer.end());
  return out;
}

image_bytes psd_bytes(VipsImage* image) {
  int bands = 0;
  const image_bytes pixels = raw_pixels(image, bands);
  const auto width = std::uint32_t(image->Xsize), height = std::uint32_t(image->Ysize);
  // Each channel's rows as PackBits literal runs of at most 128 bytes,
  // their lengths first (u16, big-endian).
  image_bytes lengths, rows;
  // PSD stores whole channels one after another, so the interleaved pixels are walked once for
  // each band.
  for (int c = 0; c < bands; ++c)
    for (std::uint32_t y = 0; y < height; ++y) {
      std::size_t length = 0;
      for (std::uint32_t x = 0; x < width; x += 128) {
        const std::uint32_t n = std::min<std::uint32_t>(128, width - x);
        // A control byte of 0 to 127 means that one more than that many literal bytes follow. A
        // row of 300 pixels becomes runs of 128, 128 and 44, so its length is 303, stored as 1,
        // 47.
        rows.push_back(std::uint8_t(n - 1));
        for (std::uint32_t k = 0; k < n; ++k) rows.push_back(pixels[(std::size_t(y) * width + x + k) * bands + c]);
        length += 1 + n;
      }
      lengths.insert(lengths.end(), {std::uint8_t(length >> 8), std::uint8_t(length)});
    }
  psd_spec spec{.channels = unsigned(bands), .width = width, .height = height, .mode = bands == 3 ? 3u : 1u,
                .compression = 1, .data = lengths};
  // The lengths of all rows in all channels must stand before the first row, which is why the two
  // were gathered apart.
  spec.data.insert(spec.data.end(), rows.begin(), rows.end());
  return psd_file(spec);
}

image_bytes aseprite_bytes(VipsImage* image) {
  int bands = 0;
  const image_bytes pixels = raw_pixels(image, bands);
  // Kind 2 has aseprite_file compress the pixels, so they are handed over raw, widened to opaque
  // RGBA to match the sprite's default depth of 32 bits.
  ase_cel cel{.kind = 2, .width = unsigned(image->Xsize), .height = unsigned(image->Ysize)};
  for (std::size_t i = 0; i + bands <= pixels.size(); i += bands)
    cel.pixels.insert(cel.pixels.end(), {pixels[i], pixels[i + (bands == 3 ? 1 : 0)], pixels[i + (bands == 3 ? 2 : 0)], 255});
  return aseprite_file({.width = cel.width, .height = cel.height, .layers = {{}}, .cels = {cel}});
}

// The JPEG, WebP, HEIC and AVIF entries are lossy, so their pixels come back close to the image
// but not equal. One failing saver throws and no list is returned.
std::vector<named_file> one_of_each_format(VipsImage* image) {
  return {
      {"PNG", "picture.png", encode_as(image, ".png")},
      {"JPEG", "picture.jpg", encode_as(image, ".jpg[Q=95]")},
      {"WebP", "picture.webp", encode_as(image, ".webp[Q=90]")},
      {"GIF", "picture.gif", encode_as(image, ".gif")},
      {"TIFF", "picture.tif", encode_as(image, ".tif")},
      {"HEIC", "picture.heic", encode_as(image, ".heic[Q=90]")},
      {"AVIF", "picture.avif", encode_as(image, ".avif[Q=90]")},
      {"PNM", "picture.ppm", pnm_bytes(image, 255)},
      {"BMP", "picture.bmp", bmp_bytes(image)},
      {"TGA", "picture.tga", tga_bytes(image)},
      {"PSD", "picture.psd", psd_bytes(image)},
      {"Aseprite", "picture.aseprite", aseprite_bytes(image)},
  };
}

}  // namespace qelto::test
