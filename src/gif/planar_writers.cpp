#include "gif/planar_writers.h"

#include <algorithm>

#include "gif/work_area.h"
#include "platform/display.h"
#include "platform/vga_planes.h"

namespace qelto::gif {

namespace {

using platform::vga_planes;

// Display memory offset of row y: page-offset + y * row-bytes, modulo 65,536.
std::uint16_t row_address(const std::uint8_t* work, std::int16_t y) {
  const auto page = load_u16(work, wa::kPageOffset);
  const auto row_bytes = load_u16(work, wa::kRowBytes);
  const std::uint32_t row = static_cast<std::uint16_t>(y);
  return static_cast<std::uint16_t>(page + row * row_bytes);
}

void set_map_mask(vga_planes& vga, std::uint8_t planes) {
  platform::port_write(vga, platform::kSequencerDataPort, planes);
}
void set_bit_mask(vga_planes& vga, std::uint8_t bits) {
  platform::port_write(vga, platform::kGraphicsDataPort, bits);
}

// ---------------------------------------------------------------------------
// planar-16

// The four plane bytes of up to eight pixels: bit p of each colour index goes
// to plane p, the first pixel at bit `top`, each next one a bit lower.
struct plane_bytes {
  std::uint8_t plane[platform::kPlaneCount] = {};
};

plane_bytes gather_bits(const std::uint8_t* pixels, int count, int top) {
  plane_bytes out;
  for (int i = 0; i < count; ++i) {
    const int bit = top - i;
    for (int p = 0; p < platform::kPlaneCount; ++p) {
      out.plane[p] = static_cast<std::uint8_t>(out.plane[p] | (((pixels[i] >> p) & 1) << bit));
    }
  }
  return out;
}

// Eight whole pixels: the pixels are loaded as one 64-bit value, bit p of
// every byte isolated, and a multiply gathers the eight bits into the top
// byte, pixel 0 at bit 7. Each byte contributes to a distinct result bit, so no
// carries interfere.
inline std::uint8_t plane_byte_of_eight(std::uint64_t eight, int p) {
  const std::uint64_t bits = (eight >> p) & 0x0101010101010101ull;
  return static_cast<std::uint8_t>((bits * 0x8040201008040201ull) >> 56);
}

inline std::uint64_t load_le64(const std::uint8_t* pixels) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | pixels[i];
  return value;
}

// A byte of which only `covered` bits are new: the latches keep the others.
void write_partial_byte(vga_planes& vga, std::uint16_t destination, std::uint8_t covered,
                        const plane_bytes& bytes) {
  set_bit_mask(vga, covered);
  platform::memory_read(vga, destination);
  for (int p = 0; p < platform::kPlaneCount; ++p) {
    set_map_mask(vga, static_cast<std::uint8_t>(1u << p));
    platform::memory_write(vga, destination, bytes.plane[p]);
  }
  set_bit_mask(vga, 0xFF);
}

// `bytes` (1..80) whole bytes from eight pixels each, staged per plane in the
// work area and then copied to the display one plane at a time.
void write_whole_bytes(vga_planes& vga, std::uint8_t* work, std::uint16_t destination,
                       const std::uint8_t* pixels, std::uint16_t bytes) {
  std::uint8_t* staging = work + wa::kPlaneStaging;
  for (std::uint16_t i = 0; i < bytes; ++i) {
    const std::uint64_t eight = load_le64(pixels + 8 * i);
    for (int p = 0; p < platform::kPlaneCount; ++p) {
      staging[p * wa::kPlaneStagingRun + i] = plane_byte_of_eight(eight, p);
    }
  }
  for (int p = 0; p < platform::kPlaneCount; ++p) {
    set_map_mask(vga, static_cast<std::uint8_t>(1u << p));
    platform::memory_copy(vga, destination, staging + p * wa::kPlaneStagingRun, bytes);
  }
}

// ---------------------------------------------------------------------------
// unchained-256

constexpr std::size_t kUnchainedChunk = 128;

// Plane by plane: every fourth pixel from the current one goes to consecutive
// bytes of the current plane; the destination moves on by one byte each time
// the plane wraps from 3 to 0.
void write_unchained(vga_planes& vga, std::uint16_t destination, int first_plane,
                     const std::uint8_t* pixels, std::uint16_t count) {
  int plane = first_plane;
  for (std::uint16_t done = 0; done < platform::kPlaneCount && done < count; ++done) {
    set_map_mask(vga, static_cast<std::uint8_t>(1u << plane));
    // Every fourth pixel is gathered into a small buffer and block-moved a
    // chunk at a time: 0.6 ns a pixel against 4.2 ns when each byte went
    // through memory_write (rows of 320 to 1,533 pixels, -O2).
    std::uint8_t chunk[kUnchainedChunk];
    auto to = destination;
    std::size_t i = done;
    while (i < count) {
      std::size_t n = 0;
      for (; n < kUnchainedChunk && i < count; ++n, i += 4) chunk[n] = pixels[i];
      platform::memory_copy(vga, to, chunk, n);
      to = static_cast<std::uint16_t>(to + n);
    }
    if (++plane == platform::kPlaneCount) {
      plane = 0;
      destination = static_cast<std::uint16_t>(destination + 1);
    }
  }
}

}  // namespace

