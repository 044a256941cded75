#include "pictures/bmp_reader.h"

#include <array>
#include <bit>
#include <vector>

#include "common/shell_word.h"
#include "pictures/image_reader.h"
#include "pictures/operation_error.h"

namespace qelto::pictures {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kCoreHeaderBytes = 12;
constexpr std::size_t kInfoHeaderBytes = 40;

// The compression field's values (wingdi.h).
enum compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitfields = 6,
};

std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return u16(b, at) | u16(b, at + 2) << 16;
}

using rgba = std::array<std::uint8_t, 4>;

// One colour mask: where its bits are and how to widen them to 8.
struct channel {
  std::uint32_t mask = 0;  // contiguous bits, or 0 for a channel not stored
  unsigned shift = 0;      // 0..31
  std::uint64_t top = 0;   // the largest value, 2^bits - 1

  std::uint8_t of(std::uint32_t pixel, std::uint8_t absent) const {
    if (mask == 0) return absent;
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + top / 2) / top);
  }
};

struct bmp_layout {
  std::size_t header_bytes = 0;   // 12, 40, 52, 56, 108 or 124
  std::uint64_t width = 0;        // 1..
  std::uint64_t height = 0;       // 1..
  bool top_down = false;
  unsigned bits = 0;              // 1, 4, 8, 16, 24, 32
  std::uint32_t compression = kRgb;
  std::uint32_t colours_used = 0; // the colour table's length as declared (0: 2^bits)
  std::array<channel, 4> channels;  // red, green, blue, alpha (for bit fields)
  std::size_t table_at = 0;       // where the colour table starts
  std::size_t entry_bytes = 4;    // 3 for the core header
  std::uint32_t pixels_at = 0;    // the file header's offset of the pixels
};

struct bmp_errors {
  const std::string& name;

  operation_error damaged(const std::string& why) const {
    return operation_error(name + ": the BMP header is damaged: " + why);
  }
  operation_error truncated(const char* where) const {
    return operation_error(name + ": truncated (the BMP ends inside its " + where + ")");
  }
};

// A mask as a channel; contiguous and within the pixel's bits, or damaged.
channel channel_of(std::uint32_t mask, unsigned bits, const char* what, const bmp_errors& e) {
  if (mask == 0) return {};
  const unsigned shift = static_cast<unsigned>(std::countr_zero(mask));
  const std::uint32_t run = mask >> shift;
  if ((run & (run + 1)) != 0) throw e.damaged(std::string("its ") + what + " mask is not one run of bits");
  if (bits < 32 && (mask >> bits) != 0)
    throw e.damaged(std::string("its ") + what + " mask reaches past the " + std::to_string(bits) + " bits of a pixel");
  return {mask, shift, std::uint64_t{run}};
}

// The masks a header gives, or the fixed layout of BI_RGB's 16 and 32 bits.
void read_channels(std::span<const std::uint8_t> bytes, bmp_layout& l, std::size_t masks_at, bool alpha,
                   const bmp_errors& e) {
  if (l.compression == kRgb) {
    // BI_RGB: 16 bits are x-5-5-5, 32 bits x-8-8-8 (the fourth byte unused).
    const std::array<std::uint32_t, 3> fixed =
        l.bits == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                     : std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 3; ++i) l.channels[i] = channel_of(fixed[i], l.bits, "colour", e);
    return;
  }
  static constexpr const char* kNames[] = {"red", "green", "blue", "alpha"};
  for (int i = 0; i < (alpha ? 4 : 3); ++i)
    l.channels[i] = channel_of(u32(bytes, masks_at + 4 * i), l.bits, kNames[i], e);
}

[[noreturn]] void refuse_embedded(const bmp_layout& l, const std::string& name) {
  const bool png = l.compression == kPng;
  throw operation_error(name + ": the BMP holds a " + (png ? "PNG" : "JPEG") + " image (" +
                        (png ? "BI_PNG" : "BI_JPEG") + "), which movingdat reads only as a file of "
                        "its own: take it out with `tail -c +" + std::to_string(std::uint64_t{l.pixels_at} + 1) +
                        " " + common::shell_word(name) + " > OUT." + (png ? "png" : "jpg") +
                        "` and give that");
}

