#include "gif/row_output.h"

#include <cstring>

#include "gif/decoder.h"
#include "gif/planar_writers.h"
#include "gif/work_area.h"
#include "platform/display.h"

namespace qelto::gif {

namespace {

// Signed 16-bit sums wrap as the 16-bit arithmetic of the row counters does.
inline std::int16_t add16(int a, int b) { return static_cast<std::int16_t>(a + b); }

// First row and row step of interlace passes 1 to 3 (pass 0 starts at the
// image top with step 8), GIF89a appendix E.
constexpr std::int16_t kPassOffset[4] = {0, 4, 2, 1};
constexpr std::int16_t kPassStep[4] = {8, 8, 4, 2};

void draw_row(std::uint8_t* work) {
  const std::int16_t y = add16(load_i16(work, wa::kCurrentRow), load_i16(work, wa::kShiftY));
  if (y < load_i16(work, wa::kClipTop) || y > load_i16(work, wa::kClipBottom)) return;

  const std::uint16_t line_start = load_u16(work, wa::kLineStart);
  const std::uint16_t line_end = load_u16(work, wa::kLineEnd);
  const std::int16_t shift_x = load_i16(work, wa::kShiftX);
  std::int16_t first = add16(line_start - wa::kLineBuffer, shift_x);
  std::int16_t last = add16(line_end - wa::kLineBuffer - 1, shift_x);
  const std::int16_t clip_left = load_i16(work, wa::kClipLeft);
  const std::int16_t clip_right = load_i16(work, wa::kClipRight);
  if (first > clip_right || last < clip_left) return;
  std::uint16_t source = line_start;
  if (first < clip_left) {
    source = static_cast<std::uint16_t>(source + (clip_left - first));
    first = clip_left;
  }
  if (last > clip_right) last = clip_right;
  // A row whose coordinates wrapped between its ends (first > last) shows
  // nothing; otherwise the segment lies within the image's pixels.
  if (first > last) return;
  auto count = static_cast<std::uint16_t>(last - first + 1);
  if (source + count > line_end) count = static_cast<std::uint16_t>(line_end - source);

  switch (load_u16(work, wa::kRowWriter)) {
    case kPlanar16: write_row_planar16(work, y, first, source, count); break;
    case kUnchained256: write_row_unchained256(work, y, first, source, count); break;
    default: write_row_linear256(work, y, first, source, count); break;
  }
}

bool advance_row(std::uint8_t* work) {
  std::int16_t row = load_i16(work, wa::kCurrentRow);
  if (load_u8(work, wa::kInterlaced) == 0) {
    row = add16(row, 1);
    store_i16(work, wa::kCurrentRow, row);
    // Rows below the window would never show: stop reading there.
    return add16(row, load_i16(work, wa::kShiftY)) <= load_i16(work, wa::kClipBottom);
  }
  std::uint16_t pass = load_u16(work, wa::kInterlacePass);
  std::int16_t step = load_i16(work, wa::kRowStep);
  std::int16_t next = add16(row, step);
  const std::int16_t bottom = load_i16(work, wa::kImageBottom);
  const std::int16_t top = load_i16(work, wa::kImageTop);
  // Passes whose first row already lies at or below the image bottom are
  // passed over; after the last pass rows go on by 2 below the image.
  while (next >= bottom && pass < 4) {
    ++pass;
    if (pass < 4) {
      next = add16(top, kPassOffset[pass]);
      step = kPassStep[pass];
    }
  }
  store_u16(work, wa::kInterlacePass, pass);
  store_i16(work, wa::kRowStep, step);
  store_i16(work, wa::kCurrentRow, next);
  return true;
}

}  // namespace

bool row_complete(std::uint8_t* work) {
  draw_row(work);
  const bool go_on = advance_row(work);
  store_u16(work, wa::kLinePosition, load_u16(work, wa::kLineStart));
  return go_on;
}

void write_row_linear256(std::uint8_t* work, std::int16_t y, std::int16_t x,
                         std::uint16_t source, std::uint16_t count) {
  auto& memory = platform::active_display().memory;
  // The high half of y * row_bytes is dropped, as a 16-bit multiply drops it.
  const auto offset = static_cast<std::uint16_t>(
      load_u16(work, wa::kPageOffset) +
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(y) * load_u16(work, wa::kRowBytes)) +
      static_cast<std::uint16_t>(x));
  const std::uint8_t* from = work + source;
  if (std::size_t{offset} + count <= memory.size()) {
    std::memcpy(memory.data() + offset, from, count);
    return;
  }
  std::uint16_t to = offset;
  for (std::uint16_t i = 0; i < count; ++i) memory[to++] = from[i];  // wraps at 65,536
}

void load_palette(std::uint8_t* work) {
  if (load_u8(work, wa::kKeepPalette) != 0 || load_u8(work, wa::kNoGlobalTable) != 0) return;
  auto& screen = platform::active_display();
  const std::uint16_t colours = load_u16(work, wa::kColourCount);
  std::uint8_t* table = work + wa::kColourTable;
  if (load_u8(work, wa::kPaletteMethod) == kColourDac) {
    // 8-bit components to the DAC's 6 bits: the low two bits are dropped.
    for (std::uint16_t i = 0; i < colours * 3; ++i) table[i] = static_cast<std::uint8_t>(table[i] >> 2);
    platform::set_palette_block(screen, 0, colours, table);
    return;
  }
  // EGA palette value: bits 7 and 6 of red give 4 and 32, of green 2 and 16,
  // of blue 1 and 8. Only 16-colour layouts come here, so colours <= 16.
  for (std::uint16_t i = 0; i < colours && i < screen.ega_palette_registers.size(); ++i) {
    const std::uint8_t red = table[3 * i], green = table[3 * i + 1], blue = table[3 * i + 2];
    screen.ega_palette_registers[i] = static_cast<std::uint8_t>(
        ((red & 0x80) ? 4 : 0) | ((red & 0x40) ? 32 : 0) | ((green & 0x80) ? 2 : 0) |
        ((green & 0x40) ? 16 : 0) | ((blue & 0x80) ? 1 : 0) | ((blue & 0x40) ? 8 : 0));
  }
  platform::notify(screen, platform::display_event::palette_loaded);
}

}  // namespace qelto::gif
