#include "gif/gif_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "gif/gif_blocks.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace qelto::gif {
namespace {

// Limits of the format (GIF89a, appendix F), the writer's own copy: it
// shares nothing with the decoder.
constexpr unsigned kWriterCodeBits = 12;
constexpr std::size_t kWriterCodes = std::size_t{1} << kWriterCodeBits;  // 4096
constexpr std::size_t kSubBlockBytes = 255;

// ---------------------------------------------------------------------------
// Bit packing: codes least significant bit first (GIF89a, appendix F).

class bit_packer {
 public:
  explicit bit_packer(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(unsigned code, unsigned width) {
    buffer_ |= std::uint32_t{code} << count_;
    count_ += width;
    while (count_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ >>= 8;
      count_ -= 8;
    }
  }

  // The last partial byte, padded with zero bits.
  void flush() {
    if (count_ > 0) out_.push_back(static_cast<std::uint8_t>(buffer_));
    buffer_ = 0;
    count_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint32_t buffer_ = 0;  // pending bits, at most 7 + 12 of them
  unsigned count_ = 0;        // 0..19
};

// ---------------------------------------------------------------------------
// The string table: (prefix code, next index) -> code, open addressing.

constexpr std::size_t kHashSlots = 8192;  // a power of two, twice the code count
static_assert(kHashSlots >= 2 * kWriterCodes);

class string_table {
 public:
  string_table() { clear(); }

  void clear() { keys_.fill(kEmpty); }

  // The code of prefix + index, or -1; `slot` is where it was or would go.
  int find(unsigned prefix, std::uint8_t index, std::size_t& slot) const {
    const std::uint32_t key = (std::uint32_t{prefix} << 8) | index;
    std::size_t s = (key * 2654435761u >> 7) & (kHashSlots - 1);
    while (keys_[s] != kEmpty) {
      if (keys_[s] == key) {
        slot = s;
        return codes_[s];
      }
      s = (s + 1) & (kHashSlots - 1);
    }
    slot = s;
    return -1;
  }

  void insert(std::size_t slot, unsigned prefix, std::uint8_t index, unsigned code) {
    keys_[slot] = (std::uint32_t{prefix} << 8) | index;
    codes_[slot] = static_cast<std::uint16_t>(code);
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no key reaches it (20 bits)
  std::array<std::uint32_t, kHashSlots> keys_;
  std::array<std::uint16_t, kHashSlots> codes_{};
};

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The rows in the order they are stored: the four interlace passes
// (every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1)
// or top to bottom.
std::vector<std::uint8_t> stored_order(const gif_image& image) {
  if (!image.interlaced) return image.indices;
  std::vector<std::uint8_t> out;
  out.reserve(image.indices.size());
  constexpr std::array<unsigned, 4> kStart{0, 4, 2, 1};
  constexpr std::array<unsigned, 4> kStep{8, 8, 4, 2};
  for (std::size_t pass = 0; pass < 4; ++pass)
    for (std::size_t y = kStart[pass]; y < image.height; y += kStep[pass]) {
      const auto row = image.indices.begin() + static_cast<std::ptrdiff_t>(y * image.width);
      out.insert(out.end(), row, row + image.width);
    }
  return out;
}

void check_image(const gif_image& image) {
  if (image.colours.empty() || image.colours.size() > kMaxGifColours)
    throw std::invalid_argument("GIF colour table: have " + std::to_string(image.colours.size()) +
                                " entries, want 1 to 256");
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (image.indices.size() != pixels)
    throw std::invalid_argument("GIF image of " + std::to_string(image.width) + " x " +
                                std::to_string(image.height) + ": have " +
                                std::to_string(image.indices.size()) + " indices, want " +
                                std::to_string(pixels));
  const std::size_t table = std::size_t{1} << colour_table_bits(image.colours.size());
  const auto high = std::max_element(image.indices.begin(), image.indices.end());
  if (high != image.indices.end() && *high >= table)
    throw std::invalid_argument("GIF colour index: have " + std::to_string(*high) +
                                ", want below the table size " + std::to_string(table));
}

}  // namespace

gif_image make_gif_image(std::uint16_t width, std::uint16_t height, std::vector<rgb8> colours,
                         std::vector<std::uint8_t> indices) {
  gif_image image;
  image.screen_width = width;
  image.screen_height = height;
  image.width = width;
  image.height = height;
  image.colours = std::move(colours);
  image.indices = std::move(indices);
  return image;
}

unsigned colour_table_bits(std::size_t count) {
  unsigned bits = 1;
  while (bits < 8 && (std::size_t{1} << bits) < count) ++bits;
  return bits;
}

// ---------------------------------------------------------------------------
// LZW (GIF89a, appendix F): greedy longest match.
//
// The encoder makes its table entry when it sends a code; the decoder makes
// the same entry one code later, when it knows the entry's last index. So a
// code is sent with the width the decoder will have before it makes its
// entry: the smallest w with next_code <= 2^w, where next_code counts the
// encoder's entries.

std::vector<std::uint8_t> lzw_compress(std::span<const std::uint8_t> indices,
                                       unsigned min_code_size) {
  if (min_code_size < 2 || min_code_size > 8)
    throw std::invalid_argument("LZW minimum code size: have " + std::to_string(min_code_size) +
                                ", want 2 to 8");
  const unsigned clear_code = 1u << min_code_size;
  const unsigned end_code = clear_code + 1;
  const unsigned first_free = clear_code + 2;

  std::vector<std::uint8_t> out;
  out.reserve(indices.size() / 2 + 16);
  bit_packer bits(out);
  string_table table;

  unsigned width = min_code_size + 1;  // min+1 .. 12
  unsigned next_code = first_free;     // first_free .. 4096

  auto send = [&](unsigned code) {
    if (next_code > (1u << width) && width < kWriterCodeBits) ++width;
    bits.put(code, width);
  };

  bits.put(clear_code, width);
  if (indices.empty()) {
    bits.put(end_code, width);
    bits.flush();
    return out;
  }

  for (const std::uint8_t index : indices)
    if (index >= clear_code)
      throw std::invalid_argument("LZW index: have " + std::to_string(index) + ", want below " +
                                  std::to_string(clear_code));

  unsigned prefix = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const std::uint8_t index = indices[i];
    std::size_t slot = 0;
    const int found = table.find(prefix, index, slot);
    if (found >= 0) {
      prefix = static_cast<unsigned>(found);
      continue;
    }
    send(prefix);
    if (next_code < kWriterCodes) {
      table.insert(slot, prefix, index, next_code++);
    } else {
      // The table is full: start again, at the width the decoder now reads.
      bits.put(clear_code, width);
      table.clear();
      width = min_code_size + 1;
      next_code = first_free;
    }
    prefix = index;
  }
  send(prefix);
  // The decoder makes an entry on the last code too, which may widen the
  // end code.
  if (next_code < kWriterCodes) ++next_code;
  send(end_code);
  bits.flush();
  return out;
}

std::vector<std::uint8_t> write_gif(const gif_image& image) {
  check_image(image);
  const unsigned table_bits = colour_table_bits(image.colours.size());
  const std::size_t table_size = std::size_t{1} << table_bits;
  const unsigned min_code_size = std::max(2u, table_bits);
  const std::vector<std::uint8_t> codes = lzw_compress(stored_order(image), min_code_size);

  std::vector<std::uint8_t> out;
  out.reserve(13 + 3 * table_size + 11 + codes.size() + codes.size() / kSubBlockBytes + 3);
  for (const char c : {'G', 'I', 'F', '8', '9', 'a'}) out.push_back(static_cast<std::uint8_t>(c));

  // Logical screen descriptor:
  // +0 u16 width, +2 u16 height, +4 packed (0x80 global table, bits 4..6
  // colour resolution - 1, bits 0..2 table bits - 1), +5 background, +6 aspect.
  put_u16(out, image.screen_width);
  put_u16(out, image.screen_height);
  const unsigned bits_field = table_bits - 1;
  out.push_back(static_cast<std::uint8_t>(kFlagColourTable | (bits_field << kColourResolutionShift) |
                                          bits_field));
  out.push_back(0);
  out.push_back(0);
  for (std::size_t i = 0; i < table_size; ++i) {
    const rgb8 c = i < image.colours.size() ? image.colours[i] : rgb8{};
    out.push_back(c.red);
    out.push_back(c.green);
    out.push_back(c.blue);
  }

  // Image descriptor:
  // 0x2C, +0 u16 left, +2 u16 top, +4 u16 width, +6 u16 height, +8 packed
  // (0x40 interlaced; no local table).
  out.push_back(kImageSeparator);
  put_u16(out, image.left);
  put_u16(out, image.top);
  put_u16(out, image.width);
  put_u16(out, image.height);
  out.push_back(image.interlaced ? kFlagInterlaced : 0x00);

  out.push_back(static_cast<std::uint8_t>(min_code_size));
  for (std::size_t at = 0; at < codes.size(); at += kSubBlockBytes) {
    const std::size_t n = std::min(kSubBlockBytes, codes.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
               codes.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);
  out.push_back(kTrailer);
  return out;
}

void save_gif(const std::filesystem::path& path, const gif_image& image, if_exists existing) {
  const std::vector<std::uint8_t> bytes = write_gif(image);
  // Only a file this call created is removed after a failed write; an
  // existing one (or a device) is never unlinked.
  bool created = true;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST && existing == if_exists::replace) {
    created = false;
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  }
  if (fd < 0)
    throw std::system_error(errno, std::generic_category(), "cannot create " + path.string());
  platform::unique_fd file(fd);

  auto fail = [&](int error) {
    file.close();
    if (created) ::unlink(path.c_str());
    throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
  };
  if (const auto written = platform::write_all(file.get(), bytes.data(), bytes.size());
      written.written < bytes.size())
    fail(written.error != 0 ? written.error : EIO);
  // An interrupted close has closed the file (unique_fd.h): not a failure.
  if (const int error = file.close(); error != 0) fail(error);
}

}  // namespace qelto::gif