// The file and info headers, the masks and where the colour table is.
//   info header +0 u32 size; core: +4 u16 width, +6 u16 height, +8 u16 planes,
//   +10 u16 bits. Others: +4 i32 width, +8 i32 height (negative: top-down),
//   +12 u16 planes, +14 u16 bits, +16 u32 compression, +20 u32 image bytes,
//   +24 +28 resolution, +32 u32 colours used, +36 colours important,
//   +40 u32 red, +44 green, +48 blue, +52 alpha masks (52 and more bytes).
bmp_layout read_layout(std::span<const std::uint8_t> bytes, const bmp_errors& e) {
  if (bytes.size() < kFileHeaderBytes + 4) throw e.truncated("header");
  bmp_layout l;
  l.pixels_at = u32(bytes, 10);
  l.header_bytes = u32(bytes, kFileHeaderBytes);
  const std::size_t h = kFileHeaderBytes;
  switch (l.header_bytes) {
    case kCoreHeaderBytes: case kInfoHeaderBytes: case 52: case 56: case 108: case 124: break;
    default:
      throw operation_error(e.name + ": a BMP with an info header of " + std::to_string(l.header_bytes) +
                            " bytes, which movingdat does not read (it reads 12, 40, 52, 56, 108 and "
                            "124: Windows' and OS/2 1.x's)");
  }
  if (bytes.size() < h + l.header_bytes) throw e.truncated("header");
  unsigned planes = 0;
  if (l.header_bytes == kCoreHeaderBytes) {
    l.width = u16(bytes, h + 4);
    l.height = u16(bytes, h + 6);
    planes = u16(bytes, h + 8);
    l.bits = u16(bytes, h + 10);
    l.entry_bytes = 3;
    if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 24)
      throw e.damaged(std::to_string(l.bits) + " bits a pixel in a core header");
  } else {
    const auto width = static_cast<std::int32_t>(u32(bytes, h + 4));
    const auto height = static_cast<std::int32_t>(u32(bytes, h + 8));
    planes = u16(bytes, h + 12);
    l.bits = u16(bytes, h + 14);
    l.compression = u32(bytes, h + 16);
    l.colours_used = u32(bytes, h + 32);
    if (width < 0) throw e.damaged("a width of " + std::to_string(width));
    if (height == INT32_MIN) throw e.damaged("a height of " + std::to_string(height));
    l.width = static_cast<std::uint64_t>(width);
    l.top_down = height < 0;
    l.height = static_cast<std::uint64_t>(height < 0 ? -std::int64_t{height} : height);
  }
  if (planes != 1) throw e.damaged(std::to_string(planes) + " planes, want 1");
  if (l.compression == kJpeg || l.compression == kPng) refuse_embedded(l, e.name);

  const bool bits_ok = l.compression == kRgb ? (l.bits == 1 || l.bits == 4 || l.bits == 8 || l.bits == 16 ||
                                                l.bits == 24 || l.bits == 32)
                       : l.compression == kRle8 ? l.bits == 8
                       : l.compression == kRle4 ? l.bits == 4
                       : l.compression == kBitfields || l.compression == kAlphaBitfields ? (l.bits == 16 || l.bits == 32)
                                                                                        : true;
  if (l.compression > kAlphaBitfields)
    throw operation_error(e.name + ": a BMP of compression " + std::to_string(l.compression) +
                          (l.compression >= 11 && l.compression <= 13 ? " (CMYK)" : "") +
                          ", which movingdat does not read (it reads BI_RGB, BI_BITFIELDS, RLE8 and RLE4)");
  if (!bits_ok)
    throw e.damaged(std::to_string(l.bits) + " bits a pixel with compression " + std::to_string(l.compression));
  if ((l.compression == kRle8 || l.compression == kRle4) && l.top_down)
    throw e.damaged("a run-length encoded image cannot be stored top-down");
  check_pixel_limit(l.width, l.height, e.name);

  std::size_t after = h + l.header_bytes;
  if (l.bits == 16 || l.bits == 32) {
    if (l.header_bytes == kInfoHeaderBytes && (l.compression == kBitfields || l.compression == kAlphaBitfields)) {
      // A 40-byte header's masks follow it.
      const std::size_t masks = l.compression == kAlphaBitfields ? 4 : 3;
      if (bytes.size() < after + 4 * masks) throw e.truncated("colour masks");
      read_channels(bytes, l, after, masks == 4, e);
      after += 4 * masks;
    } else {
      read_channels(bytes, l, h + kInfoHeaderBytes, l.header_bytes >= 56, e);
    }
  }
  l.table_at = after;
  return l;
}

