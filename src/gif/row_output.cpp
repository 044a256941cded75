#include "gif/row_output.h"

#include <cstring>

#include "gif/decoder_codes.h"
#include "gif/planar_writers.h"
#include "platform/display.h"

namespace qelto::gif {

namespace {

// Signed 16-bit sums wrap as the 16-bit arithmetic of the row counters does.
inline std::int16_t add16(int a, int b) { return static_cast<std::int16_t>(a + b); }

// First row and row step of interlace passes 1 to 3 (pass 0 starts at the
// image top with step 8), GIF89a appendix E.
constexpr std::int16_t kPassOffset[4] = {0, 4, 2, 1};
constexpr std::int16_t kPassStep[4] = {8, 8, 4, 2};

void draw_row(const decode_context& ctx) {
  const work_area& work = ctx.work;
  const std::int16_t y = add16(work.current_row.get_signed(), work.shift_y.get_signed());
  if (y < work.clip_top.get_signed() || y > work.clip_bottom.get_signed()) return;

  const std::uint16_t line_start = work.line_start.get();
  const std::uint16_t line_end = work.line_end.get();
  const std::int16_t shift_x = work.shift_x.get_signed();
  std::int16_t first = add16(line_start - kLineBufferOffset, shift_x);
  std::int16_t last = add16(line_end - kLineBufferOffset - 1, shift_x);
  const std::int16_t clip_left = work.clip_left.get_signed();
  const std::int16_t clip_right = work.clip_right.get_signed();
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

  switch (work.row_writer.get()) {
    case kPlanar16: write_row_planar16(ctx, y, first, source, count); break;
    case kUnchained256: write_row_unchained256(ctx, y, first, source, count); break;
    default: write_row_linear256(ctx, y, first, source, count); break;
  }
}

bool advance_row(work_area& work) {
  std::int16_t row = work.current_row.get_signed();
  if (work.interlaced.get() == 0) {
    row = add16(row, 1);
    work.current_row.set(row);
    // Rows below the window would never show: stop reading there.
    return add16(row, work.shift_y.get_signed()) <= work.clip_bottom.get_signed();
  }
  std::uint16_t pass = work.interlace_pass.get();
  std::int16_t step = work.row_step.get_signed();
  std::int16_t next = add16(row, step);
  const std::int16_t bottom = work.image_bottom.get_signed();
  const std::int16_t top = work.image_top.get_signed();
  // Passes whose first row already lies at or below the image bottom are
  // passed over; after the last pass rows go on by 2 below the image.
  while (next >= bottom && pass < 4) {
    ++pass;
    if (pass < 4) {
      next = add16(top, kPassOffset[pass]);
      step = kPassStep[pass];
    }
  }
  work.interlace_pass.set(pass);
  work.row_step.set(step);
  work.current_row.set(next);
  return true;
}

}  // namespace

bool row_complete(const decode_context& ctx) {
  draw_row(ctx);
  const bool go_on = advance_row(ctx.work);
  ctx.work.line_position.set(ctx.work.line_start.get());
  return go_on;
}

void write_row_linear256(const decode_context& ctx, std::int16_t y, std::int16_t x,
                         std::uint16_t source, std::uint16_t count) {
  auto& memory = ctx.screen.memory;
  // The high half of y * row_bytes is dropped, as a 16-bit multiply drops it.
  const auto offset = static_cast<std::uint16_t>(
      ctx.work.page_offset.get() +
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(y) * ctx.work.row_bytes.get()) +
      static_cast<std::uint16_t>(x));
  const std::uint8_t* from = work_bytes(ctx.work) + source;
  if (std::size_t{offset} + count <= memory.size()) {
    std::memcpy(memory.data() + offset, from, count);
    return;
  }
  std::uint16_t to = offset;
  for (std::uint16_t i = 0; i < count; ++i) memory[to++] = from[i];  // wraps at 65,536
}

void load_palette(const decode_context& ctx) {
  work_area& work = ctx.work;
  if ((work.keep_palette.get() & 0xFF) != 0 || work.no_global_table.get() != 0) return;
  platform::display& screen = ctx.screen;
  const std::uint16_t colours = work.colour_count.get();
  std::uint8_t* table = work.colour_table;
  if (work.palette_method.get() == kColourDac) {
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
