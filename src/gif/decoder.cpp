#include "gif/decoder.h"

#include <utility>

#include "gif/decode_context.h"
#include "gif/decoder_state.h"
#include "gif/gif_file.h"
#include "gif/lzw.h"
#include "gif/row_output.h"
#include "gif/stream_reader.h"
#include "gif/work_area.h"
#include "platform/display.h"

namespace qelto::gif {

namespace {

// Corners in any order; the window misses the display when it lies wholly
// off it, otherwise it is cut to the display. Signed 16-bit throughout.
bool normalise_clip_window(work_area& work, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                           std::int16_t y2, std::int16_t max_x, std::int16_t max_y) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 < 0 || x1 > max_x || y2 < 0 || y1 > max_y) return false;
  work.clip_left.set(x1 < 0 ? std::int16_t{0} : x1);
  work.clip_top.set(y1 < 0 ? std::int16_t{0} : y1);
  work.clip_right.set(x2 > max_x ? max_x : x2);
  work.clip_bottom.set(y2 > max_y ? max_y : y2);
  return true;
}

// Steps from the first fill of the buffer to the end of the image data; the
// file is open on return whatever the result.
status decode_open_file(const decode_context& ctx, std::uint8_t* colour_copy,
                        std::int16_t* colour_count_ref) {
  if (const status s = top_up_buffer(ctx.work, 1); s != status::ok) return s;
  if (const status s = read_gif_header(ctx.work, colour_copy, colour_count_ref); s != status::ok) {
    return s;
  }
  load_palette(ctx);
  const status result = decode_image_data(ctx);
  platform::notify(ctx.screen, platform::display_event::surface_drawn);
  return result;
}

}  // namespace

std::uint16_t query_work_size() { return kWorkParagraphs; }

std::int16_t decode_gif(void* work_area_block, const char* path, std::uint16_t display_layout,
                        std::uint16_t page_offset, std::uint16_t row_bytes,
                        std::int16_t display_max_x, std::int16_t display_max_y,
                        std::int16_t clip_x1, std::int16_t clip_y1, std::int16_t clip_x2,
                        std::int16_t clip_y2, std::int16_t shift_x, std::int16_t shift_y,
                        std::uint16_t palette_method, std::uint16_t keep_palette,
                        std::uint8_t* colour_copy, std::int16_t* colour_count_ref) {
  decoder_state& state = module_state();
  state.last_error = kNoError;
  work_area& work = lay_work_area(work_area_block);  // and clears it
  // The one place that records a failure.
  auto fail = [&](status s) -> std::int16_t {
    state.last_error = error_code(s);
    return -1;
  };

  if (display_layout > kUnchained256) return fail(status::bad_layout);
  work.row_writer.set(display_layout);
  const std::uint16_t colour_limit = display_layout == kPlanar16 ? 16 : 256;
  work.colour_limit.set(colour_limit);
  work.page_offset.set(page_offset);
  work.row_bytes.set(row_bytes);
  work.display_max_x.set(display_max_x);
  work.display_max_y.set(display_max_y);

  if (palette_method > kColourDac) return fail(status::bad_palette_method);
  if (palette_method == kPaletteRegisters && colour_limit > 16) {
    return fail(status::bad_palette_method);
  }
  work.palette_method.set(palette_method);
  work.keep_palette.set(static_cast<std::uint16_t>(keep_palette & 0xFF));

  work.shift_x.set(shift_x);
  work.shift_y.set(shift_y);
  if (!normalise_clip_window(work, clip_x1, clip_y1, clip_x2, clip_y2, display_max_x,
                             display_max_y)) {
    return 0;  // nothing of the picture could show
  }

  const decode_context ctx{work, state.strings, platform::active_display()};
  if (const status s = open_gif(work, path); s != status::ok) return fail(s);
  const status result = decode_open_file(ctx, colour_copy, colour_count_ref);
  const status closed = close_gif(work);
  // After a failure the first error is the one kept; a failed close alone is
  // recorded but does not change the result.
  if (result != status::ok) return fail(result);
  if (closed != status::ok) fail(closed);
  return 0;
}

std::int16_t query_last_error() { return module_state().last_error; }

std::int16_t decode_gif(void* work_area, const char* path, const decode_parameters& p) {
  return decode_gif(work_area, path, p.display_layout, p.page_offset, p.row_bytes, p.display_max_x,
                    p.display_max_y, p.clip_x1, p.clip_y1, p.clip_x2, p.clip_y2, p.shift_x,
                    p.shift_y, p.palette_method, p.keep_palette, p.colour_copy, p.colour_count_ref);
}

}  // namespace qelto::gif
