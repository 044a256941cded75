#include "pictures/container_checks.h"

#include <algorithm>
#include <iterator>

#include "common/counts.h"
#include "pictures/picture.h"

namespace qelto::pictures {
namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

bool stands_alone(std::uint8_t marker) {
  // SOI, EOI, RST0..RST7 and TEM carry no length.
  return marker == 0xD8 || marker == kEndOfImage || (marker >= 0xD0 && marker <= 0xD7) ||
         marker == 0x01;
}

std::uint64_t u32_be(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint64_t{b[at]} << 24 | std::uint64_t{b[at + 1]} << 16 | std::uint64_t{b[at + 2]} << 8 | b[at + 3];
}

// SOF0..SOF15 but for DHT (C4), JPG (C8) and DAC (CC).
bool is_frame_header(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::string thousands(std::uint64_t n) { return common::with_thousands(n); }


// A byte_reader read a window at a time, for walks of many small steps.
class window_reader {
 public:
  window_reader(const byte_reader& read, std::uint64_t size) : read_(read), size_(size) {}

  // Up to n bytes (n <= kWindow) at offset; fewer only at the end of the file.
  std::span<const std::uint8_t> at(std::uint64_t offset, std::size_t n) {
    const bool inside = offset >= start_ && offset - start_ + n <= window_.size();
    const bool window_at_end = start_ + window_.size() >= size_;
    if (!inside && !(window_at_end && offset >= start_ && offset <= start_ + window_.size())) {
      window_ = read_(offset, kWindow);
      start_ = offset;
    }
    const std::size_t from = std::size_t(offset - start_);
    return std::span<const std::uint8_t>(window_).subspan(from, std::min(n, window_.size() - from));
  }

 private:
  static constexpr std::size_t kWindow = 64 << 10;
  const byte_reader& read_;
  std::uint64_t size_;
  std::vector<std::uint8_t> window_;
  std::uint64_t start_ = 0;
};

// The PNG's image data as the rows need it: each row a filter byte and its
// samples (the seven passes' rows of an interlaced image), and at most what
// deflate makes of it: stored or fixed-Huffman blocks (9 bits a byte at
// worst), a flush on every row, the zlib header and check.
struct png_rows {
  std::uint64_t bytes = 0;
  std::uint64_t rows = 0;
  std::uint64_t most_compressed() const { return bytes + bytes / 8 + 8 * rows + 1024; }
};

png_rows rows_of(std::uint64_t width, std::uint64_t height, unsigned bits_per_pixel, bool interlaced) {
  png_rows r;
  auto add = [&](std::uint64_t w, std::uint64_t h) {
    if (w == 0 || h == 0) return;
    r.bytes += h * (1 + (w * bits_per_pixel + 7) / 8);
    r.rows += h;
  };
  if (!interlaced) {
    add(width, height);
    return r;
  }
  // Adam7: each pass's first column and row, and its steps.
  constexpr unsigned kX0[] = {0, 4, 0, 2, 0, 1, 0}, kY0[] = {0, 0, 4, 0, 2, 0, 1};
  constexpr unsigned kDx[] = {8, 8, 4, 4, 2, 2, 1}, kDy[] = {8, 8, 8, 4, 4, 2, 2};
  for (int p = 0; p < 7; ++p)
    add(width > kX0[p] ? (width - kX0[p] + kDx[p] - 1) / kDx[p] : 0,
        height > kY0[p] ? (height - kY0[p] + kDy[p] - 1) / kDy[p] : 0);
  return r;
}

// Bits a pixel for a colour type and bit depth, or 0 for a pair the PNG
// standard does not allow.
unsigned png_pixel_bits(unsigned colour_type, unsigned depth) {
  const bool low = depth == 1 || depth == 2 || depth == 4;
  const bool high = depth == 8 || depth == 16;
  switch (colour_type) {
    case 0: return low || high ? depth : 0;      // grey
    case 2: return high ? 3 * depth : 0;         // RGB
    case 3: return low || depth == 8 ? depth : 0;  // palette
    case 4: return high ? 2 * depth : 0;         // grey and alpha
    case 6: return high ? 4 * depth : 0;         // RGBA
    default: return 0;
  }
}

// Ancillary chunks the decoders use (colour, transparency, orientation);
// every other ancillary chunk is only metadata to movingdat.
bool png_chunk_used(std::string_view type) {
  constexpr std::string_view kUsed[] = {"tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT", "bKGD",
                                        "pHYs", "eXIf", "cICP", "mDCV", "cLLI", "hIST"};
  return std::find(std::begin(kUsed), std::end(kUsed), type) != std::end(kUsed);
}

// ISO media boxes inside a block held in memory: +0 u32 BE size (counting
// the header; 1: a u64 follows; 0: to the end of the block), +4 type.
struct iso_box {
  std::string type;
  std::span<const std::uint8_t> body;  // after the header
};

std::vector<iso_box> boxes_in(std::span<const std::uint8_t> b) {
  std::vector<iso_box> out;
  for (std::size_t at = 0; b.size() - at >= 8;) {
    std::uint64_t length = u32_be(b, at);
    std::size_t header = 8;
    if (length == 1) {
      if (b.size() - at < 16) break;
      length = u32_be(b, at + 8) << 32 | u32_be(b, at + 12);
      header = 16;
    } else if (length == 0) {
      length = b.size() - at;
    }
    if (length < header || length > b.size() - at) break;
    out.push_back({std::string(b.begin() + long(at) + 4, b.begin() + long(at) + 8),
                   b.subspan(at + header, std::size_t(length) - header)});
    at += std::size_t(length);
  }
  return out;
}

// A big-endian unsigned of n bytes at `at`, or 0 past the end.
std::uint64_t be(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
  if (at > b.size() || b.size() - at < n) return 0;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

}  // namespace

heif_structure walk_heif_meta(const byte_reader& read, std::uint64_t size, std::string_view name) {
  heif_structure h;
  const std::string the = "the " + std::string(name);
  // The top-level meta box, found by the top-level box sizes.
  std::uint64_t meta_at = 0, meta_length = 0, header = 8;
  for (std::uint64_t at = 0; at < size && meta_length == 0;) {
    const std::vector<std::uint8_t> box = read(at, 16);
    if (box.size() < 8) return h;
    std::uint64_t length = u32_be(box, 0);
    header = 8;
    if (length == 1 && box.size() == 16) length = u32_be(box, 8) << 32 | u32_be(box, 12), header = 16;
    if (length == 0) length = size - at;
    if (length < header || length > size - at) return h;  // cut short or damaged: told elsewhere
    if (std::string(box.begin() + 4, box.begin() + 8) == "meta") meta_at = at, meta_length = length;
    at += length;
  }
  if (meta_length == 0) return h;
  if (meta_length > kMaxHeifMetaBytes)
    return h.refusal = "refused: " + the + "'s meta box holds " + thousands(meta_length) +
                       " bytes, above the limit of " + std::to_string(kMaxHeifMetaBytes >> 20) + " MiB", h;
  const std::vector<std::uint8_t> meta = read(meta_at + header, std::size_t(meta_length - header));
  if (meta.size() < 4) return h;
  // meta is a full box: +0 u8 version, +1 u24 flags, then its boxes.
  std::uint64_t items = 0, references = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes;  // the ispe properties, by their place in ipco
  std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> grids;  // item, its tiles
  std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> properties;  // item, its property places (1..)
  for (const iso_box& box : boxes_in(std::span(meta).subspan(4))) {
    const auto b = box.body;
    const unsigned version = b.empty() ? 0 : b[0];
    if (box.type == "iinf") {
      items = version == 0 ? be(b, 4, 2) : be(b, 4, 4);
    } else if (box.type == "iref") {
      // +4 references: each a box, its type the kind: +0 from item, +n u16
      // count, then the items (u16 each, u32 from version 1).
      const std::size_t id = version == 0 ? 2 : 4;
      for (const iso_box& ref : boxes_in(b.subspan(std::min<std::size_t>(4, b.size())))) {
        const std::uint64_t from = be(ref.body, 0, id), count = be(ref.body, id, 2);
        references += count;
        if (ref.type != "dimg") continue;
        std::vector<std::uint64_t> tiles;
        for (std::uint64_t t = 0; t < count && t < kMaxHeifReferences; ++t)
          tiles.push_back(be(ref.body, id + 2 + std::size_t(t) * id, id));
        grids.push_back({from, std::move(tiles)});
      }
    } else if (box.type == "iprp") {
      for (const iso_box& part : boxes_in(b)) {
        if (part.type == "ipco") {
          for (const iso_box& property : boxes_in(part.body))
            // ispe: +0 version and flags, +4 u32 width, +8 u32 height
            sizes.push_back(property.type == "ispe" ? std::pair{be(property.body, 4, 4), be(property.body, 8, 4)}
                                                    : std::pair<std::uint64_t, std::uint64_t>{0, 0});
        } else if (part.type == "ipma") {
          // +4 u32 entries: item (u16, u32 from version 1), u8 count, then
          // each a place (7 bits, 15 with flag 1) under an essential bit.
          const auto p = part.body;
          const unsigned v = p.empty() ? 0 : p[0];
          const bool wide = !p.empty() && p.size() >= 4 && (p[3] & 1) != 0;
          std::size_t at = 8;
          for (std::uint64_t e = 0, entries = be(p, 4, 4); e < entries && e < kMaxHeifItems && at < p.size(); ++e) {
            const std::size_t id = v < 1 ? 2 : 4;
            const std::uint64_t item = be(p, at, id);
            const std::uint64_t count = be(p, at + id, 1);
            at += id + 1;
            std::vector<std::uint64_t> places;
            for (std::uint64_t a = 0; a < count; ++a, at += wide ? 2 : 1)
              places.push_back(be(p, at, wide ? 2 : 1) & (wide ? 0x7FFF : 0x7F));
            properties.push_back({item, std::move(places)});
          }
        }
      }
    }
  }
  if (items > kMaxHeifItems)
    return h.refusal = "refused: " + the + " has " + thousands(items) + " items, above the limit of " +
                       thousands(kMaxHeifItems), h;
  if (references > kMaxHeifReferences)
    return h.refusal = "refused: " + the + "'s items refer to " + thousands(references) +
                       " others, above the limit of " + thousands(kMaxHeifReferences), h;
  for (const auto& [w, hgt] : sizes)
    if (w * hgt > h.widest * h.tallest) h.widest = w, h.tallest = hgt;
  // The size an item's ispe gives it, or 0 x 0.
  auto size_of = [&](std::uint64_t item) {
    for (const auto& [id, places] : properties)
      if (id == item)
        for (const std::uint64_t place : places)
          if (place >= 1 && place <= sizes.size() && sizes[place - 1].first != 0) return sizes[place - 1];
    return std::pair<std::uint64_t, std::uint64_t>{0, 0};
  };
  for (const auto& [grid, tiles] : grids) {
    const auto [gw, gh] = size_of(grid);
    if (tiles.empty() || gw == 0) continue;
    const auto [tw, th] = size_of(tiles.front());
    if (tw == 0) continue;
    if (std::uint64_t(tiles.size()) * tw * th < gw * gh)
      return h.refusal = the + " is damaged: its grid of " + std::to_string(gw) + " x " + std::to_string(gh) +
                         " is larger than its tiles cover (" + common::counted(tiles.size(), "tile") + " of " +
                         std::to_string(tw) + " x " + std::to_string(th) + ")", h;
  }
  return h;
}

std::string jpeg_cost_refusal(const jpeg_structure& s) {
  if (s.app_segments > kMaxJpegAppSegments)
    return "refused: the JPEG has " + thousands(std::uint64_t(s.app_segments)) + " APP segments, above the limit of " +
           std::to_string(kMaxJpegAppSegments) + " (a photo's EXIF, XMP and colour profile take at most about 260)";
  if (s.app_bytes > kMaxJpegAppBytes)
    return "refused: the JPEG's APP segments hold " + thousands(s.app_bytes) + " bytes, above the limit of " +
           std::to_string(kMaxJpegAppBytes >> 20) + " MiB (a photo's EXIF, XMP and colour profile take less)";
  // Huffman coding spends at least one bit on every 8 x 8 block of the
  // component sampled widest, which has at least a quarter of the blocks
  // the frame's size makes: 2,048 pixels a byte. (Arithmetic coding can
  // spend less.)
  const std::uint64_t pixels = std::uint64_t{s.width} * s.height;
  if (!s.arithmetic && pixels != 0 && s.scans > 0 && s.scan_bytes * 2048 < pixels)
    return "the JPEG is damaged: its " + common::counted(s.scan_bytes, "byte") + " of image data cannot hold its " +
           std::to_string(s.width) + " x " + std::to_string(s.height) + " pixels";
  return "";
}

png_structure walk_png(const byte_reader& read, std::uint64_t size) {
  png_structure p;
  window_reader in(read, size);
  // The signature (8 bytes), then chunks: +0 u32 BE data length, +4 type,
  // +8 data, then u32 CRC; IEND ends the PNG (bytes after it are allowed).
  // The IHDR first: +8 u32 width, +12 u32 height, +16 bit depth, +17 colour
  // type, +18 compression, +19 filter, +20 interlace.
  std::uint64_t chunks = 0, image_data = 0, skippable = 0;
  png_rows rows;
  for (std::uint64_t at = 8;; ++chunks) {
    const auto chunk = in.at(at, 21);
    if (chunk.size() < 8) {
      p.cut = "the PNG ends before its IEND chunk";
      return p;
    }
    const std::string type(chunk.begin() + 4, chunk.begin() + 8);
    const std::uint64_t length = u32_be(chunk, 0);
    if (chunks == 0) {
      if (type != "IHDR" || length != 13)
        return p.refusal = "the PNG is damaged: it begins with " + type + " of " + thousands(length) +
                           " bytes, want its 13-byte IHDR", p;
      if (chunk.size() < 21) return p.cut = "the PNG ends inside its IHDR chunk", p;
      const std::uint64_t width = u32_be(chunk, 8), height = u32_be(chunk, 12);
      const unsigned bits = png_pixel_bits(chunk[17], chunk[16]);
      if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || bits == 0 || chunk[18] != 0 ||
          chunk[19] != 0 || chunk[20] > 1)
        return p.refusal = "the PNG's header is damaged (" + std::to_string(width) + " x " + std::to_string(height) +
                           ", bit depth " + std::to_string(chunk[16]) + ", colour type " + std::to_string(chunk[17]) +
                           ", interlace " + std::to_string(chunk[20]) + ")", p;
      p.width = unsigned(width), p.height = unsigned(height);
      p.interlaced = chunk[20] == 1;
      p.bytes_per_pixel = (bits + 7) / 8;
      rows = rows_of(width, height, bits, chunk[20] == 1);
    }
    if (type == "IEND") break;
    if (chunks >= kMaxPngChunks)
      return p.refusal = "refused: the PNG has more than " + thousands(kMaxPngChunks) + " chunks, the limit", p;
    const std::uint64_t next = at + 12 + length;
    if (next > size) return p.cut = "the PNG ends inside its " + type + " chunk", p;
    const bool ancillary = type[0] >= 'a' && type[0] <= 'z';
    if (type == "IDAT") {
      image_data += length;
    } else if (ancillary && !png_chunk_used(type)) {
      p.skipped.push_back({at, next});
      skippable += next - at;
    }
    at = next;
  }
  if (image_data > rows.most_compressed())
    return p.refusal = "refused: the PNG holds " + thousands(image_data) + " bytes of image data, more than its " +
                       std::to_string(p.width) + " x " + std::to_string(p.height) + " pixels can take (at most " +
                       thousands(rows.most_compressed()) + "): damaged, or other data after its rows", p;
  if (skippable <= kMaxPngSkippedBytes) {
    p.skipped.clear();
  } else if (size > kMaxPngCopiedBytes) {
    return p.refusal = "refused: the PNG holds " + thousands(skippable) + " bytes of text and other chunks " +
                       "movingdat does not use, in a file above " + std::to_string(kMaxPngCopiedBytes >> 20) +
                       " MiB (it reads such a file only without them)", p;
  }
  return p;
}

std::string tiff_cost_refusal(const byte_reader& read, std::uint64_t size) {
  // Header: "II" (little-endian) or "MM", then u16 42 (classic: +4 u32 first
  // directory) or 43 (BigTIFF: +4 u16 8, +6 u16 0, +8 u64 first directory).
  // A directory: a count (u16, BigTIFF u64) of entries of 12 bytes (BigTIFF
  // 20: +0 u16 tag, +2 u16 type, +4 count, then the value or its offset),
  // then the next directory's offset (u32, BigTIFF u64; 0 for none).
  const std::vector<std::uint8_t> head = read(0, 16);
  if (head.size() < 8) return "";
  const bool little = head[0] == 'I';
  auto value = [little](std::span<const std::uint8_t> b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{b[at + std::size_t(little ? i : n - 1 - i)]} << (8 * i);
    return v;
  };
  const bool big = value(head, 2, 2) == 43;
  if (big && head.size() < 16) return "";
  const int offset_bytes = big ? 8 : 4, count_bytes = big ? 8 : 2;
  const std::size_t entry_bytes = big ? 20 : 12;
  constexpr unsigned kTileOffsets = 324;
  std::uint64_t directory = value(head, big ? 8 : 4, offset_bytes);
  for (unsigned pages = 0; directory != 0 && directory < size; ++pages) {
    if (pages == kMaxTiffPages)
      return "refused: the TIFF has more than " + thousands(kMaxTiffPages) +
             " pages, the limit (only the first is read, but its loader walks them all)";
    const std::vector<std::uint8_t> count_field = read(directory, std::size_t(count_bytes));
    if (count_field.size() < std::size_t(count_bytes)) return "";
    const std::uint64_t entries = value(count_field, 0, count_bytes);
    if (entries > 65535) return "";  // damaged: libtiff says so
    const std::uint64_t first_entry = directory + std::uint64_t(count_bytes);
    if (pages == 0) {
      const std::vector<std::uint8_t> table = read(first_entry, std::size_t(entries) * entry_bytes);
      for (std::size_t e = 0; e + entry_bytes <= table.size(); e += entry_bytes) {
        if (value(table, e, 2) != kTileOffsets) continue;
        const std::uint64_t tiles = value(table, e + 4, big ? 8 : 4);
        if (tiles > kMaxTiffTiles)
          return "refused: the TIFF's first page has " + thousands(tiles) + " tiles, above the limit of " +
                 thousands(kMaxTiffTiles);
      }
    }
    const std::vector<std::uint8_t> next = read(first_entry + entries * entry_bytes, std::size_t(offset_bytes));
    if (next.size() < std::size_t(offset_bytes)) return "";
    directory = value(next, 0, offset_bytes);
  }
  return "";
}

jpeg_structure walk_jpeg(std::span<const std::uint8_t> bytes) {
  jpeg_structure s;
  std::size_t at = 2;  // after SOI
  const std::size_t n = bytes.size();
  while (at < n) {
    if (bytes[at] != kMarker) {
      ++at;  // stray bytes between segments: skipped, as decoders do
      continue;
    }
    while (at < n && bytes[at] == kMarker) ++at;  // fill bytes
    if (at >= n) break;
    const std::uint8_t marker = bytes[at++];
    if (marker == 0x00) continue;
    if (marker == kEndOfImage) {
      s.reached_end = true;
      break;
    }
    if (stands_alone(marker)) continue;
    // +0 u16 big-endian length, counting itself, then the segment
    if (at + 2 > n) break;
    const std::size_t length = std::size_t{bytes[at]} << 8 | bytes[at + 1];
    if (length < 2 || at + length > n) break;
    if (marker >= 0xE0 && marker <= 0xEF) {
      ++s.app_segments;
      s.app_bytes += length;
    }
    // A frame header: +2 u8 precision, +3 u16 height, +5 u16 width.
    if (is_frame_header(marker) && s.width == 0 && length >= 8) {
      s.height = unsigned{bytes[at + 3]} << 8 | bytes[at + 4];
      s.width = unsigned{bytes[at + 5]} << 8 | bytes[at + 6];
      s.arithmetic = marker >= 0xC9;
      s.progressive = (marker & 0x03) == 0x02;
      // +7 u8 components, then each: +0 id, +1 h << 4 | v, +2 table
      s.components = bytes[at + 7];
      unsigned largest = 1, sum = 0;
      for (std::size_t c = 0; c < std::size_t(s.components) && 10 + 3 * c < length; ++c) {
        const unsigned factors = bytes[at + 9 + 3 * c];
        largest = std::max(largest, (factors >> 4) * (factors & 0x0F));
        sum += (factors >> 4) * (factors & 0x0F);
      }
      s.samples_per_pixel = double(sum) / largest;
    }
    at += length;
    if (marker != kStartOfScan) continue;
    if (++s.scans > kMaxJpegScans) break;
    // The entropy-coded data: up to an FF that is not stuffing (FF 00) or a restart marker.
    const std::size_t data = at;
    while (at + 1 < n && !(bytes[at] == kMarker && bytes[at + 1] != 0x00 &&
                           !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7)))
      ++at;
    s.scan_bytes += at - data;
    if (at + 1 >= n) break;
  }
  return s;
}

