#include "pictures/psd_reader.h"

#include <algorithm>
#include <vector>

#include "common/shell_word.h"
#include "pictures/image_reader.h"
#include "pictures/operation_error.h"

namespace qelto::pictures {
namespace {

constexpr std::size_t kHeaderBytes = 26;
constexpr unsigned kMaxChannels = 56;
constexpr std::uint64_t kMaxSide = 30'000;        // PSD
constexpr std::uint64_t kMaxLargeSide = 300'000;  // PSB
constexpr unsigned kVersionInfo = 1057;           // the resource that says whether the flattened image is real
constexpr unsigned kTransparentIndex = 1047;      // an indexed image's transparent entry
constexpr std::size_t kColourTableBytes = 768;    // an indexed image's: 256 reds, 256 greens, 256 blues

enum colour_mode : unsigned { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kMultichannel = 7, kDuotone = 8, kLab = 9 };

std::uint64_t be(std::span<const std::uint8_t> b, std::size_t at, unsigned n) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

const char* mode_name(unsigned mode) {
  switch (mode) {
    case kBitmap: return "bitmap";
    case kMultichannel: return "multichannel";
    case kDuotone: return "duotone";
    case kLab: return "Lab";
    default: return nullptr;
  }
}

// A cursor over the file that only moves forward, every read bounds-checked.
struct psd_cursor {
  std::span<const std::uint8_t> bytes;
  const std::string& name;
  bool large = false;  // PSB: wider lengths
  std::size_t at = 0;

