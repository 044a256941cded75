/*
 * Draws single row segments with the planar-16 and unchained-256 writers and compares the planes
 * with a pixel-by-pixel model of the same layout. The fixture owns the display, the string tables
 * and the work area, and both the writers and the model take page offset and row bytes from that
 * work area. Table cases set the page, snapshot the planes, compute the wanted planes from the
 * snapshot and only then call the writer. The remaining tests pin exact byte values, the register
 * state left behind and the work area bytes that may change.
 */
#include "gif/planar_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "gif/decode_context.h"
#include "gif/decoder.h"
#include "gif/planar_readback.h"
#include "gif/work_area.h"
#include "platform/display.h"

namespace qelto::gif {
namespace {

using platform::kPlaneCount;
using plane_memory = decltype(platform::vga_planes::plane);

// A display with a busy background in every plane, a work area set up as the
// decoder leaves it for the writers, and a line buffer of pseudo-random
// colour indices (all eight bits used, so dropped high bits show).
class PlanarWriters : public ::testing::Test {
 protected:
  PlanarWriters() {
    // The seed is fixed and the generator's sequence is set by the standard, so a failure comes
    // back with the same bytes on each run.
    std::mt19937 random(2024);
    for (auto& plane : screen_->planes.plane) {
      for (auto& byte : plane) byte = static_cast<std::uint8_t>(random());
    }
    // Only the line buffer gets random bytes; area_ lies over the same storage, so filling all of
    // it would overwrite its fields.
    for (std::size_t i = 0; i < kLineBufferBytes; ++i) {
      work_[kLineBufferOffset + i] = static_cast<std::uint8_t>(random());
    }
    set_page(0, 80);
  }

  void set_page(std::uint16_t page_offset, std::uint16_t row_bytes) {
    area_.page_offset.set(page_offset);
    area_.row_bytes.set(row_bytes);
  }
  std::uint16_t page_offset() const { return area_.page_offset.get(); }
  std::uint16_t row_bytes() const { return area_.row_bytes.get(); }
  // The writers' context: this test's work area and display.
  decode_context ctx() { return {area_, *strings_, *screen_}; }
  // source counts from the start of the work area, not of the line buffer, which is why callers
  // add kLineBufferOffset.
  std::uint8_t pixel(std::uint16_t source, int i) const { return work_[source + i]; }

  platform::vga_planes& vga() { return screen_->planes; }

  // What display memory must hold after a segment, worked out pixel by pixel.
  plane_memory expected_planar16(const plane_memory& before, std::int16_t y, std::int16_t x,
                                 std::uint16_t source, std::uint16_t count) const {
    // Starting from a copy of the old contents means bits outside the segment must keep their
    // background, so stray writes show up too.
    plane_memory after = before;
    // The cast wraps the row address at 65,536: page offset 0xFFF0 with y 1 and 80 row bytes gives
    // 65,600, hence 64.
    const auto row = static_cast<std::uint16_t>(page_offset() + y * row_bytes());
    for (int i = 0; i < count; ++i) {
      const int column = x + i;
      // Each byte address wraps again by itself: from row 0xFFF8, column 64 is 8 bytes on and
      // lands at offset 0.
      const auto at = static_cast<std::uint16_t>(row + column / 8);
      // The leftmost pixel of a byte is its highest bit: column 13 is byte 1, bit 2.
      const int bit = 7 - column % 8;
      for (int p = 0; p < kPlaneCount; ++p) {
        const int value = (pixel(source, i) >> p) & 1;
        after[p][at] = static_cast<std::uint8_t>((after[p][at] & ~(1 << bit)) | (value << bit));
      }
    }
    return after;
  }
  plane_memory expected_unchained(const plane_memory& before, std::int16_t y, std::int16_t x,
                                  std::uint16_t source, std::uint16_t count) const {
    plane_memory after = before;
    const auto row = static_cast<std::uint16_t>(page_offset() + y * row_bytes());
    for (int i = 0; i < count; ++i) {
      const int column = x + i;
      // The column's low two bits pick the plane and the rest the offset, so column 6 is plane 2,
      // offset 1. The index is stored whole, with all eight bits.
      after[column % 4][static_cast<std::uint16_t>(row + column / 4)] = pixel(source, i);
    }
    return after;
  }

