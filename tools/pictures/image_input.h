// Reading an ordinary image file (the formats of kImageFormats; of a GIF its
// first image) into 8-bit RGBA pixels, through stb_image.
//
// Every format comes out the same way: sRGB components as stored (16-bit
// PNGs cut to 8 bits), alpha 255 where the format has none, palette images
// expanded to their colours. The file is untrusted: it is read whole (at most
// kMaxImageFileBytes), its size is read from its header and checked against
// kMaxImagePixels before any pixel is decoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qelto::movingdat {

// The formats read_image reads, for messages and help texts.
inline constexpr std::string_view kImageFormats = "PNG, JPEG, BMP, TGA, PNM and GIF";

inline constexpr std::uint64_t kMaxImagePixels = 50'000'000;       // e.g. 8660 x 5773
inline constexpr std::uint64_t kMaxImageFileBytes = 256ull << 20;  // 256 MiB

struct rgba_image {
  int width = 0;                     // 1..
  int height = 0;                    // 1.., width * height <= kMaxImagePixels
  std::vector<std::uint8_t> pixels;  // width * height * 4: red, green, blue, alpha
};

// Throws operation_error naming the file and the reason: missing or
// unreadable, a directory or another non-regular file, empty, too large a
// file, not an image of a supported kind, more than kMaxImagePixels pixels,
// truncated, or not decodable.
rgba_image read_image(const std::filesystem::path& path);

// The same for bytes already in memory; `name` is used in messages.
rgba_image decode_image(const std::vector<std::uint8_t>& bytes, const std::string& name);

}  // namespace qelto::movingdat