  std::size_t left() const { return bytes.size() - at; }
  operation_error truncated(const char* where) const {
    return operation_error(name + ": truncated (the PSD ends inside its " + where + ")");
  }
  operation_error damaged(const std::string& why) const {
    return operation_error(name + ": the PSD header is damaged: " + why);
  }
  std::uint64_t number(unsigned n, const char* where) {
    if (left() < n) throw truncated(where);
    const std::uint64_t v = be(bytes, at, n);
    at += n;
    return v;
  }
  // A section's length and the section itself: [start, start + length).
  std::span<const std::uint8_t> section(unsigned length_bytes, const char* where) {
    const std::uint64_t length = number(length_bytes, where);
    if (left() < length) throw truncated(where);
    const auto s = bytes.subspan(at, static_cast<std::size_t>(length));
    at += static_cast<std::size_t>(length);
    return s;
  }
};

std::string convert_hint(const std::string& name) {
  return "convert it first: `convert " + common::shell_word(name + "[0]") +
         " OUT.png` writes its flattened image";
}

struct resource_facts {
  bool real_flattened_image = true;  // false where the version info says so
  int transparent_index = -1;        // 0..255, -1: none
};

// Image resources: "8BIM", u16 id, a Pascal name padded to an even length,
// u32 size, the data padded to an even length.
resource_facts read_resources(std::span<const std::uint8_t> r, const psd_cursor& c) {
  resource_facts facts;
  std::size_t at = 0;
  while (r.size() - at >= 4 + 2 + 2 + 4) {
    const unsigned id = static_cast<unsigned>(be(r, at + 4, 2));
    const std::size_t name_bytes = (std::size_t{r[at + 6]} + 2) / 2 * 2;  // its length byte and padding too
    if (r.size() - at - 6 < name_bytes + 4) throw c.damaged("an image resource runs past its section");
    at += 6 + name_bytes;
    const std::uint64_t size = be(r, at, 4);
    at += 4;
    if (r.size() - at < size) throw c.damaged("an image resource runs past its section");
    // version info: +0 u32 version, +4 u8 has real merged data
    if (id == kVersionInfo && size >= 5 && r[at + 4] == 0) facts.real_flattened_image = false;
    // transparency index: +0 u16
    if (id == kTransparentIndex && size >= 2 && be(r, at, 2) < 256) facts.transparent_index = int(be(r, at, 2));
    at += static_cast<std::size_t>(size + size % 2);
    if (at > r.size()) break;  // the last one's padding may be missing
  }
  return facts;
}

// Whether the layer section says the flattened image has a transparency:
//   +0 u32 (PSB u64) layer info length, +4 i16 layer count, negative when so.
bool flattened_has_alpha(std::span<const std::uint8_t> layers, bool large) {
  const unsigned n = large ? 8 : 4;
  if (layers.size() < n + 2 || be(layers, 0, n) < 2) return false;
  return static_cast<std::int16_t>(be(layers, n, 2)) < 0;
}

// One PackBits row into `out`: a signed byte n, then n + 1 literal bytes
// (n >= 0) or one byte 1 - n times (n < 0; -128 is nothing).
void unpack_row(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, const psd_cursor& c) {
  std::size_t from = 0;
  std::size_t to = 0;
  while (to < out.size()) {
    if (from >= in.size()) throw c.damaged("a PackBits row ends before its row is made");
    const auto n = static_cast<std::int8_t>(in[from++]);
    if (n == -128) continue;
    const std::size_t count = n >= 0 ? std::size_t(n) + 1 : std::size_t(1 - n);
    if (out.size() - to < count) throw c.damaged("a PackBits row makes more than its row");
    if (n >= 0) {
      if (in.size() - from < count) throw c.damaged("a PackBits row ends inside a literal run");
      std::copy_n(in.begin() + long(from), count, out.begin() + long(to));
      from += count;
    } else {
      if (from >= in.size()) throw c.damaged("a PackBits row ends inside a repeat");
      std::fill_n(out.begin() + long(to), count, in[from++]);
    }
    to += count;
  }
}

struct psd_header {
  unsigned channels = 0;  // 1..56
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  unsigned bits = 0;      // 8 or 16
  unsigned mode = 0;      // kGrey, kRgb, kCmyk
};

psd_header read_header(psd_cursor& c) {
  if (c.left() < kHeaderBytes) throw c.truncated("header");
  const unsigned version = static_cast<unsigned>(be(c.bytes, 4, 2));
  if (version != 1 && version != 2) throw c.damaged("version " + std::to_string(version) + ", want 1 or 2");
  c.large = version == 2;
  psd_header h;
  h.channels = static_cast<unsigned>(be(c.bytes, 12, 2));
  h.height = be(c.bytes, 14, 4);
  h.width = be(c.bytes, 18, 4);
  h.bits = static_cast<unsigned>(be(c.bytes, 22, 2));
  h.mode = static_cast<unsigned>(be(c.bytes, 24, 2));
  c.at = kHeaderBytes;
  if (h.channels < 1 || h.channels > kMaxChannels)
    throw c.damaged(std::to_string(h.channels) + " channels, want 1 to " + std::to_string(kMaxChannels));
  const std::uint64_t side = c.large ? kMaxLargeSide : kMaxSide;
  if (h.width > side || h.height > side)
    throw c.damaged(std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels, above " +
                    std::to_string(side) + " a side");
  if (const char* mode = mode_name(h.mode))
    throw operation_error(c.name + ": a PSD in " + mode + " mode, which movingdat does not read (it reads "
                          "grey, indexed colour, RGB and CMYK); " + convert_hint(c.name));
  if (h.mode != kGrey && h.mode != kIndexed && h.mode != kRgb && h.mode != kCmyk)
    throw c.damaged("colour mode " + std::to_string(h.mode));
  if (h.mode == kIndexed && h.bits != 8) throw c.damaged("an indexed image of " + std::to_string(h.bits) + " bits a channel");
  if (h.bits != 8 && h.bits != 16)
    throw operation_error(c.name + ": a PSD of " + std::to_string(h.bits) + " bits a channel, which movingdat "
                          "does not read (it reads 8 and 16); " + convert_hint(c.name));
  const unsigned colours = h.mode == kRgb ? 3 : h.mode == kCmyk ? 4 : 1;
  if (h.channels < colours)
    throw c.damaged(std::to_string(h.channels) + " channels for " + std::to_string(colours) + " colours");
  check_pixel_limit(h.width, h.height, c.name);
  return h;
}

// The colour channels as 8-bit samples, then the colours made of them.
struct planes_out {
  rgba_image& image;
  const psd_header& h;
  std::span<const std::uint8_t> table;  // indexed: kColourTableBytes
  int transparent_index;                // indexed: -1 or the entry shown clear

  // Where plane p's samples go: its slot in each pixel (CMYK's black in the
  // fourth until the colours are made).
  void put_row(unsigned plane, std::uint64_t y, std::span<const std::uint8_t> row) const {
    const unsigned slot = plane;  // grey 0, RGB 0..2, CMYK 0..3, the transparency 3 (after finish)
    std::uint8_t* out = &image.pixels[static_cast<std::size_t>(y * h.width * 4) + slot];
    if (h.bits == 8) {
      for (std::uint64_t x = 0; x < h.width; ++x) out[x * 4] = row[x];
    } else {
      for (std::uint64_t x = 0; x < h.width; ++x) {
        const std::uint32_t v = std::uint32_t(row[x * 2]) << 8 | row[x * 2 + 1];
        out[x * 4] = static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
      }
    }
  }
  // Grey spread to three, an index looked up, CMYK (stored inverted: 255
  // no ink) to RGB; opaque, but an indexed image's transparent entry.
  void finish_colours() const {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
      std::uint8_t* p = &image.pixels[i];
      if (h.mode == kGrey) {
        p[1] = p[2] = p[0];
      } else if (h.mode == kIndexed) {
        const unsigned index = p[0];
        p[0] = table[index], p[1] = table[256 + index], p[2] = table[512 + index];
        p[3] = int(index) == transparent_index ? 0 : 255;
        continue;
      } else if (h.mode == kCmyk) {
        for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>((p[k] * p[3] + 127) / 255);
      }
      p[3] = 255;
    }
  }
};

}  // namespace

