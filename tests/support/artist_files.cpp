/*
 * Builds PSD and Aseprite files byte by byte in memory from plain descriptions of their fields,
 * and also a sample sprite paired with the flattened picture expected from it. Aseprite chunks
 * gather in a buffer of their own first, since the file and frame headers ahead of them hold their
 * total size and count. Field values go out unchecked, so a description that contradicts itself
 * gives a file that does too. The expected picture comes from separate arithmetic, not from
 * decoding the file.
 */
#include "support/artist_files.h"

#include <zlib.h>

#include <cmath>
#include <stdexcept>

namespace qelto::test {
namespace {

// Writes the low n bytes of v, highest first: 0x0102 with n = 2 gives 01 02. Anything above those
// bytes is dropped silently.
void put_be(file_bytes& out, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
}
void put_le(file_bytes& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

file_bytes zlib_of(const file_bytes& raw) {
  // Worst-case room; compress2 replaces size with the length it used, and the buffer is cut to
  // that.
  uLongf size = compressBound(uLong(raw.size()));
  file_bytes out(size);
  if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9) != Z_OK) throw std::runtime_error("zlib failed");
  out.resize(size);
  return out;
}

// A chunk: u32 its size, u16 its type, its data.
void put_chunk(file_bytes& frame, unsigned type, const file_bytes& data) {
  // The stored size counts its own 4 bytes and the type's 2: 10 bytes of data give 16.
  put_le(frame, 6 + data.size(), 4);
  put_le(frame, type, 2);
  frame.insert(frame.end(), data.begin(), data.end());
}

}  // namespace

file_bytes psd_file(const psd_spec& s) {
  file_bytes b = {'8', 'B', 'P', 'S'};
  put_be(b, s.version, 2);
  b.resize(b.size() + 6, 0);
  put_be(b, s.channels, 2);
  put_be(b, s.height, 4);
  put_be(b, s.width, 4);
  put_be(b, s.bits, 2);
  put_be(b, s.mode, 2);
  put_be(b, s.colour_data.size(), 4);
  b.insert(b.end(), s.colour_data.begin(), s.colour_data.end());
  put_be(b, s.resources.size(), 4);
  b.insert(b.end(), s.resources.begin(), s.resources.end());
  // Version 2 widens this length to 8 bytes; the two section lengths before it stay at 4.
  put_be(b, s.layers.size(), s.version == 2 ? 8 : 4);
  b.insert(b.end(), s.layers.begin(), s.layers.end());
  put_be(b, s.compression, 2);
  // Copied as given: the caller packs the data to match the compression field.
  b.insert(b.end(), s.data.begin(), s.data.end());
  return b;
}

