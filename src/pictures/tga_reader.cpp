/*
 * Decodes a whole TGA held in memory into 8-bit RGBA. The header is checked first; then one
 * offset, `at`, moves over the ID, the colour map and the pixels, and each part is measured
 * against the bytes left before it is read. Pixels are counted in stored order, so a run may cross
 * the end of a row, and each is converted and then placed by its count.
 */
#include "pictures/tga_reader.h"

#include <array>
#include <vector>

#include "pictures/image_reader.h"
#include "pictures/operation_error.h"

namespace qelto::pictures {
namespace {

constexpr std::size_t kHeaderBytes = 18;

struct tga_header {
  unsigned id_length, map_type, image_type, map_first, map_length, map_bits;
  unsigned width, height, pixel_bits, descriptor;
};

// Needs at + 1 inside `b`; the header size test ensures that for the header fields. Bytes 0x80,
// 0x02 give 0x0280, 640.
unsigned u16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | b[at + 1] << 8; }

using rgba = std::array<std::uint8_t, 4>;

// One stored pixel or map entry of `bits` bits (15, 16, 24, 32, or 8 grey).
rgba colour_of(const std::uint8_t* p, unsigned bits, bool grey, bool alpha) {
  // Grey of 16 bits is a value byte and then an alpha byte, which counts only when the descriptor
  // gives alpha bits.
  if (grey) return {p[0], p[0], p[0], bits == 16 && alpha ? p[1] : std::uint8_t(255)};
  switch (bits) {
    case 15:
    case 16: {
      const unsigned v = p[0] | p[1] << 8;  // A RRRRR GGGGG BBBBB
      // Scales 0..31 to 0..255, rounded to nearest: 16 gives 4095 / 31 = 132, and 31 gives 255.
      auto five = [](unsigned c) { return std::uint8_t((c * 255 + 15) / 31); };
      return {five(v >> 10 & 31), five(v >> 5 & 31), five(v & 31),
              std::uint8_t(bits == 16 && alpha && !(v >> 15) ? 0 : 255)};
    }
    case 24: return {p[2], p[1], p[0], 255};
    // Only 32 bits gets here: 8-bit pixels are either grey, returned above, or indexes into the
    // map.
    default: return {p[2], p[1], p[0], alpha ? p[3] : std::uint8_t(255)};
  }
}

}  // namespace