std::string png_cut_short(const byte_reader& read, std::uint64_t size) { return walk_png(read, size).cut; }

std::string webp_cut_short(const byte_reader& read, std::uint64_t size) {
  // +4 u32 little-endian: the bytes after the first 8
  const std::vector<std::uint8_t> head = read(0, 8);
  if (head.size() < 8) return "the WebP ends inside its header";
  const std::uint64_t declared = 8 + (std::uint64_t{head[4]} | std::uint64_t{head[5]} << 8 |
                                      std::uint64_t{head[6]} << 16 | std::uint64_t{head[7]} << 24);
  if (size >= declared) return "";
  return "the WebP holds " + common::with_thousands(size) + " of the " +
         common::with_thousands(declared) + " bytes its header declares";
}

std::string iso_media_cut_short(const byte_reader& read, std::uint64_t size, std::string_view name) {
  // Top-level boxes: +0 u32 BE size (1: a u64 follows at +8; 0: to the
  // end), +4 type.
  const std::string the = "the " + std::string(name);
  for (std::uint64_t at = 0; at < size;) {
    const std::vector<std::uint8_t> box = read(at, 16);
    if (box.size() < 8) return the + " ends inside a box header";
    const std::string type(box.begin() + 4, box.begin() + 8);
    std::uint64_t length = u32_be(box, 0);
    if (length == 0) return "";
    if (length == 1) {
      if (box.size() < 16) return the + " ends inside a box header";
      length = u32_be(box, 8) << 32 | u32_be(box, 12);
    }
    if (length < 8) return "";  // damaged, not short: the decoder says what it makes of it
    if (length > size - at) return the + " ends inside its " + type + " box";
    at += length;
  }
  return "";
}

}  // namespace qelto::pictures