file_bytes aseprite_file(const ase_sprite& s) {
  file_bytes frame;
  unsigned chunks = 0;
  if (!s.palette.empty()) {
    file_bytes d;
    put_le(d, s.palette.size(), 4);
    put_le(d, 0, 4);
    // The last index, inclusive; the check for an empty palette keeps this from wrapping below 0.
    put_le(d, s.palette.size() - 1, 4);
    d.resize(d.size() + 8, 0);
    for (const auto& c : s.palette) {
      put_le(d, 0, 2);
      d.insert(d.end(), c.begin(), c.end());
    }
    put_chunk(frame, 0x2019, d);
    ++chunks;
  }
  for (const ase_layer& l : s.layers) {
    file_bytes d;
    put_le(d, l.flags, 2);
    put_le(d, l.kind, 2);
    put_le(d, l.level, 2);
    put_le(d, 0, 2);
    put_le(d, 0, 2);
    put_le(d, l.blend, 2);
    d.push_back(std::uint8_t(l.opacity));
    d.resize(d.size() + 3, 0);
    // Numbered by chunks so far, so the first layer is "layer 1" after a palette and "layer 0"
    // without one.
    const std::string name = "layer " + std::to_string(chunks);
    put_le(d, name.size(), 2);
    d.insert(d.end(), name.begin(), name.end());
    if (l.kind == 2) put_le(d, 0, 4);  // the tileset
    put_chunk(frame, 0x2004, d);
    ++chunks;
  }
  for (const ase_cel& c : s.cels) {
    file_bytes d;
    put_le(d, c.layer, 2);
    // A negative position is stored as two's complement: -4 becomes FFFC.
    put_le(d, std::uint16_t(c.x), 2);
    put_le(d, std::uint16_t(c.y), 2);
    d.push_back(std::uint8_t(c.opacity));
    put_le(d, c.kind, 2);
    put_le(d, std::uint16_t(c.z), 2);
    d.resize(d.size() + 5, 0);
    if (c.kind == 1) {
      put_le(d, 0, 2);  // the frame linked to
    } else {
      put_le(d, c.width, 2);
      put_le(d, c.height, 2);
      // Only kind 2 is deflated; other kinds that reach here store their pixels raw.
      const file_bytes body = c.kind == 2 ? zlib_of(c.pixels) : c.pixels;
      d.insert(d.end(), body.begin(), body.end());
    }
    put_chunk(frame, 0x2005, d);
    ++chunks;
  }
  // The header: 128 bytes.
  file_bytes b;
  // The first frame holds all the chunks; the test keeps a count of 0 from wrapping.
  const std::size_t empty_frames = s.frames > 0 ? s.frames - 1 : 0;
  put_le(b, 128 + 16 + frame.size() + 16 * empty_frames, 4);
  put_le(b, 0xA5E0, 2);
  put_le(b, s.frames, 2);
  put_le(b, s.width, 2);
  put_le(b, s.height, 2);
  put_le(b, s.bits, 2);
  put_le(b, s.flags, 4);
  put_le(b, 100, 2);
  put_le(b, 0, 8);
  b.push_back(std::uint8_t(s.transparent));
  b.resize(b.size() + 3, 0);
  put_le(b, s.palette.size(), 2);
  b.insert(b.end(), {1, 1});
  b.resize(128, 0);
  // Writes 16 bytes, which the frame's size includes. The chunk count appears twice, in a 16-bit
  // field and a 32-bit one.
  auto frame_header = [&](std::size_t bytes, unsigned count) {
    put_le(b, 16 + bytes, 4);
    put_le(b, 0xF1FA, 2);
    put_le(b, count, 2);
    put_le(b, 100, 2);
    put_le(b, 0, 2);
    put_le(b, count, 4);
  };
  frame_header(frame.size(), chunks);
  b.insert(b.end(), frame.begin(), frame.end());
  for (std::size_t i = 0; i < empty_frames; ++i) frame_header(0, 0);
  return b;
}

layered_sprite two_layer_sprite(unsigned width, unsigned height) {
  layered_sprite out;
  ase_sprite& s = out.sprite;
  s.width = width;
  s.height = height;
  s.layers = {{.flags = 1 | 8}, {.flags = 0}, {.opacity = 160}};
  ase_cel ground{.width = width, .height = height};
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      ground.pixels.insert(ground.pixels.end(), {std::uint8_t(60 + 150 * x / width), std::uint8_t(80 + 120 * y / height), 140, 255});
  ase_cel hidden{.layer = 1, .width = width, .height = height};
  for (unsigned i = 0; i < width * height; ++i) hidden.pixels.insert(hidden.pixels.end(), {255, 0, 0, 255});
  // A rectangle of half the canvas, starting a quarter off its left edge.
  const unsigned rw = width / 2, rh = height / 2;
  // With a width of 16 the rectangle is 8 wide from x = -4, so only its right half lands on the
  // canvas.
  ase_cel top{.layer = 2, .x = -int(width / 4), .y = int(height / 4), .opacity = 255, .kind = 2, .width = rw, .height = rh};
  for (unsigned i = 0; i < rw * rh; ++i) top.pixels.insert(top.pixels.end(), {230, 200, 40, 200});
  s.cels = {ground, hidden, top};

  // The opaque ground is the starting point; the hidden red layer must leave no trace.
  out.picture = ground.pixels;
  // 200 * 160 / 255 is 125.49, rounded to 125 before blending.
  const long sa = std::lround(200.0 * 160 / 255);  // the rectangle's alpha at its layer's opacity
  for (unsigned y = 0; y < rh; ++y)
    for (unsigned x = 0; x < rw; ++x) {
      const long cx = top.x + long(x), cy = top.y + long(y);
      if (cx < 0 || cx >= long(width) || cy >= long(height)) continue;
      std::uint8_t* p = &out.picture[(std::size_t(cy) * width + std::size_t(cx)) * 4];
      // Red 230 over a ground of 60 gives (230 * 125 + 60 * 130) / 255, or 143. Alpha is left at
      // 255.
      for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(std::lround((top.pixels[k] * sa + p[k] * (255.0 - sa)) / 255));
    }
  return out;
}

}  // namespace qelto::test