// The colour table of an image of 1, 4 or 8 bits.
std::vector<rgba> read_colour_table(std::span<const std::uint8_t> bytes, const bmp_layout& l, const bmp_errors& e) {
  const std::size_t most = std::size_t{1} << l.bits;
  std::size_t entries = l.colours_used == 0 ? most : std::min<std::size_t>(l.colours_used, most);
  // The core header has no count: the table fills the space before the pixels.
  if (l.header_bytes == kCoreHeaderBytes && l.pixels_at >= l.table_at)
    entries = std::min(entries, (l.pixels_at - l.table_at) / l.entry_bytes);
  if ((bytes.size() - l.table_at) / l.entry_bytes < entries) throw e.truncated("colour table");
  if (l.table_at + entries * l.entry_bytes > l.pixels_at)
    throw e.damaged("its colour table (" + std::to_string(entries) + " entries) runs past the pixels' offset (" +
                    std::to_string(l.pixels_at) + ")");
  std::vector<rgba> table(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* p = &bytes[l.table_at + i * l.entry_bytes];
    table[i] = {p[2], p[1], p[0], 255};
  }
  return table;
}

// Writes pixels of one stored row as the layout places it.
struct canvas {
  rgba_image& image;
  const bmp_layout& layout;
  const std::vector<rgba>& table;
  const std::string& name;

  // The output row of stored row `row` (0: the first stored).
  std::uint8_t* row_start(std::uint64_t row) const {
    const std::uint64_t y = layout.top_down ? row : layout.height - 1 - row;
    return &image.pixels[static_cast<std::size_t>(y * layout.width * 4)];
  }
  rgba indexed(unsigned index) const {
    if (index >= table.size())
      throw operation_error(name + ": a BMP colour index (" + std::to_string(index) +
                            ") outside its colour table (" + std::to_string(table.size()) + " entries)");
    return table[index];
  }
};

// A stored row's bytes: whole 4-byte words. width and height are within
// kMaxImagePixels: no product here overflows.
std::uint64_t row_bytes(const bmp_layout& l) { return (l.width * l.bits + 31) / 32 * 4; }

void decode_rows(std::span<const std::uint8_t> bytes, const canvas& c) {
  const bmp_layout& l = c.layout;
  const std::uint64_t stride = row_bytes(l);
  const unsigned bytes_each = l.bits / 8;
  for (std::uint64_t row = 0; row < l.height; ++row) {
    const std::uint8_t* in = &bytes[static_cast<std::size_t>(l.pixels_at + row * stride)];
    std::uint8_t* out = c.row_start(row);
    for (std::uint64_t x = 0; x < l.width; ++x, out += 4) {
      rgba colour;
      if (l.bits <= 8) {
        const unsigned per_byte = 8 / l.bits;
        const unsigned shift = 8 - l.bits * (1 + static_cast<unsigned>(x % per_byte));
        colour = c.indexed((in[x / per_byte] >> shift) & ((1u << l.bits) - 1));
      } else if (l.bits == 24) {
        const std::uint8_t* p = in + x * 3;
        colour = {p[2], p[1], p[0], 255};
      } else {
        const std::uint8_t* p = in + x * bytes_each;
        const std::uint32_t v = bytes_each == 2 ? u16({p, 2}, 0) : u32({p, 4}, 0);
        colour = {l.channels[0].of(v, 0), l.channels[1].of(v, 0), l.channels[2].of(v, 0), l.channels[3].of(v, 255)};
      }
      std::copy(colour.begin(), colour.end(), out);
    }
  }
}