  std::unique_ptr<platform::display> screen_ = std::make_unique<platform::display>();
  std::unique_ptr<string_tables> strings_ = std::make_unique<string_tables>();
  std::vector<std::uint8_t> work_ = std::vector<std::uint8_t>(kWorkAreaBytes, 0);
  // Must stay declared after work_, since members are initialised in declaration order and this
  // refers into the vector's storage. Resizing work_ later would leave the reference dangling.
  work_area& area_ = lay_work_area(work_.data());
};

// Where the first difference between two plane memories is, for failure messages.
std::string first_difference(const plane_memory& have, const plane_memory& want) {
  for (int p = 0; p < kPlaneCount; ++p) {
    for (std::size_t i = 0; i < have[p].size(); ++i) {
      if (have[p][i] != want[p][i]) {
        return "plane " + std::to_string(p) + " offset " + std::to_string(i) + ": have " +
               std::to_string(have[p][i]) + ", want " + std::to_string(want[p][i]);
      }
    }
  }
  return "none";
}

// One segment to draw: the page values go to set_page, the rest to the writer, with count in
// pixels. The source address is chosen by each test.
struct segment_case {
  const char* name;
  std::uint16_t page_offset;
  std::uint16_t row_bytes;
  std::int16_t y;
  std::int16_t x;
  std::uint16_t count;
};

// ---------------------------------------------------------------------------
// planar-16

TEST_F(PlanarWriters, Planar16SegmentsChangeExactlyTheirPixels) {
  const segment_case cases[] = {
      {"x 3 count 2: two pixels inside byte 0", 0, 80, 0, 3, 2},
      {"x 5 count 20: 3 + 2 whole bytes + 1", 0, 80, 7, 5, 20},
      {"x 0 count 640: 80 whole bytes, no partial", 0, 80, 199, 0, 640},
      {"x 0 count 1", 0, 80, 1, 0, 1},
      {"x 7 count 1: last bit of a byte", 0, 80, 2, 7, 1},
      {"x 7 count 2: straddles two partial bytes", 0, 80, 3, 7, 2},
      {"x 1 count 6: inside one byte, both ends open", 0, 80, 4, 1, 6},
      {"x 8 count 8: one whole byte", 0, 80, 5, 8, 8},
      {"x 2 count 639: 6 + 79 whole bytes + 1", 0, 80, 6, 2, 639},
      {"page offset and row bytes of a second page", 0x8000, 40, 100, 13, 100},
      {"row address wraps modulo 65,536", 0xFFF0, 80, 1, 60, 200},
      {"segment runs over FFFFh", 0xFFF8, 80, 0, 3, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_page(c.page_offset, c.row_bytes);
    const auto source = static_cast<std::uint16_t>(kLineBufferOffset + 11);
    // The display carries over from case to case, so the snapshot is taken anew each time.
    const plane_memory before = vga().plane;
    const auto want = expected_planar16(before, c.y, c.x, source, c.count);

    write_row_planar16(ctx(), c.y, c.x, source, c.count);

    EXPECT_TRUE(vga().plane == want) << first_difference(vga().plane, want);
    // The pending count is left at the pixels behind the leading partial byte. For x 5, count 20
    // that byte takes 3 and 17 remain; for x 3, count 2 the minimum caps it at 2, leaving 0; an
    // aligned x leaves the full count.
    const int first_byte_pixels = c.x % 8 == 0 ? 0 : std::min<int>(8 - c.x % 8, c.count);
    EXPECT_EQ(area_.pending_count.get(), c.count - first_byte_pixels);
  }
}

TEST_F(PlanarWriters, Planar16ThreeAndFourTouchOnlyBitsFourAndThree) {
  for (int p = 0; p < kPlaneCount; ++p) vga().plane[p][0] = 0xA5;
  work_[kLineBufferOffset] = 0x05;      // planes 0 and 2
  work_[kLineBufferOffset + 1] = 0x0A;  // planes 1 and 3
  // Pixels 3 and 4 are covered by mask 0x18; the other six bits of 0xA5 must survive in each
  // plane.
  write_row_planar16(ctx(), 0, 3, kLineBufferOffset, 2);
  // 0xA5 = 1010 0101: bit 4 (pixel 3) and bit 3 (pixel 4) replaced.
  EXPECT_EQ(vga().plane[0][0], 0xB5);  // bit 4 set, bit 3 clear
  EXPECT_EQ(vga().plane[1][0], 0xAD);  // bit 4 clear, bit 3 set
  EXPECT_EQ(vga().plane[2][0], 0xB5);
  EXPECT_EQ(vga().plane[3][0], 0xAD);
}

TEST_F(PlanarWriters, Planar16DrawsColour31AsColour15) {
  std::fill_n(work_.begin() + kLineBufferOffset, 16, std::uint8_t{31});
  // Drawn from x 4, this pixel falls on column 7, the last bit of the leading partial byte.
  work_[kLineBufferOffset + 3] = 0xF0;  // only high bits: colour 0
  write_row_planar16(ctx(), 2, 4, kLineBufferOffset, 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(read_back_pixel(*screen_, kPlanar16, 0, 80, static_cast<std::uint16_t>(4 + i), 2),
              i == 3 ? 0 : 15)
        << "pixel " << i;
  }
}

TEST_F(PlanarWriters, Planar16LeavesAllPlanesAndAFullBitMaskSelected) {
  // From x 3 these counts end inside the first byte, exactly at its end, in a second partial byte,
  // and after two whole bytes (5 + 16).
  for (const std::uint16_t count : {1, 5, 8, 21}) {
    SCOPED_TRACE(count);
    // Both index registers are pointed elsewhere first; otherwise the values left by the previous
    // pass could satisfy the checks below.
    platform::port_write(vga(), platform::kSequencerIndexPort, 4);
    platform::port_write(vga(), platform::kGraphicsIndexPort, 5);
    write_row_planar16(ctx(), 1, 3, kLineBufferOffset, count);
    EXPECT_EQ(vga().map_mask, 0x0F);
    EXPECT_EQ(vga().bit_mask, 0xFF);
    EXPECT_EQ(vga().sequencer_index, platform::kMapMaskIndex);
    EXPECT_EQ(vga().graphics_index, platform::kBitMaskIndex);
  }
}

// A segment with more than 80 whole bytes is drawn in pieces: the same memory
// as drawing it as segments of at most 640 pixels, and nothing in the work
// area changes but the plane staging and the pending count.
TEST_F(PlanarWriters, Planar16OverWideSegmentMatchesPiecesAndStaysInTheStaging) {
  const segment_case cases[] = {
      {"81 whole bytes", 0, 200, 3, 0, 648},
      {"partial + 160 whole + partial", 0, 200, 9, 3, 1290},
      {"the whole line buffer", 0xFF00, 192, 0, 5, 1536},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_page(c.page_offset, c.row_bytes);
    // Places the segment so that its last pixel is index 1,535 of the line buffer: count 648
    // starts at index 888, count 1,536 at 0.
    const auto source = static_cast<std::uint16_t>(kLineBufferOffset + 1536 - c.count);
    const plane_memory before = vga().plane;

    // Reference: the first partial byte alone, then pieces of 640 pixels.
    int done = (8 - c.x % 8) % 8;
    // done is 5 for x 3. The outer modulo turns the 8 of an aligned x into 0, so no separate first
    // call is made.
    if (done != 0) {
      write_row_planar16(ctx(), c.y, c.x, source, static_cast<std::uint16_t>(done));
    }
    while (done < c.count) {
      // Past the partial byte each piece starts on a byte border, so 640 pixels are exactly 80
      // whole bytes. Count 1,290 from x 3 goes as 5, 640, 640 and 5.
      const int piece = std::min(640, c.count - done);
      write_row_planar16(ctx(), c.y, static_cast<std::int16_t>(c.x + done),
                         static_cast<std::uint16_t>(source + done),
                         static_cast<std::uint16_t>(piece));
      done += piece;
    }
    const plane_memory pieces = vga().plane;
    // The reference is itself checked against the model before the single call is measured by it.
    ASSERT_TRUE(pieces == expected_planar16(before, c.y, c.x, source, c.count));

    // The background is put back so that the single call has to draw everything itself.
    vga().plane = before;
    const std::vector<std::uint8_t> work_before = work_;
    write_row_planar16(ctx(), c.y, c.x, source, c.count);
    EXPECT_TRUE(vga().plane == pieces) << first_difference(vga().plane, pieces);

    for (std::size_t i = 0; i < work_.size(); ++i) {
      const bool staging = i >= offsetof(work_area, plane_staging) && i < offsetof(work_area, plane_staging) + kPlaneStagingBytes;
      // The pending count is 16 bits wide, so two bytes are exempt.
      const bool pending = i == offsetof(work_area, pending_count) || i == offsetof(work_area, pending_count) + 1;
      if (!staging && !pending) {
        ASSERT_EQ(work_[i], work_before[i]) << "work area byte " << i << " changed";
      }
    }
  }
}

// ---------------------------------------------------------------------------
// unchained-256

TEST_F(PlanarWriters, UnchainedSegmentsChangeExactlyTheirPixels) {
  const segment_case cases[] = {
      {"x 6 count 5", 0, 80, 0, 6, 5},
      {"count 1", 0, 80, 3, 9, 1},
      {"count 2 across a plane wrap", 0, 80, 3, 3, 2},
      {"x 0 count 320", 0, 80, 199, 0, 320},
      {"x 1 count 1535", 0, 400, 10, 1, 1535},
      {"row address wraps modulo 65,536", 0xFFE0, 100, 1, 250, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_page(c.page_offset, c.row_bytes);
    // Starting one index in, the 1,535-pixel case ends on the last byte of the line buffer.
    const auto source = static_cast<std::uint16_t>(kLineBufferOffset + 1);
    const plane_memory before = vga().plane;
    const auto want = expected_unchained(before, c.y, c.x, source, c.count);

    write_row_unchained256(ctx(), c.y, c.x, source, c.count);

    EXPECT_TRUE(vga().plane == want) << first_difference(vga().plane, want);
    // Planes are written in turn from the one holding x, at most four of them. For x 6, count 5
    // that is 2, 3, 0, 1, so plane 1 stays selected; count 1 stays on x's own plane.
    const int last_plane = (c.x + std::min<int>(c.count, 4) - 1) % 4;
    EXPECT_EQ(vga().map_mask, 1 << last_plane);
    EXPECT_EQ(vga().sequencer_index, platform::kMapMaskIndex);
  }
}

TEST_F(PlanarWriters, UnchainedSixToTenGoWhereTheLayoutPutsThem) {
  // The low digit of each value is its column, 6 to A. Pixel 10 shares plane 2 with pixel 6, one
  // byte further on.
  for (int i = 0; i < 5; ++i) work_[kLineBufferOffset + i] = static_cast<std::uint8_t>(0xC6 + i);
  write_row_unchained256(ctx(), 0, 6, kLineBufferOffset, 5);
  EXPECT_EQ(vga().plane[2][1], 0xC6);  // pixel 6
  EXPECT_EQ(vga().plane[3][1], 0xC7);  // pixel 7
  EXPECT_EQ(vga().plane[0][2], 0xC8);  // pixel 8
  EXPECT_EQ(vga().plane[1][2], 0xC9);  // pixel 9
  EXPECT_EQ(vga().plane[2][2], 0xCA);  // pixel 10
  EXPECT_EQ(vga().map_mask, 0x02);     // plane 1 was written last
}

}  // namespace
}  // namespace qelto::gif
