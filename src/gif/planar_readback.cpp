/*
 * Turns display memory back into colour indices. The picture function walks the rows left to right
 * and leaves addressing to the pixel function, which picks the layout on each call. An unknown
 * layout is thus noticed only at the first pixel: a picture of width or height 0 comes back empty
 * whatever the layout.
 */
#include "gif/planar_readback.h"

#include <stdexcept>
#include <string>

#include "gif/decoder.h"

namespace qelto::gif {

std::uint8_t read_back_pixel(const platform::display& screen, std::uint16_t display_layout,
                             std::uint16_t page_offset, std::uint16_t row_bytes, std::uint16_t x,
                             std::uint16_t y) {
  // Widening y keeps the product unsigned; two 16-bit operands would promote to int, which 65,535
  // * 65,535 overflows.
  const auto row = static_cast<std::uint16_t>(page_offset + std::uint32_t{y} * row_bytes);
  const auto& planes = screen.planes.plane;
  switch (display_layout) {
    case kPlanar16: {
      // Wraps again after adding the column: row 65,530 with x = 80 reads byte 4.
      const auto at = static_cast<std::uint16_t>(row + x / 8);
      const int bit = 7 - x % 8;
      unsigned colour = 0;
      // For x = 10, bit 5 of byte 1 is tested; set in planes 0 and 2 only, it gives colour 5.
      for (int p = 0; p < platform::kPlaneCount; ++p) colour |= ((planes[p][at] >> bit) & 1u) << p;
      return static_cast<std::uint8_t>(colour);
    }
    case kLinear256:
      return screen.memory[static_cast<std::uint16_t>(row + x)];
    case kUnchained256:
      return planes[x % 4][static_cast<std::uint16_t>(row + x / 4)];
    default:
      throw std::invalid_argument("display layout " + std::to_string(display_layout) +
                                  " is not 0, 1 or 2");
  }
}

std::vector<std::uint8_t> read_back_picture(const platform::display& screen,
                                            std::uint16_t display_layout,
                                            std::uint16_t page_offset, std::uint16_t row_bytes,
                                            int width, int height) {
  // At 65,536 the last coordinate is 65,535, which still fits the 16-bit casts below.
  if (width < 0 || height < 0 || width > 65536 || height > 65536) {
    throw std::invalid_argument("picture size out of range");
  }
  std::vector<std::uint8_t> indices;
  indices.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      indices.push_back(read_back_pixel(screen, display_layout, page_offset, row_bytes,
                                        static_cast<std::uint16_t>(x),
                                        static_cast<std::uint16_t>(y)));
    }
  }
  return indices;
}

}  // namespace qelto::gif