rgba_image read_tga(std::span<const std::uint8_t> bytes, const std::string& name) {
  auto damaged = [&](const std::string& why) -> operation_error {
    return operation_error(name + ": the TGA header is damaged: " + why);
  };
  auto truncated = [&](const std::string& where) -> operation_error {
    return operation_error(name + ": truncated (the TGA ends inside its " + where + ")");
  };
  if (bytes.size() < kHeaderBytes) throw truncated("header");
  const tga_header h{bytes[0],        bytes[1],        bytes[2],  u16(bytes, 3), u16(bytes, 5),
                     bytes[7],        u16(bytes, 12),  u16(bytes, 14), bytes[16], bytes[17]};
  // Type 10 gives kind 2 with rle set, so the checks below need only the three plain kinds.
  const unsigned kind = h.image_type & ~8u;  // 1, 2, 3; bit 3: run-length encoded
  const bool rle = (h.image_type & 8u) != 0;
  if (h.image_type != kind && h.image_type != (kind | 8u)) throw damaged("image type " + std::to_string(h.image_type));
  if (kind < 1 || kind > 3)
    throw operation_error(name + ": a TGA of image type " + std::to_string(h.image_type) +
                          ", which movingdat does not read (it reads types 1, 2, 3, 9, 10, 11)");
  if (h.map_type > 1) throw damaged("colour map type " + std::to_string(h.map_type));
  const bool mapped = kind == 1;
  const bool grey = kind == 3;
  if (mapped && h.map_type != 1) throw damaged("a colour-mapped image without a colour map");
  const bool depth_ok = mapped ? (h.pixel_bits == 8 || h.pixel_bits == 16)
                        : grey ? (h.pixel_bits == 8 || h.pixel_bits == 16)
                               : (h.pixel_bits == 15 || h.pixel_bits == 16 || h.pixel_bits == 24 || h.pixel_bits == 32);
  if (!depth_ok) throw damaged(std::to_string(h.pixel_bits) + " bits a pixel for image type " + std::to_string(h.image_type));
  const bool map_bits_ok = h.map_bits == 15 || h.map_bits == 16 || h.map_bits == 24 || h.map_bits == 32;
  // The entry size matters only when a map is present; once checked, the division by `entry` below
  // cannot be by zero.
  if (h.map_type == 1 && !map_bits_ok) throw damaged(std::to_string(h.map_bits) + " bits a colour map entry");
  check_pixel_limit(h.width, h.height, name);

  const bool alpha = (h.descriptor & 15u) != 0;
  std::size_t at = kHeaderBytes + h.id_length;
  // The colour map, as colours (a map is allowed, and skipped, in any image).
  std::vector<rgba> map;
  if (h.map_type == 1) {
    const std::size_t entry = (h.map_bits + 7) / 8;
    // The size is compared with `at` first because the unsigned subtraction would wrap.
    if (bytes.size() < at || (bytes.size() - at) / entry < h.map_length) throw truncated("colour map");
    if (mapped)
      for (unsigned i = 0; i < h.map_length; ++i) map.push_back(colour_of(&bytes[at + i * entry], h.map_bits, false, alpha));
    // Moves past the map even when the image does not use it, since the pixels start after it.
    at += std::size_t{h.map_length} * entry;
  }
  // From here on `at` is at most the size, which the subtractions below rely on.
  if (at > bytes.size()) throw truncated("ID field");

  const std::size_t pixel_bytes = (h.pixel_bits + 7) / 8;
  const std::size_t count = std::size_t{h.width} * h.height;
  // Plain pixels have a known length, so a short file fails before the image is allocated;
  // run-length data is checked packet by packet.
  if (!rle && (bytes.size() - at) / pixel_bytes < count) throw truncated("pixels");
  rgba_image image;
  image.width = static_cast<int>(h.width);
  image.height = static_cast<int>(h.height);
  image.pixels.assign(count * 4, 0);

  auto colour = [&](const std::uint8_t* p) -> rgba {
    if (!mapped) return colour_of(p, h.pixel_bits, grey, alpha);
    const unsigned index = pixel_bytes == 1 ? p[0] : p[0] | p[1] << 8;
    // An index below map_first is caught first, or the subtraction would wrap. With map_first 16
    // and 4 entries, 16 to 19 are valid.
    if (index < h.map_first || index - h.map_first >= map.size())
      throw operation_error(name + ": a TGA colour index (" + std::to_string(index) +
                            ") outside its colour map (" + std::to_string(h.map_first) + " to " +
                            std::to_string(h.map_first + map.size()) + ", exclusive)");
    return map[index - h.map_first];
  };
  // Stored row r, column c lands where the descriptor's origin says.
  const bool top_down = (h.descriptor & 0x20u) != 0;
  const bool right_left = (h.descriptor & 0x10u) != 0;
  // In a 4 x 3 image stored bottom up and left to right, i = 5 is row 1, column 1 and lands at y =
  // 1, x = 1; i = 1 lands at y = 2, x = 1.
  auto put = [&](std::size_t i, const rgba& c) {
    const std::size_t row = i / h.width;
    const std::size_t column = i % h.width;
    const std::size_t y = top_down ? row : h.height - 1 - row;
    const std::size_t x = right_left ? h.width - 1 - column : column;
    std::copy(c.begin(), c.end(), &image.pixels[(y * h.width + x) * 4]);
  };

  for (std::size_t i = 0; i < count;) {
    // Without run-length encoding each turn handles one literal pixel.
    std::size_t run = 1;
    bool repeated = false;
    if (rle) {
      if (at >= bytes.size()) throw truncated("pixels");
      const std::uint8_t packet = bytes[at++];
      repeated = (packet & 0x80u) != 0;
      run = std::min<std::size_t>((packet & 0x7Fu) + 1, count - i);  // a run past the end stops there
    }
    if (repeated) {
      if (bytes.size() - at < pixel_bytes) throw truncated("pixels");
      const rgba c = colour(&bytes[at]);
      at += pixel_bytes;
      for (std::size_t k = 0; k < run; ++k) put(i++, c);
    } else {
      // `run` is already cut to the pixels still wanted, so surplus pixels in the last packet need
      // not be present.
      if ((bytes.size() - at) / pixel_bytes < run) throw truncated("pixels");
      for (std::size_t k = 0; k < run; ++k, at += pixel_bytes) put(i++, colour(&bytes[at]));
    }
  }
  return image;
}

}  // namespace qelto::pictures