rgba_image read_psd(std::span<const std::uint8_t> bytes, const std::string& name) {
  psd_cursor c{bytes, name};
  const psd_header h = read_header(c);
  const auto table = c.section(4, "colour mode data");
  if (h.mode == kIndexed && table.size() != kColourTableBytes)
    throw c.damaged("an indexed image's colour table of " + std::to_string(table.size()) + " bytes, want 768");
  const auto resources = c.section(4, "image resources");
  const auto layers = c.section(c.large ? 8 : 4, "layer and mask information");
  const resource_facts facts = read_resources(resources, c);
  if (!facts.real_flattened_image)
    throw operation_error(name + ": the PSD holds no flattened image (it was saved without \"maximize "
                          "compatibility\"); save it again with that on, or flatten its layers: `convert " +
                          common::shell_word(name) + " -delete 0 -background none -flatten OUT.png`");
  const unsigned compression = static_cast<unsigned>(c.number(2, "image data"));
  if (compression > 1)
    throw operation_error(name + ": a PSD whose flattened image is " +
                          (compression <= 3 ? "ZIP-compressed" : "of compression " + std::to_string(compression)) +
                          ", which movingdat does not read (it reads raw and PackBits); " + convert_hint(name));

  const unsigned colours = h.mode == kRgb ? 3 : h.mode == kCmyk ? 4 : 1;
  const bool alpha = h.channels > colours && flattened_has_alpha(layers, c.large);
  const unsigned used = colours + (alpha ? 1 : 0);
  const std::size_t row_bytes = static_cast<std::size_t>(h.width * (h.bits / 8));
  const std::size_t rows = static_cast<std::size_t>(h.height) * h.channels;  // of every channel

  // Where each used channel's rows start; PackBits rows' lengths come first,
  // for every channel, and are all checked against the file before anything
  // is decoded.
  const unsigned count_bytes = c.large ? 4 : 2;
  std::vector<std::size_t> plane_at(used);
  if (compression == 0) {
    if (c.left() / row_bytes < rows) throw c.truncated("image data");
    for (unsigned p = 0; p < used; ++p) plane_at[p] = c.at + p * static_cast<std::size_t>(h.height) * row_bytes;
  } else {
    if (c.left() / count_bytes < rows) throw c.truncated("row lengths");
    const std::size_t data_at = c.at + rows * count_bytes;
    std::size_t total = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      if (r % h.height == 0 && r / h.height < used) plane_at[r / h.height] = data_at + total;
      total += static_cast<std::size_t>(be(bytes, c.at + r * count_bytes, count_bytes));
      if (bytes.size() - data_at < total) throw c.truncated("image data");
    }
  }
  auto row_length = [&](std::size_t r) {
    return compression == 0 ? row_bytes : static_cast<std::size_t>(be(bytes, c.at + r * count_bytes, count_bytes));
  };

  rgba_image image;
  image.width = static_cast<int>(h.width);
  image.height = static_cast<int>(h.height);
  image.pixels.assign(static_cast<std::size_t>(h.width * h.height * 4), 0);
  const planes_out out{image, h, table, facts.transparent_index};
  std::vector<std::uint8_t> unpacked(row_bytes);
  for (unsigned plane = 0; plane < used; ++plane) {
    if (plane == colours) out.finish_colours();
    std::size_t at = plane_at[plane];
    for (std::uint64_t y = 0; y < h.height; ++y) {
      const std::size_t length = row_length(plane * static_cast<std::size_t>(h.height) + static_cast<std::size_t>(y));
      std::span<const std::uint8_t> row = bytes.subspan(at, length);
      at += length;
      if (compression == 1) {
        unpack_row(row, unpacked, c);
        row = unpacked;
      }
      out.put_row(plane == colours ? 3 : plane, y, row);
    }
  }
  if (!alpha) out.finish_colours();
  return image;
}

}  // namespace qelto::pictures