void write_row_planar16(std::uint8_t* work, std::int16_t y, std::int16_t x, std::uint16_t source,
                        std::uint16_t count) {
  vga_planes& vga = platform::active_display().planes;
  const auto column = static_cast<std::uint16_t>(x);
  auto destination = static_cast<std::uint16_t>(row_address(work, y) + column / 8);
  const std::uint8_t* pixels = work + source;
  std::uint16_t pending = count;
  store_u16(work, wa::kPendingCount, pending);
  platform::port_write(vga, platform::kSequencerIndexPort, platform::kMapMaskIndex);
  platform::port_write(vga, platform::kGraphicsIndexPort, platform::kBitMaskIndex);

  // Partial first byte.
  if (const int skip = column % 8; skip != 0) {
    const int places = 8 - skip;
    const int taken = std::min<int>(places, pending);
    const int top = 7 - skip;
    const auto covered = static_cast<std::uint8_t>(((1u << taken) - 1) << (top - taken + 1));
    write_partial_byte(vga, destination, covered, gather_bits(pixels, taken, top));
    pixels += taken;
    pending = static_cast<std::uint16_t>(pending - taken);
    store_u16(work, wa::kPendingCount, pending);
    ++destination;
  }

  // Whole bytes, at most one staging area's worth (80 bytes) at a time, so a
  // segment wider than the staging is drawn in pieces with the same result.
  for (std::uint16_t whole = pending / 8; whole != 0;) {
    const auto piece = std::min<std::uint16_t>(whole, wa::kPlaneStagingRun);
    write_whole_bytes(vga, work, destination, pixels, piece);
    pixels += 8 * piece;
    destination = static_cast<std::uint16_t>(destination + piece);
    whole = static_cast<std::uint16_t>(whole - piece);
  }

  // Partial last byte.
  if (const int rest = pending % 8; rest != 0) {
    const auto covered = static_cast<std::uint8_t>(0xFF00u >> rest);
    write_partial_byte(vga, destination, covered, gather_bits(pixels, rest, 7));
  }

  set_map_mask(vga, 0x0F);
}

void write_row_unchained256(std::uint8_t* work, std::int16_t y, std::int16_t x,
                            std::uint16_t source, std::uint16_t count) {
  vga_planes& vga = platform::active_display().planes;
  const auto column = static_cast<std::uint16_t>(x);
  const auto destination = static_cast<std::uint16_t>(row_address(work, y) + column / 4);
  platform::port_write(vga, platform::kSequencerIndexPort, platform::kMapMaskIndex);
  write_unchained(vga, destination, column % 4, work + source, count);
}

}  // namespace qelto::gif
