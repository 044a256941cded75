#include "movingdat/gif_completeness.h"

#include <cstddef>

namespace qelto::movingdat {
namespace {

// A bounded cursor over the file's bytes: every step says whether the bytes
// were there.
struct cursor {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
  bool skip(std::size_t n) {
    if (bytes.size() - at < n) return false;
    at += n;
    return true;
  }
  int next() { return at < bytes.size() ? bytes[at++] : -1; }
  // Sub-blocks up to and including the zero-length one (section 15).
  bool skip_sub_blocks() {
    for (;;) {
      const int length = next();
      if (length < 0) return false;
      if (length == 0) return true;
      if (!skip(static_cast<std::size_t>(length))) return false;
    }
  }
};

// Bytes of a colour table announced by a packed field (bit 7 the flag, bits
// 0..2 the size: 2^(n + 1) entries of 3 bytes).
std::size_t table_bytes(int packed) {
  return (packed & 0x80) != 0 ? std::size_t{3} << ((packed & 7) + 1) : 0;
}

}  // namespace

bool first_gif_image_complete(const std::vector<std::uint8_t>& bytes) {
  cursor c{bytes};
  // Header and logical screen descriptor (sections 17, 18): +0 "GIF89a",
  // +6 u16 width, +8 u16 height, +10 packed, +11 background, +12 aspect.
  if (!c.skip(10)) return false;
  const int screen_packed = c.next();
  if (screen_packed < 0 || !c.skip(2) || !c.skip(table_bytes(screen_packed))) return false;
  for (;;) {
    const int introducer = c.next();
    if (introducer == 0x2C) break;                      // image descriptor
    if (introducer != 0x21) return false;               // the end, a trailer, or no GIF block
    if (c.next() < 0 || !c.skip_sub_blocks()) return false;  // extension label and data
  }
  // Image descriptor (section 20): +0 u16 left, +2 top, +4 width, +6 height, +8 packed.
  if (!c.skip(8)) return false;
  const int image_packed = c.next();
  if (image_packed < 0 || !c.skip(table_bytes(image_packed))) return false;
  // Table-based image data (section 22): the LZW minimum code size, then sub-blocks.
  return c.skip(1) && c.skip_sub_blocks();
}

}  // namespace qelto::movingdat
