/*
 * Turns the first frame of an Aseprite file, held in memory, into one flat RGBA image with
 * non-premultiplied alpha. The entry point at the end checks the file header, then one pass over
 * the frame's chunks gathers layers, cels and palette into a frame_contents. A cel is resolved
 * against its layer as soon as it is read, so the layer must come first; palette indices are
 * looked up only while drawing, when the whole frame has been read. The cels are then sorted and
 * blended one by one onto a clear canvas. Damage, unsupported features and excessive size all end
 * in a thrown operation_error.
 */
#include "pictures/aseprite_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "common/counts.h"
#include "common/shell_word.h"
#include "pictures/image_reader.h"
#include "pictures/operation_error.h"

namespace qelto::pictures {
namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kFrameHeaderBytes = 16;
constexpr std::size_t kChunkHeaderBytes = 6;
constexpr std::size_t kCelHeaderBytes = 16;
constexpr std::size_t kLayerHeaderBytes = 16;  // before its name
constexpr unsigned kMagic = 0xA5E0;
constexpr unsigned kFrameMagic = 0xF1FA;
// Caps the size a palette chunk may declare before the palette vector is resized to it.
constexpr std::size_t kMaxPaletteEntries = 65536;

enum chunk_type : unsigned { kOldPalette = 0x0004, kOldPalette64 = 0x0011, kLayer = 0x2004, kCel = 0x2005, kPalette = 0x2019 };
enum header_flag : unsigned { kLayerOpacityValid = 1, kGroupOpacityValid = 2 };
enum layer_flag : unsigned { kVisible = 1, kBackground = 8, kReference = 64 };
enum layer_kind : unsigned { kNormalLayer = 0, kGroupLayer = 1, kTilemapLayer = 2 };
enum cel_kind : unsigned { kRawCel = 0, kLinkedCel = 1, kCompressedCel = 2, kTilemapCel = 3 };

// The position is the file's blend mode number, so the order must stay. Only entry 0 is ever
// drawn; the other names serve the refusal message, and the table's length decides which numbers
// count as damage.
constexpr const char* kBlendModes[] = {
    "normal", "multiply", "screen", "overlay", "darken", "lighten", "colour dodge", "colour burn", "hard light",
    "soft light", "difference", "exclusion", "hue", "saturation", "colour", "luminosity", "addition", "subtract",
    "divide"};

// Little-endian, with no bounds check: callers must have made sure that at + 1 lies inside the
// span (at + 3 for u32).
unsigned u16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | unsigned{b[at + 1]} << 8; }
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) { return u16(b, at) | std::uint32_t{u16(b, at + 2)} << 16; }
// The cast through int16_t restores the sign: bytes FF FF give -1, not 65,535.
int s16(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::int16_t>(u16(b, at)); }

// 255 acts as exactly one: times(255, b) is b. times(128, 128) is (16,384 + 127) / 255 = 64.
unsigned times(unsigned a, unsigned b) { return (a * b + 127) / 255; }  // a x b / 255, rounded; 0..255

using rgba = std::array<std::uint8_t, 4>;

// Builds the errors without throwing them; callers write the throw. It keeps only a reference to
// the name, so it must not outlive that string.
struct ase_errors {
  const std::string& name;

  operation_error damaged(const std::string& why) const {
    return operation_error(name + ": the Aseprite file is damaged: " + why);
  }
  operation_error truncated(const char* where) const {
    return operation_error(name + ": truncated (the Aseprite file ends inside its " + where + ")");
  }
  // For files that are well formed but need a feature the drawing code does not have, as opposed
  // to damaged().
  operation_error not_composited(const std::string& what) const {
    return operation_error(name + ": an Aseprite file with " + what + ", which movingdat does not composite; "
                           "export its first frame as a PNG first: `aseprite -b " + common::shell_word(name) +
                           " --frame-range 0,0 --save-as OUT.png`");
  }
};

struct layer {
  bool shown = false;       // it and every group above it visible, not a reference layer
  bool background = false;
  unsigned opacity = 255;   // 0..255
  unsigned kind = kNormalLayer;
  unsigned blend = 0;       // an index of kBlendModes
};

struct cel {
  std::size_t layer = 0;
  int x = 0;
  int y = 0;
  unsigned opacity = 255;  // the cel's times its layer's
  int z = 0;               // its z-index: it is drawn as if at layer + z
  unsigned kind = kRawCel;
  // A view into the caller's file bytes, not a copy. For the kinds that are drawn it starts with
  // u16 width and u16 height, then the pixel data.
  std::span<const std::uint8_t> body;  // after the cel's header
};

