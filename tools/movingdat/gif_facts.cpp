#include "movingdat/gif_facts.h"

#include <array>

namespace qelto::movingdat {
namespace {

// Reads exactly n bytes, or false when the stream ends first.
bool read_bytes(std::istream& in, std::uint8_t* into, std::size_t n) {
  in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in.gcount()) == n;
}

std::uint16_t u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::string hex(unsigned byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[(byte >> 4) & 15] + kDigits[byte & 15];
}

}  // namespace

gif_facts read_gif_facts(std::istream& in) {
  gif_facts f;
  // Header: "GIF" and a 3-byte version (GIF89a standard, section 17).
  std::array<std::uint8_t, 6> header{};
  if (!read_bytes(in, header.data(), 3) || header[0] != 'G' || header[1] != 'I' ||
      header[2] != 'F') {
    f.stopped = "does not begin with \"GIF\"";
    return f;
  }
  f.signature = true;
  if (!read_bytes(in, header.data() + 3, 3)) {
    f.stopped = "ends inside the header";
    return f;
  }

  // Logical screen descriptor (section 18):
  // +0 u16 width, +2 u16 height, +4 packed (bit 7 global table, bits 0..2
  // size), +5 background, +6 aspect.
  std::array<std::uint8_t, 7> lsd{};
  if (!read_bytes(in, lsd.data(), lsd.size())) {
    f.stopped = "ends inside the logical screen descriptor";
    return f;
  }
  f.screen = true;
  f.screen_width = u16(&lsd[0]);
  f.screen_height = u16(&lsd[2]);
  f.global_table = (lsd[4] & 0x80) != 0;
  if (f.global_table) {
    const std::size_t entries = std::size_t{2} << (lsd[4] & 7);  // 2..256
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t i = 0; i < entries; ++i) {
      if (!read_bytes(in, rgb.data(), 3)) {
        f.stopped = "ends inside the global colour table";
        return f;
      }
      f.colours.push_back({rgb[0], rgb[1], rgb[2]});
    }
  }

  // Blocks up to the first image descriptor (sections 20, 23 to 26).
  for (;;) {
    const int introducer = in.get();
    if (introducer == std::char_traits<char>::eof()) {
      f.stopped = "ends before the first image";
      return f;
    }
    if (introducer == 0x2C) break;
    if (introducer == 0x3B) {
      f.stopped = "holds no image (trailer before the first image)";
      return f;
    }
    if (introducer != 0x21) {
      f.stopped = "unexpected block " + hex(static_cast<unsigned>(introducer)) +
                  " before the first image";
      return f;
    }
    if (in.get() == std::char_traits<char>::eof()) {  // the label
      f.stopped = "ends inside an extension";
      return f;
    }
    for (;;) {  // sub-blocks until the zero-length one
      const int length = in.get();
      if (length == std::char_traits<char>::eof()) {
        f.stopped = "ends inside an extension";
        return f;
      }
      if (length == 0) break;
      in.ignore(length);
      if (in.gcount() != length) {
        f.stopped = "ends inside an extension";
        return f;
      }
    }
  }

  // Image descriptor (section 20), after the 0x2C:
  // +0 u16 left, +2 u16 top, +4 u16 width, +6 u16 height, +8 packed (bit 7
  // local table, bit 6 interlaced).
  std::array<std::uint8_t, 9> image{};
  if (!read_bytes(in, image.data(), image.size())) {
    f.stopped = "ends inside the image descriptor";
    return f;
  }
  f.image = true;
  f.left = u16(&image[0]);
  f.top = u16(&image[2]);
  f.width = u16(&image[4]);
  f.height = u16(&image[6]);
  f.local_table = (image[8] & 0x80) != 0;
  f.interlaced = (image[8] & 0x40) != 0;
  return f;
}

}  // namespace qelto::movingdat
