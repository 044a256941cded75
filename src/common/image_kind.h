// What kind of picture a file that is not a GIF holds, told from its first
// bytes, so that the report can say that movingdat prepare turns it into one.
//
//   89 'PNG' 0D 0A 1A 0A            a PNG image
//   FF D8 FF                        a JPEG image
//   'RIFF' size 'WEBP'              a WebP image
//   'II' 2A 00 / 'MM' 00 2A         a TIFF image
//   size 'ftyp' heic/heix/mif1/...  a HEIC image
//   size 'ftyp' avif/avis           an AVIF image
//   'BM'                            a BMP image
//   'P1'..'P6' then a blank         a PNM image
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace qelto::common {

// "a PNG image" and so on, or empty when the bytes begin no kind above.
std::string_view image_kind(std::span<const std::uint8_t> start);

// The same for the first bytes of the regular file at `path`; empty for any
// other file, or one that cannot be read.
std::string_view image_kind_of_file(const std::filesystem::path& path);

}  // namespace qelto::common