struct frame_contents {
  // One entry per layer chunk in file order, groups and hidden layers included, because cels name
  // their layer by this position.
  std::vector<layer> layers;
  std::vector<cel> cels;
  std::vector<rgba> palette;
  bool new_palette = false;  // a 0x2019 chunk was seen: the older ones are ignored
};

struct ase_header {
  unsigned width = 0, height = 0;  // 1..65535
  unsigned bits = 0;               // 8, 16, 32
  std::uint32_t flags = 0;
  unsigned transparent = 0;        // 0..255
};

// +0 u16 flags, +2 u16 kind, +4 u16 child level, +6 +8 default size, +10
// u16 blend mode, +12 u8 opacity, +13 3 reserved, +16 u16 name length, the
// name; a tilemap's tileset index and a UUID may follow, unread.
void read_layer(std::span<const std::uint8_t> d, const ase_header& h, std::vector<bool>& group_shown,
                frame_contents& f, const ase_errors& e) {
  // The first test must come first: it makes the name length at +16 readable and keeps the
  // subtraction from wrapping. A 5-byte name needs at least 16 + 2 + 5 = 23 bytes.
  if (d.size() < kLayerHeaderBytes + 2 || d.size() - kLayerHeaderBytes - 2 < u16(d, kLayerHeaderBytes))
    throw e.damaged("a layer chunk is shorter than its layer");
  const unsigned flags = u16(d, 0);
  const unsigned level = u16(d, 4);
  // Level 0 always passes; level n needs a group recorded at level n - 1, which also keeps the
  // lookup of group_shown[level - 1] in range.
  if (level > group_shown.size()) throw e.damaged("a layer's child level skips a group");
  layer l;
  l.kind = u16(d, 2);
  l.blend = u16(d, 10);
  if (l.kind > kTilemapLayer) throw e.damaged("a layer of kind " + std::to_string(l.kind));
  if (l.blend >= std::size(kBlendModes)) throw e.damaged("a layer of blend mode " + std::to_string(l.blend));
  // Looking at the direct parent is enough, since each group's entry already includes the
  // visibility of the groups above it.
  const bool parent_shown = level == 0 || group_shown[level - 1];
  l.shown = parent_shown && (flags & kVisible) && !(flags & kReference);
  l.background = (flags & kBackground) != 0;
  l.opacity = (h.flags & kLayerOpacityValid) ? d[12] : 255;
  if (l.kind == kGroupLayer) {
    // Only a shown group is refused: a hidden one adds nothing to the picture, whatever its
    // opacity or blend mode.
    if (l.shown && (h.flags & kGroupOpacityValid) && (d[12] != 255 || l.blend != 0))
      throw e.not_composited("a group of its own opacity or blend mode");
    // Forgets groups at this level and deeper, then records this one at index `level`. With groups
    // open at levels 0 and 1, a new group at level 0 leaves just itself, and its children at level
    // 1 find it at index 0.
    group_shown.resize(level);
    group_shown.push_back(l.shown);
  }
  f.layers.push_back(l);
}

// +0 u16 layer, +2 s16 x, +4 s16 y, +6 u8 opacity, +7 u16 kind, +9 s16
// z-index, +11 5 reserved, +16 the cel's body.
void read_cel(std::span<const std::uint8_t> d, frame_contents& f, const ase_errors& e) {
  if (d.size() < kCelHeaderBytes) throw e.damaged("a cel chunk is shorter than its cel");
  const std::size_t index = u16(d, 0);
  if (index >= f.layers.size()) throw e.damaged("a cel of layer " + std::to_string(index) + ", before that layer");
  const layer& l = f.layers[index];
  // The initialisers follow the struct's order, in which z comes before kind, while the file
  // stores kind (+7) before z (+9). The layer's opacity is folded in here, so drawing needs only
  // c.opacity: 128 in a layer of 128 becomes 64.
  cel c{index, s16(d, 2), s16(d, 4), times(d[6], l.opacity), s16(d, 9), u16(d, 7), d.subspan(kCelHeaderBytes)};
  if (c.kind > kTilemapCel) throw e.damaged("a cel of kind " + std::to_string(c.kind));
  // The first frame has no earlier frame whose cel it could share.
  if (c.kind == kLinkedCel) throw e.damaged("a cel of the first frame links to another frame");
  // Must stay ahead of the refusals below, so that an invisible tilemap or blended layer does not
  // stop a file that can otherwise be drawn. The damage checks above still apply to hidden cels.
  if (!l.shown || c.opacity == 0) return;
  if (l.kind == kTilemapLayer || c.kind == kTilemapCel) throw e.not_composited("a tilemap layer");
  if (l.blend != 0) throw e.not_composited(std::string("a layer blended by ") + kBlendModes[l.blend]);
  if (l.kind == kGroupLayer) throw e.damaged("a cel in a group layer");
  f.cels.push_back(c);
}

