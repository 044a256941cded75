#include "gif/gif_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <span>

#include "gif/gif_blocks.h"

namespace qelto::gif {
namespace {

// Buffered reads from a descriptor it owns (a failed read counts as the end),
// or reads of bytes already in memory.
class byte_reader {
 public:
  explicit byte_reader(int fd) : fd_(fd) {}
  explicit byte_reader(std::span<const std::uint8_t> bytes) : data_(bytes.data()), end_(bytes.size()) {}
  ~byte_reader() {
    if (fd_ >= 0) ::close(fd_);
  }
  byte_reader(const byte_reader&) = delete;
  byte_reader& operator=(const byte_reader&) = delete;

  // The next byte, or -1 at the end.
  int get() {
    if (at_ == end_ && !refill()) return -1;
    return data_[at_++];
  }

  // Exactly n bytes into `into`, or false when the file ends first.
  bool read(std::uint8_t* into, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const int byte = get();
      if (byte < 0) return false;
      into[i] = static_cast<std::uint8_t>(byte);
    }
    return true;
  }

  bool skip(std::size_t n) {
    while (n > 0) {
      if (at_ == end_ && !refill()) return false;
      const std::size_t step = std::min(n, end_ - at_);
      at_ += step;
      n -= step;
    }
    return true;
  }

 private:
  bool refill() {
    if (fd_ < 0) return false;
    ssize_t n;
    do {
      n = ::read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    data_ = buffer_.data();
    at_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
  }

  int fd_ = -1;                       // -1: the bytes are all in memory
  std::array<std::uint8_t, 8192> buffer_{};
  const std::uint8_t* data_ = nullptr;  // buffer_, or the bytes in memory
  std::size_t at_ = 0;                  // next unread byte of data_
  std::size_t end_ = 0;                 // bytes valid in data_
};

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::string hex(unsigned byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[(byte >> 4) & 15] + kDigits[byte & 15];
}

// Sub-blocks up to and including the zero-length one (GIF89a section 15).
bool skip_sub_blocks(byte_reader& in) {
  for (;;) {
    const int length = in.get();
    if (length < 0) return false;
    if (length == 0) return true;
    if (!in.skip(static_cast<std::size_t>(length))) return false;
  }
}

// Image descriptor after its 0x2C (section 20):
// +0 u16 left, +2 u16 top, +4 u16 width, +6 u16 height, +8 packed (bit 7
// local table, bit 6 interlaced, bits 0..2 local table size).
using image_descriptor = std::array<std::uint8_t, 9>;

// The local colour table, the LZW minimum code size and the image data of an
// image whose descriptor was just read (sections 21, 22).
bool skip_image_body(byte_reader& in, const image_descriptor& d) {
  const bool local_table = (d[8] & kFlagColourTable) != 0;
  if (local_table && !in.skip(3 * std::size_t{colour_table_entries(d[8])})) return false;
  if (in.get() < 0) return false;
  return skip_sub_blocks(in);
}

// The first image's data, then the images after it, up to the trailer or the
// first block that cannot be read on.
void read_further_images(byte_reader& in, const image_descriptor& first, gif_facts& f) {
  image_descriptor d = first;
  for (;;) {
    const bool whole = skip_image_body(in, d);
    if (f.images == 1) f.first_image_complete = whole;
    if (!whole) return;
    for (;;) {
      const int introducer = in.get();
      if (introducer == kImageSeparator) break;
      if (introducer != kExtensionIntroducer || in.get() < 0 || !skip_sub_blocks(in)) return;
    }
    if (!in.read(d.data(), d.size())) return;
    ++f.images;
  }
}

gif_facts read_facts(byte_reader& in, facts_extent extent) {
  gif_facts f;
  f.stop = facts_stop::cut_short;

  // Header: "GIF" and a 3-byte version (GIF89a standard, section 17).
  std::array<std::uint8_t, 6> header{};
  if (!in.read(header.data(), 3) || header[0] != 'G' || header[1] != 'I' || header[2] != 'F') {
    f.stop = facts_stop::not_gif;
    f.stopped = "does not begin with \"GIF\"";
    return f;
  }
  f.signature = true;
  if (!in.read(header.data() + 3, 3)) {
    f.stopped = "ends inside the header";
    return f;
  }

  // Logical screen descriptor (section 18):
  // +0 u16 width, +2 u16 height, +4 packed (bit 7 global table, bits 0..2
  // size), +5 background, +6 aspect.
  std::array<std::uint8_t, 7> lsd{};
  if (!in.read(lsd.data(), lsd.size())) {
    f.stopped = "ends inside the logical screen descriptor";
    return f;
  }
  f.screen = true;
  f.screen_width = u16(&lsd[0]);
  f.screen_height = u16(&lsd[2]);
  f.global_table = (lsd[4] & kFlagColourTable) != 0;
  if (f.global_table) {
    const std::size_t entries = colour_table_entries(lsd[4]);
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t i = 0; i < entries; ++i) {
      if (!in.read(rgb.data(), 3)) {
        f.stopped = "ends inside the global colour table";
        return f;
      }
      f.colours.push_back({rgb[0], rgb[1], rgb[2]});
    }
  }

  // Blocks up to the first image descriptor (sections 20, 23 to 26).
  for (;;) {
    const int introducer = in.get();
    if (introducer < 0) {
      f.stopped = "ends before the first image";
      return f;
    }
    if (introducer == kImageSeparator) break;
    if (introducer == kTrailer) {
      f.stop = facts_stop::trailer;
      f.stopped = "holds no image (trailer before the first image)";
      return f;
    }
    if (introducer != kExtensionIntroducer) {
      f.stop = facts_stop::unexpected_block;
      f.block = static_cast<std::uint8_t>(introducer);
      f.stopped = "has an unexpected block " + hex(f.block) + " before the first image";
      return f;
    }
    if (in.get() < 0 || !skip_sub_blocks(in)) {  // the label, then the sub-blocks
      f.stopped = "ends inside an extension";
      return f;
    }
  }

  image_descriptor image{};
  if (!in.read(image.data(), image.size())) {
    f.stopped = "ends inside the image descriptor";
    return f;
  }
  f.stop = facts_stop::none;
  f.image = true;
  f.images = 1;
  f.left = u16(&image[0]);
  f.top = u16(&image[2]);
  f.width = u16(&image[4]);
  f.height = u16(&image[6]);
  f.local_table = (image[8] & kFlagColourTable) != 0;
  f.interlaced = (image[8] & kFlagInterlaced) != 0;
  if (extent == facts_extent::all_images) read_further_images(in, image, f);
  return f;
}

}  // namespace

gif_facts read_gif_facts(const std::string& path, facts_extent extent) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {};
  }
  byte_reader in(fd);
  return read_facts(in, extent);
}

gif_facts read_gif_facts(std::span<const std::uint8_t> bytes, facts_extent extent) {
  byte_reader in(bytes);
  return read_facts(in, extent);
}

}  // namespace qelto::gif
