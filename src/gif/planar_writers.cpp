#include "gif/planar_writers.h"

#include <algorithm>

#include "encoder/plane_bytes.h"
#include "platform/vga_planes.h"

namespace qelto::gif {

namespace {

using platform::vga_planes;

// Display memory offset of row y: page-offset + y * row-bytes, modulo 65,536.
std::uint16_t row_address(const work_area& work, std::int16_t y) {
  const auto page = work.page_offset.get();
  const auto row_bytes = work.row_bytes.get();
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
// The bits are gathered as the encoder gathers them for the data file.
void write_whole_bytes(vga_planes& vga, work_area& work, std::uint16_t destination,
                       const std::uint8_t* pixels, std::uint16_t bytes) {
  static_assert(encoder::kPlanes == platform::kPlaneCount);
  std::uint8_t* staging = work.plane_staging;
  for (std::uint16_t i = 0; i < bytes; ++i) {
    const std::uint32_t planes = encoder::group_planes(pixels + encoder::kGroupPixels * i);
    for (int p = 0; p < platform::kPlaneCount; ++p) {
      staging[p * kPlaneStagingRun + i] = encoder::plane_byte(planes, p);
    }
  }
  for (int p = 0; p < platform::kPlaneCount; ++p) {
    set_map_mask(vga, static_cast<std::uint8_t>(1u << p));
    platform::memory_copy(vga, destination, staging + p * kPlaneStagingRun, bytes);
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
    // chunk at a time, several times faster than each byte through
    // memory_write (bench/README.md, "Figures behind the code").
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

void write_row_planar16(const decode_context& ctx, std::int16_t y, std::int16_t x,
                        std::uint16_t source, std::uint16_t count) {
  work_area& work = ctx.work;
  vga_planes& vga = ctx.screen.planes;
  const auto column = static_cast<std::uint16_t>(x);
  auto destination = static_cast<std::uint16_t>(row_address(work, y) + column / 8);
  const std::uint8_t* pixels = work_bytes(work) + source;
  std::uint16_t pending = count;
  work.pending_count.set(pending);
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
    work.pending_count.set(pending);
    ++destination;
  }

  // Whole bytes, at most one staging area's worth (80 bytes) at a time, so a
  // segment wider than the staging is drawn in pieces with the same result.
  for (std::uint16_t whole = pending / 8; whole != 0;) {
    const auto piece = std::min<std::uint16_t>(whole, kPlaneStagingRun);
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

void write_row_unchained256(const decode_context& ctx, std::int16_t y, std::int16_t x,
                            std::uint16_t source, std::uint16_t count) {
  vga_planes& vga = ctx.screen.planes;
  const auto column = static_cast<std::uint16_t>(x);
  const auto destination = static_cast<std::uint16_t>(row_address(ctx.work, y) + column / 4);
  platform::port_write(vga, platform::kSequencerIndexPort, platform::kMapMaskIndex);
  write_unchained(vga, destination, column % 4, work_bytes(ctx.work) + source, count);
}

}  // namespace qelto::gif