// 0x2019: +0 u32 size, +4 u32 first, +8 u32 last, +12 8 reserved, then
// each entry: u16 flags (1: a name follows), red, green, blue, alpha.
void read_palette(std::span<const std::uint8_t> d, frame_contents& f, const ase_errors& e) {
  if (d.size() < 20) throw e.damaged("a palette chunk is shorter than its header");
  const std::uint32_t size = u32(d, 0), first = u32(d, 4), last = u32(d, 8);
  // Together these give first <= last < size <= 65,536, so every index the loop writes is inside
  // the resized palette.
  if (size > kMaxPaletteEntries || first > last || last >= size)
    throw e.damaged("a palette of " + std::to_string(size) + " colours sets " + std::to_string(first) + " to " +
                    std::to_string(last));
  // Only the first chunk of this type discards colours from the older chunks; a later one keeps
  // the entries it does not set, as far as its size reaches.
  if (!f.new_palette) f.palette.clear();
  f.new_palette = true;
  f.palette.resize(size, rgba{0, 0, 0, 255});
  std::size_t at = 20;
  for (std::uint32_t i = first; i <= last; ++i) {
    // `at` never passes d.size(), so the subtraction cannot wrap; the name check below keeps that
    // true for the next entry.
    if (d.size() - at < 6) throw e.damaged("a palette chunk is shorter than its colours");
    const unsigned flags = u16(d, at);
    f.palette[i] = {d[at + 2], d[at + 3], d[at + 4], d[at + 5]};
    at += 6;
    if (flags & 1) {
      if (d.size() - at < 2 || d.size() - at - 2 < u16(d, at)) throw e.damaged("a palette colour's name runs past its chunk");
      at += 2 + u16(d, at);
    }
  }
}

// 0x0004 and 0x0011: u16 packets; each u8 entries to skip, u8 colours (0:
// 256), then red, green, blue (0..63 in 0x0011).
void read_old_palette(std::span<const std::uint8_t> d, bool six_bits, frame_contents& f, const ase_errors& e) {
  // Together with the clear in read_palette, this lets the newer chunk win whichever order they
  // come in.
  if (f.new_palette) return;
  if (d.size() < 2) throw e.damaged("a palette chunk is shorter than its header");
  const unsigned packets = u16(d, 0);
  std::size_t at = 2;
  std::size_t index = 0;
  for (unsigned p = 0; p < packets; ++p) {
    if (d.size() - at < 2) throw e.damaged("a palette chunk is shorter than its packets");
    // The skip counts from the end of the previous packet, not from 0: after a packet that set 0
    // to 15, a skip of 4 starts at 20. Skipped entries that did not exist yet become opaque black.
    index += d[at];
    const std::size_t count = d[at + 1] == 0 ? 256 : d[at + 1];
    at += 2;
    if ((d.size() - at) / 3 < count || index + count > 256) throw e.damaged("a palette packet runs past its chunk or 256 colours");
    if (f.palette.size() < index + count) f.palette.resize(index + count, rgba{0, 0, 0, 255});
    for (std::size_t k = 0; k < count; ++k, ++index, at += 3) {
      // Stretches 0..63 over 0..255: 63 gives 255 and 32 gives 129. The mask drops the two high
      // bits, so a stray value cannot exceed the range.
      auto wide = [&](std::uint8_t v) { return six_bits ? static_cast<std::uint8_t>((v & 63) * 255 / 63) : v; };
      f.palette[index] = {wide(d[at]), wide(d[at + 1]), wide(d[at + 2]), 255};
    }
  }
}

