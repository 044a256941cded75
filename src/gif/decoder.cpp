#include "gif/decoder.h"

#include <cstring>
#include <utility>

#include "gif/decoder_state.h"
#include "gif/gif_file.h"
#include "gif/lzw.h"
#include "gif/row_output.h"
#include "gif/stream_reader.h"
#include "gif/work_area.h"
#include "platform/display.h"

namespace qelto::gif {

namespace {

std::int16_t fail(std::int16_t code) {
  module_state().last_error = code;
  return -1;
}

// Corners in any order; the window misses the display when it lies wholly
// off it, otherwise it is cut to the display. Signed 16-bit throughout.
bool normalise_clip_window(std::uint8_t* work, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                           std::int16_t y2, std::int16_t max_x, std::int16_t max_y) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 < 0 || x1 > max_x || y2 < 0 || y1 > max_y) return false;
  store_i16(work, wa::kClipLeft, x1 < 0 ? std::int16_t{0} : x1);
  store_i16(work, wa::kClipTop, y1 < 0 ? std::int16_t{0} : y1);
  store_i16(work, wa::kClipRight, x2 > max_x ? max_x : x2);
  store_i16(work, wa::kClipBottom, y2 > max_y ? max_y : y2);
  return true;
}

// Steps from opening the file to decoding; the file is open on return
// whatever the result.
std::int16_t decode_open_file(std::uint8_t* work, std::uint8_t* colour_copy,
                              std::int16_t* colour_count_ref) {
  if (!top_up_buffer(work, 1)) return -1;  // the first fill of the empty buffer
  if (!read_gif_header(work, colour_copy, colour_count_ref)) return -1;
  load_palette(work);
  const bool ok = decode_image_data(work);
  platform::notify(platform::active_display(), platform::display_event::surface_drawn);
  return ok ? 0 : -1;
}

}  // namespace

std::uint16_t query_work_size() { return kWorkParagraphs; }

std::int16_t decode_gif(void* work_area, const char* path, std::uint16_t display_layout,
                        std::uint16_t page_offset, std::uint16_t row_bytes,
                        std::int16_t display_max_x, std::int16_t display_max_y,
                        std::int16_t clip_x1, std::int16_t clip_y1, std::int16_t clip_x2,
                        std::int16_t clip_y2, std::int16_t shift_x, std::int16_t shift_y,
                        std::uint16_t palette_method, std::uint16_t keep_palette,
                        std::uint8_t* colour_copy, std::int16_t* colour_count_ref) {
  decoder_state& state = module_state();
  state.last_error = kNoError;
  state.device_error = 0;
  auto* work = static_cast<std::uint8_t*>(work_area);
  std::memset(work, 0, kWorkAreaUsedBytes);

  if (display_layout > kUnchained256) return fail(kBadLayout);
  store_u16(work, wa::kRowWriter, display_layout);
  const std::uint16_t colour_limit = display_layout == kPlanar16 ? 16 : 256;
  store_u16(work, wa::kColourLimit, colour_limit);
  store_u16(work, wa::kPageOffset, page_offset);
  store_u16(work, wa::kRowBytes, row_bytes);
  store_i16(work, wa::kDisplayMaxX, display_max_x);
  store_i16(work, wa::kDisplayMaxY, display_max_y);

  if (palette_method > kColourDac) return fail(kBadPaletteMethod);
  if (palette_method == kPaletteRegisters && colour_limit > 16) return fail(kBadPaletteMethod);
  store_u8(work, wa::kPaletteMethod, static_cast<std::uint8_t>(palette_method));
  store_u8(work, wa::kKeepPalette, static_cast<std::uint8_t>(keep_palette & 0xFF));

  store_i16(work, wa::kShiftX, shift_x);
  store_i16(work, wa::kShiftY, shift_y);
  if (!normalise_clip_window(work, clip_x1, clip_y1, clip_x2, clip_y2, display_max_x,
                             display_max_y)) {
    return 0;  // nothing of the picture could show
  }

  if (!open_gif(work, path)) return -1;
  const std::int16_t result = decode_open_file(work, colour_copy, colour_count_ref);
  // A failed close is recorded but does not change the result; after a
  // failure the first error is the one kept.
  const std::int16_t error = state.last_error;
  if (!close_gif(work) && result != 0) state.last_error = error;
  return result;
}

std::int16_t query_last_error() { return module_state().last_error; }

std::int16_t decode_gif(void* work_area, const char* path, const decode_parameters& p) {
  return decode_gif(work_area, path, p.display_layout, p.page_offset, p.row_bytes, p.display_max_x,
                    p.display_max_y, p.clip_x1, p.clip_y1, p.clip_x2, p.clip_y2, p.shift_x,
                    p.shift_y, p.palette_method, p.keep_palette, p.colour_copy, p.colour_count_ref);
}

}  // namespace qelto::gif
