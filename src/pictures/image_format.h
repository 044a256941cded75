// What kind of image a file is, told from its first bytes (the format's own
// signature; TGA, which has none, from its name or its version-2 footer), and
// the words the messages use for the kinds movingdat does not read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qelto::pictures {

// The formats movingdat reads.
enum class image_format { png, jpeg, webp, gif, tiff, heif, avif, pnm, bmp, tga, unknown };

// Enough of a file's start for every signature (the HEIF brand list included).
inline constexpr std::size_t kSniffBytes = 64;

// `head`: the file's first bytes (up to kSniffBytes); `tail`: its last 26
// bytes (TGA 2.0's footer) or fewer; `name`: the file's name, for TGA's
// extension.
image_format sniff_image_format(std::span<const std::uint8_t> head,
                                std::span<const std::uint8_t> tail, std::string_view name);

// "PNG", "JPEG", "WebP", "GIF", "TIFF", "HEIC", "AVIF", "PNM", "BMP", "TGA".
const char* format_name(image_format format);

// For an unknown file: what its bytes look like ("a PDF document", "a JPEG XL
// image", "text", "an empty file", "data starting 12 34 56 78").
std::string describe_unknown(std::span<const std::uint8_t> head);

// Every format read, for messages and help texts.
inline constexpr std::string_view kImageFormats =
    "PNG, JPEG, WebP, GIF (the first frame), TIFF, HEIC, AVIF, PNM, BMP and TGA";

}  // namespace qelto::pictures