// The first frame's chunks: its layers, its cels and the palette.
frame_contents read_first_frame(std::span<const std::uint8_t> bytes, const ase_header& h, const ase_errors& e) {
  // The caller has already checked for kHeaderBytes, so the subtraction cannot wrap.
  if (bytes.size() - kHeaderBytes < kFrameHeaderBytes) throw e.truncated("first frame");
  const std::span<const std::uint8_t> head = bytes.subspan(kHeaderBytes, kFrameHeaderBytes);
  const std::uint32_t frame_bytes = u32(head, 0);
  if (u16(head, 4) != kFrameMagic) throw e.damaged("its first frame's magic number is not F1FA");
  if (frame_bytes < kFrameHeaderBytes) throw e.damaged("a frame of " + std::to_string(frame_bytes) + " bytes");
  if (bytes.size() - kHeaderBytes < frame_bytes) throw e.truncated("first frame");
  // The 32-bit count at +12 is used when it is nonzero or the 16-bit count at +6 is 0xFFFF. Counts
  // of 12 and 0 give 12; 0xFFFF and 70,000 give 70,000.
  const std::uint32_t chunks = u16(head, 6) == 0xFFFF || u32(head, 12) != 0 ? u32(head, 12) : u16(head, 6);
  const std::span<const std::uint8_t> frame = bytes.subspan(kHeaderBytes + kFrameHeaderBytes, frame_bytes - kFrameHeaderBytes);

  frame_contents f;
  std::vector<bool> group_shown;  // by child level: whether the group open at that level shows
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < chunks; ++i) {
    if (frame.size() - at < kChunkHeaderBytes) throw e.damaged("its first frame holds fewer chunks than it says");
    const std::uint32_t size = u32(frame, at);
    // A chunk's size includes its own 6-byte header. Requiring at least that much makes every step
    // move forward, so a huge chunk count runs out of frame bytes instead of looping on.
    if (size < kChunkHeaderBytes || frame.size() - at < size) throw e.damaged("a chunk runs past its frame");
    const std::span<const std::uint8_t> data = frame.subspan(at + kChunkHeaderBytes, size - kChunkHeaderBytes);
    switch (u16(frame, at + 4)) {
      case kLayer: read_layer(data, h, group_shown, f, e); break;
      case kCel: read_cel(data, f, e); break;
      case kPalette: read_palette(data, f, e); break;
      case kOldPalette: read_old_palette(data, false, f, e); break;
      case kOldPalette64: read_old_palette(data, true, f, e); break;
      default: break;  // tags, slices, user data, profiles, tilesets: nothing that shows
    }
    at += size;
  }
  return f;
}

// A cel's pixels, raw or inflated to exactly width x height x its depth.
std::vector<std::uint8_t> cel_pixels(const cel& c, std::size_t width, std::size_t height, std::size_t depth,
                                     const ase_errors& e) {
  const std::size_t need = width * height * depth;
  // Skips the width and height; draw_cel has checked that these 4 bytes exist and that the area is
  // within the budget.
  const std::span<const std::uint8_t> data = c.body.subspan(4);
  if (c.kind == kRawCel) {
    if (data.size() < need) throw e.damaged("a raw cel holds fewer bytes than its " + std::to_string(width) + " x " + std::to_string(height));
    return {data.begin(), data.begin() + long(need)};
  }
  std::vector<std::uint8_t> out(need);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw operation_error(e.name + ": cannot start zlib");
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(need);
  // Inflated into the cel's own size and no further: what would follow is not made.
  const int status = inflate(&z, Z_FINISH);
  // The message is copied and the fill state noted before inflateEnd, which in turn runs before
  // the checks that throw, so those errors do not leak the stream.
  const std::string reason = z.msg != nullptr ? z.msg : "";
  const bool full = z.avail_out == 0;
  inflateEnd(&z);
  if (status == Z_DATA_ERROR || status == Z_NEED_DICT)
    throw e.damaged("a cel's compressed data is damaged (" + (reason.empty() ? std::string("zlib") : reason) + ")");
  if (status == Z_MEM_ERROR) throw operation_error(e.name + ": out of memory inflating a cel");
  // A full buffer is what counts, not Z_STREAM_END: a stream with more output than the cel needs
  // stops early with another status and is still accepted.
  if (!full)
    throw e.damaged("a cel's compressed data makes fewer bytes than its " + std::to_string(width) + " x " +
                    std::to_string(height));
  return out;
}

// Normal blending of a non-premultiplied colour at `opacity` over `dst`.
void blend_over(std::uint8_t* dst, const rgba& src, unsigned opacity) {
  const unsigned sa = times(src[3], opacity);
  // Leaves dst untouched, and also keeps the divisor below from being zero when dst is fully
  // transparent too.
  if (sa == 0) return;
  const unsigned da = dst[3];
  const unsigned ra = sa + da - times(sa, da);
  const std::uint32_t den = ra * 255;
  for (int k = 0; k < 3; ++k) {
    const std::uint32_t num = std::uint32_t{src[k]} * sa * 255 + std::uint32_t{dst[k]} * da * (255 - sa);
    dst[k] = static_cast<std::uint8_t>((num + den / 2) / den);
  }
  dst[3] = static_cast<std::uint8_t>(ra);
}