// RLE8 and RLE4, two bytes a step: a run (count, index or two 4-bit
// indices), or 0 and an escape: 0 the line's end, 1 the image's end,
// 2 a delta (dx, dy), n >= 3 that many literal indices, padded to 2 bytes.
// Pixels never written stay transparent; a run past the row's end is cut
// there. Data that ends before the image's end mark is cut short, though
// every row be done (the mark may follow the last line end or stand for it).
void decode_run_lengths(std::span<const std::uint8_t> bytes, const canvas& c, const bmp_errors& e) {
  const bmp_layout& l = c.layout;
  const bool four = l.compression == kRle4;
  std::size_t at = l.pixels_at;
  std::uint64_t x = 0;
  std::uint64_t row = 0;  // stored rows: the bottom one first
  auto put = [&](unsigned index) {
    if (x < l.width) {
      const rgba colour = c.indexed(index);
      std::copy(colour.begin(), colour.end(), c.row_start(row) + x * 4);
    }
    ++x;
  };
  while (row < l.height) {
    if (bytes.size() - at < 2) throw e.truncated("pixels");
    const unsigned count = bytes[at];
    const unsigned value = bytes[at + 1];
    at += 2;
    if (count > 0) {
      for (unsigned k = 0; k < count && x < l.width; ++k) put(four ? (k % 2 ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      ++row;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (bytes.size() - at < 2) throw e.truncated("pixels");
      x += bytes[at];
      row += bytes[at + 1];
      at += 2;
      if (x > l.width || row > l.height) throw e.damaged("a run-length delta moves past the image's edge");
    } else {
      const std::size_t stored = four ? (value + 1) / 2 : value;
      const std::size_t padded = stored + stored % 2;
      if (bytes.size() - at < padded) throw e.truncated("pixels");
      for (unsigned k = 0; k < value && x < l.width; ++k) {
        const std::uint8_t b = bytes[at + (four ? k / 2 : k)];
        put(four ? (k % 2 ? b & 15 : b >> 4) : b);
      }
      at += padded;
    }
  }
  if (row >= l.height && bytes.size() - at < 2) throw e.truncated("pixels");
}

}  // namespace

rgba_image read_bmp(std::span<const std::uint8_t> bytes, const std::string& name) {
  const bmp_errors e{name};
  const bmp_layout layout = read_layout(bytes, e);
  const std::vector<rgba> table = layout.bits <= 8 ? read_colour_table(bytes, layout, e) : std::vector<rgba>{};
  if (layout.pixels_at < layout.table_at)
    throw e.damaged("the pixels' offset (" + std::to_string(layout.pixels_at) + ") is inside its headers");
  if (layout.pixels_at >= bytes.size()) throw e.truncated("pixels");

  const bool run_lengths = layout.compression == kRle8 || layout.compression == kRle4;
  // Rows of a known size: a file cut short is told before the image is made.
  if (!run_lengths && (bytes.size() - layout.pixels_at) / row_bytes(layout) < layout.height)
    throw e.truncated("pixels");

  rgba_image image;
  image.width = static_cast<int>(layout.width);
  image.height = static_cast<int>(layout.height);
  image.pixels.assign(static_cast<std::size_t>(layout.width * layout.height * 4), run_lengths ? 0 : 255);
  const canvas c{image, layout, table, name};
  if (run_lengths)
    decode_run_lengths(bytes, c, e);
  else
    decode_rows(bytes, c);
  return image;
}

}  // namespace qelto::pictures
