#include "pictures/gif_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/counts.h"
#include "gif/gif_blocks.h"
#include "pictures/image_reader.h"
#include "pictures/operation_error.h"

namespace qelto::pictures {
namespace {

constexpr unsigned kMaxCodeBits = 12;                  // GIF89a appendix F
constexpr std::size_t kTableSize = 1u << kMaxCodeBits;  // 4,096 codes
constexpr unsigned kMaxMinimumCodeSize = 8;             // indices are bytes
constexpr std::uint8_t kGraphicControlLabel = 0xF9;     // section 23
constexpr std::uint8_t kFlagTransparent = 0x01;         // its packed field
constexpr std::uint64_t kAlwaysShownScreen = 1u << 20;  // pixels of a screen kept however large its margin

std::string thousands(std::uint64_t n) { return common::with_thousands(n); }

// The bytes left from a position, each read checked: a read past the end
// throws "truncated (the GIF ends inside its <part>)".
class byte_cursor {
 public:
  byte_cursor(std::span<const std::uint8_t> bytes, const std::string& name) : bytes_(bytes), name_(name) {}

  std::span<const std::uint8_t> take(std::size_t n, const char* part) {
    if (bytes_.size() - at_ < n) throw operation_error(name_ + ": truncated (the GIF ends inside its " + part + ")");
    const auto taken = bytes_.subspan(at_, n);
    at_ += n;
    return taken;
  }
  std::uint8_t byte(const char* part) { return take(1, part)[0]; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  const std::string& name_;
};

unsigned u16_le(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | unsigned{b[at + 1]} << 8; }

// Data sub-blocks (section 15) up to the zero-length block; their contents
// appended to `out` unless it is null. Every step consumes at least one byte.
void read_sub_blocks(byte_cursor& in, const char* part, std::vector<std::uint8_t>* out) {
  for (;;) {
    const std::uint8_t size = in.byte(part);
    if (size == 0) return;
    const auto data = in.take(size, part);
    if (out != nullptr) out->insert(out->end(), data.begin(), data.end());
  }
}

struct first_image {
  unsigned screen_width = 0, screen_height = 0;  // the logical screen's, 0..65,535
  unsigned left = 0, top = 0, width = 0, height = 0;  // 0..65,535 each
  bool interlaced = false;
  std::span<const std::uint8_t> colours;  // 3 bytes an entry, the local table or else the global one
  int transparent = -1;                   // -1 or 0..255
  unsigned minimum_code_size = 0;         // 1..8
  std::vector<std::uint8_t> data;         // the LZW codes, sub-blocks joined
};

// ---------------------------------------------------------------------------
// LZW (GIF89a appendix F): codes of code_size bits, least significant bit
// first; a clear code resets the table, the end-of-information code ends the
// data, every other code after the first adds one entry.

struct lzw_table {
  std::array<std::uint16_t, kTableSize> prefix;  // 0..4095, the string without its last byte
  std::array<std::uint8_t, kTableSize> last;     // the string's last byte
  std::array<std::uint8_t, kTableSize> first;    // its first byte
  std::array<std::uint16_t, kTableSize> length;  // 1..4,096
};

enum class lzw_end { full, end_code, data_ended, bad_code };

// Decodes into `out` (the image's pixels in stream order) until it is full;
// what ended it. Each code costs one pass over its string, at most 4,096
// bytes, so the work is bounded by the data's codes and the image's pixels.
lzw_end decode_lzw(const first_image& image, std::span<std::uint8_t> out, std::size_t& written) {
  auto table = std::make_unique<lzw_table>();
  const unsigned clear = 1u << image.minimum_code_size;
  const unsigned end = clear + 1;
  for (unsigned i = 0; i < clear; ++i) {
    table->last[i] = table->first[i] = std::uint8_t(i);
    table->length[i] = 1;
  }
  unsigned code_size = image.minimum_code_size + 1;  // 2..12
  unsigned next = clear + 2;                        // the next entry, clear + 2..4,096
  int previous = -1;                                // -1 after a clear code, else 0..4,095
  std::uint64_t bits = 0;
  unsigned held = 0;  // bits in `bits`, 0..63
  std::size_t at = 0;
  const std::span<const std::uint8_t> data(image.data);
  std::size_t done = 0;
  const std::size_t total = out.size();
  while (done < total) {
    while (held < code_size && at < data.size()) {
      bits |= std::uint64_t{data[at++]} << held;
      held += 8;
    }
    if (held < code_size) return written = done, lzw_end::data_ended;
    const unsigned code = unsigned(bits & ((1u << code_size) - 1));
    bits >>= code_size;
    held -= code_size;
    if (code == clear) {
      code_size = image.minimum_code_size + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) return written = done, lzw_end::end_code;
    if (previous < 0) {
      if (code > clear) return written = done, lzw_end::bad_code;  // a string before any was made
    } else if (code > next || (code == next && next == kTableSize)) {
      return written = done, lzw_end::bad_code;
    } else if (next < kTableSize) {
      // The new entry: the previous string and the first byte of this one
      // (of the previous one when this code is the entry being made).
      const unsigned p = unsigned(previous);
      table->prefix[next] = std::uint16_t(p);
      table->first[next] = table->first[p];
      table->last[next] = code == next ? table->first[p] : table->first[code];
      table->length[next] = std::uint16_t(table->length[p] + 1);
      ++next;
      if (next == (1u << code_size) && code_size < kMaxCodeBits) ++code_size;
    }
    // The string, written from its end back; the part past the image dropped.
    const std::size_t length = table->length[code];
    const std::size_t kept = std::min(length, total - done);
    unsigned c = code;
    for (std::size_t k = length; k-- > 0;) {
      if (k < kept) out[done + k] = table->last[c];
      c = table->prefix[c];
    }
    done += kept;
    previous = int(code);
  }
  return written = done, lzw_end::full;
}

// ---------------------------------------------------------------------------
// The blocks before the first image's data.

first_image read_blocks(std::span<const std::uint8_t> bytes, const std::string& name) {
  byte_cursor in(bytes, name);
  const auto header = in.take(6, "header");
  if (std::memcmp(header.data(), "GIF87a", 6) != 0 && std::memcmp(header.data(), "GIF89a", 6) != 0)
    throw operation_error(name + ": not a GIF: it does not begin with GIF87a or GIF89a");
  const auto screen = in.take(7, "logical screen descriptor");
  first_image image;
  image.screen_width = u16_le(screen, 0);
  image.screen_height = u16_le(screen, 2);
  std::span<const std::uint8_t> global;
  if (screen[4] & gif::kFlagColourTable)
    global = in.take(3 * std::size_t{gif::colour_table_entries(screen[4])}, "global colour table");
  for (;;) {
    const std::uint8_t block = in.byte("blocks before the first image");
    if (block == gif::kTrailer) throw operation_error(name + ": the GIF holds no image");
    if (block == gif::kExtensionIntroducer) {
      const std::uint8_t label = in.byte("extension");
      if (label == kGraphicControlLabel) {
        // +0 u8 size (4), +1 packed, +2 u16 delay, +4 u8 transparent index
        std::vector<std::uint8_t> control;
        read_sub_blocks(in, "graphic control extension", &control);
        if (control.size() >= 4)
          image.transparent = (control[0] & kFlagTransparent) ? int{control[3]} : -1;
      } else {
        read_sub_blocks(in, "extension", nullptr);
      }
      continue;
    }
    if (block != gif::kImageSeparator)
      throw operation_error(name + ": the GIF is damaged: a block of unknown type " +
                            std::to_string(block) + " before its first image");
    break;
  }
  const auto descriptor = in.take(9, "image descriptor");
  image.left = u16_le(descriptor, 0);
  image.top = u16_le(descriptor, 2);
  image.width = u16_le(descriptor, 4);
  image.height = u16_le(descriptor, 6);
  image.interlaced = descriptor[8] & gif::kFlagInterlaced;
  image.colours = global;
  if (descriptor[8] & gif::kFlagColourTable)
    image.colours = in.take(3 * std::size_t{gif::colour_table_entries(descriptor[8])}, "local colour table");
  image.minimum_code_size = in.byte("image data");
  read_sub_blocks(in, "first image", &image.data);
  return image;
}

// The most pixels `bytes` of LZW data can give: n codes of at least
// minimum + 1 bits, the k-th at most k + 1 pixels long and none above 4,096.
std::uint64_t most_pixels(std::size_t bytes, unsigned minimum_code_size) {
  const std::uint64_t codes = std::uint64_t{bytes} * 8 / (minimum_code_size + 1);
  return codes * std::min<std::uint64_t>(codes + 1, kTableSize);
}

// The image's rows in the order they come: each stream row's place.
std::vector<unsigned> row_order(unsigned height, bool interlaced) {
  std::vector<unsigned> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (unsigned y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  // Appendix E: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
  constexpr unsigned kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (unsigned y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  return rows;
}

}  // namespace

rgba_image read_gif(std::span<const std::uint8_t> bytes, const std::string& name) {
  first_image image = read_blocks(bytes, name);

  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  if (pixels == 0)
    throw operation_error(name + ": the GIF's first image has no pixels (" + std::to_string(image.width) + " x " +
                          std::to_string(image.height) + ")");
  // The screen, grown to hold the image, unless it is far beyond it.
  std::uint64_t canvas_width = std::max<std::uint64_t>(image.screen_width, image.left + image.width);
  std::uint64_t canvas_height = std::max<std::uint64_t>(image.screen_height, image.top + image.height);
  std::uint64_t x0 = image.left, y0 = image.top;
  if (const std::uint64_t canvas = canvas_width * canvas_height;
      canvas > kMaxImagePixels || (canvas > kAlwaysShownScreen && canvas > kMaxEmptyScreenFactor * pixels)) {
    canvas_width = image.width, canvas_height = image.height;
    x0 = y0 = 0;
  }
  check_pixel_limit(canvas_width, canvas_height, name);
  if (image.colours.empty()) throw operation_error(name + ": the GIF has no colour table for its first image");
  if (image.minimum_code_size < 1 || image.minimum_code_size > kMaxMinimumCodeSize)
    throw operation_error(name + ": the GIF is damaged: an LZW minimum code size of " +
                          std::to_string(image.minimum_code_size) + ", want 1 to 8");
  // Told before a byte is spent on the pixels: a few bytes of data declaring
  // a tall image cannot fill it.
  if (pixels > most_pixels(image.data.size(), image.minimum_code_size))
    throw operation_error(name + ": truncated (the GIF's " + common::counted(image.data.size(), "byte") +
                          " of image data cannot hold its " + std::to_string(image.width) + " x " +
                          std::to_string(image.height) + " pixels)");

  std::vector<std::uint8_t> indices(static_cast<std::size_t>(pixels));
  std::size_t written = 0;
  switch (decode_lzw(image, indices, written)) {
    case lzw_end::full: break;
    case lzw_end::bad_code: throw operation_error(name + ": the GIF is damaged: an LZW code beyond its table");
    case lzw_end::end_code:
    case lzw_end::data_ended:
      throw operation_error(name + ": truncated (the GIF's first image data ends after " + thousands(written) +
                            " of its " + common::counted(pixels, "pixel") + ")");
  }
  image.data = {};

  // The colours, with alpha; an index past the table is opaque black.
  std::array<std::array<std::uint8_t, 4>, 256> rgba{};
  for (auto& c : rgba) c = {0, 0, 0, 255};
  const std::size_t entries = image.colours.size() / 3;
  for (std::size_t i = 0; i < entries; ++i)
    rgba[i] = {image.colours[3 * i], image.colours[3 * i + 1], image.colours[3 * i + 2], 255};
  if (image.transparent >= 0) rgba[std::size_t(image.transparent)][3] = 0;

  rgba_image out;
  out.width = int(canvas_width);
  out.height = int(canvas_height);
  out.pixels.assign(std::size_t(canvas_width * canvas_height * 4), 0);
  const std::vector<unsigned> rows = row_order(image.height, image.interlaced);
  for (unsigned r = 0; r < image.height; ++r) {
    const std::uint8_t* from = indices.data() + std::size_t{r} * image.width;
    std::uint8_t* to = out.pixels.data() + ((y0 + rows[r]) * canvas_width + x0) * 4;
    for (unsigned x = 0; x < image.width; ++x, to += 4) std::memcpy(to, rgba[from[x]].data(), 4);
  }
  return out;
}

}  // namespace qelto::pictures