void draw_cel(const cel& c, const frame_contents& f, const ase_header& h, rgba_image& image, const ase_errors& e,
              std::uint64_t& cel_pixel_budget) {
  if (c.body.size() < 4) throw e.damaged("a cel chunk is shorter than its size");
  const std::size_t width = u16(c.body, 0), height = u16(c.body, 2);
  const std::uint64_t area = std::uint64_t{width} * height;
  // The budget is shared by all drawn cels and tested before any pixel buffer is allocated. A
  // cel's whole area counts, even the parts outside the canvas.
  if (area > cel_pixel_budget)
    throw operation_error(e.name + ": too large to decode: the first frame's cels hold more than " +
                          common::with_thousands(kMaxAsepriteCelPixels) + " pixels");
  cel_pixel_budget -= area;
  const std::size_t depth = h.bits / 8;
  const std::vector<std::uint8_t> pixels = cel_pixels(c, width, height, depth, e);
  // The transparent index is see-through only on ordinary layers; on a background layer it is
  // drawn as its palette colour.
  const bool clear_index = !f.layers[c.layer].background;
  for (std::size_t y = 0; y < height; ++y) {
    // Cels may hang over any edge, so positions are signed and clipped per row and per pixel. With
    // c.y = -3, rows 0 to 2 are skipped and row 3 lands on canvas row 0.
    const long cy = c.y + long(y);
    if (cy < 0 || cy >= long(h.height)) continue;
    for (std::size_t x = 0; x < width; ++x) {
      const long cx = c.x + long(x);
      if (cx < 0 || cx >= long(h.width)) continue;
      const std::uint8_t* p = &pixels[(y * width + x) * depth];
      rgba colour;
      // 4 bytes are red, green, blue, alpha; 2 are grey and alpha; 1 is a palette index.
      if (depth == 4) {
        colour = {p[0], p[1], p[2], p[3]};
      } else if (depth == 2) {
        colour = {p[0], p[0], p[0], p[1]};
      } else {
        // Tested before the palette range, so a transparent index beyond the palette's end is not
        // an error here.
        if (clear_index && p[0] == h.transparent) continue;
        if (p[0] >= f.palette.size())
          throw operation_error(e.name + ": an Aseprite colour index (" + std::to_string(p[0]) + ") outside its palette (" +
                                std::to_string(f.palette.size()) + " colours)");
        colour = f.palette[p[0]];
      }
      blend_over(&image.pixels[(std::size_t(cy) * h.width + std::size_t(cx)) * 4], colour, c.opacity);
    }
  }
}

}  // namespace

rgba_image read_aseprite(std::span<const std::uint8_t> bytes, const std::string& name) {
  const ase_errors e{name};
  // Makes all the fixed header reads below valid, up to the transparent index at byte 28.
  if (bytes.size() < kHeaderBytes) throw e.truncated("header");
  if (u16(bytes, 4) != kMagic) throw e.damaged("its magic number is not A5E0");
  ase_header h;
  h.width = u16(bytes, 8);
  h.height = u16(bytes, 10);
  h.bits = u16(bytes, 12);
  h.flags = u32(bytes, 14);
  h.transparent = bytes[28];
  if (h.bits != 8 && h.bits != 16 && h.bits != 32) throw e.damaged(std::to_string(h.bits) + " bits a pixel, want 8, 16 or 32");
  if (u16(bytes, 6) == 0) throw e.damaged("it has no frames");
  check_pixel_limit(h.width, h.height, name);

  frame_contents f = read_first_frame(bytes, h, e);
  // Drawn by layer, a cel's z-index moving it among the layers (ties: the lower z first).
  std::stable_sort(f.cels.begin(), f.cels.end(), [](const cel& a, const cel& b) {
    // A cel on layer 1 with z = 1 has key 2, the same as a cel on layer 2 with z = 0; the latter
    // is drawn first, so the raised cel ends up on top.
    const long ka = long(a.layer) + a.z, kb = long(b.layer) + b.z;
    return ka != kb ? ka < kb : a.z < b.z;
  });
  rgba_image image;
  image.width = static_cast<int>(h.width);
  image.height = static_cast<int>(h.height);
  // All zero means alpha 0: pixels no cel covers stay fully transparent.
  image.pixels.assign(std::size_t{h.width} * h.height * 4, 0);
  std::uint64_t budget = kMaxAsepriteCelPixels;
  for (const cel& c : f.cels) draw_cel(c, f, h, image, e, budget);
  return image;
}

}  // namespace qelto::pictures
