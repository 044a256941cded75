// movingdat palette: the converter's sixteen fixed colours as a palette file
// for paint programs, in the format its file name's extension names (the
// case does not matter):
//   .gpl  GIMP palette (GIMP, Inkscape, Aseprite, Krita): text, "R G B\tname"
//         lines, LF
//   .pal  JASC-PAL (Paint Shop Pro, many pixel editors): text, CR LF
//   .act  Adobe Color Table, 772 bytes: 256 entries of 3 bytes R, G, B (the
//         sixteen colours, then black), the colour count (16) and the
//         transparent index (0xFFFF, none), each u16 big-endian, so that
//         paint programs show 16 swatches
//   .png  a 16 x 1 swatch, 8-bit indexed, its PLTE the sixteen colours and
//         pixel i colour index i
// Components are 8-bit as unpack's GIFs carry them: round(v * 255 / 63) of
// the palette's 6-bit values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "gif/gif_writer.h"

namespace qelto::pictures {

enum class palette_format { gpl, pal, act, png };

// The format a file name's extension asks for; nullopt for any other name.
std::optional<palette_format> palette_format_for(const std::filesystem::path& file);

// The extensions palette_format_for knows, for messages: ".gpl (GIMP), ...".
std::string_view palette_extensions();

// The file's bytes for `colours` (1..256 of them; .png and .act hold at most
// 256, the text formats any number).
std::vector<std::uint8_t> palette_file_bytes(palette_format format,
                                             std::span<const gif::rgb8> colours);

// "GIMP palette", "Adobe Color Table", ...: what a format is, for messages.
std::string_view palette_description(palette_format format);

}  // namespace qelto::pictures
