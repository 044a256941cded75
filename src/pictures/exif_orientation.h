// The orientation tag (0x0112) of an EXIF block: how the stored image is
// turned to be shown, 1..8 as TIFF 6.0 numbers them.
#pragma once

#include <cstdint>
#include <span>

namespace qelto::pictures {

// `tiff` is the EXIF block from its TIFF header on ("II*\0" or "MM\0*"), as
// a JPEG's APP1 holds it after "Exif\0\0" or a PNG's eXIf chunk whole.
// Gives 1 when the block is damaged, has no such tag, or holds a value
// outside 1..8. Reads nothing outside `tiff`.
int exif_orientation(std::span<const std::uint8_t> tiff);

}  // namespace qelto::pictures
