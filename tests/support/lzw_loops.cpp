/*
 * Runs a GIF through the decoder's stages with a chosen LZW loop and keeps the screen surface and
 * work area, so that two runs can be compared byte by byte.
 */
#include "support/lzw_loops.h"

#include <cstddef>
#include <memory>

#include "gif/decode_context.h"
#include "gif/decoder.h"
#include "gif/decoder_state.h"
#include "gif/gif_file.h"
#include "gif/stream_reader.h"
#include "gif/work_area.h"
#include "platform/display.h"

namespace qelto::test {

lzw_loop_run run_lzw_loop(const std::string& path, gif::lzw_loop loop) {
  auto screen = std::make_unique<platform::display>();
  std::vector<std::uint8_t> block(gif::kWorkAreaBytes);
  // The work area is laid over block, so block must outlive it, and the snapshot at the end is
  // read straight from block.
  gif::work_area& work = gif::lay_work_area(block.data());
  work.row_writer.set(gif::kLinear256);
  work.colour_limit.set(std::uint16_t{256});
  work.row_bytes.set(std::uint16_t{320});
  // Clip limits are inclusive: 319 and 199 bound a 320 x 200 screen.
  work.clip_right.set(std::int16_t{319});
  work.clip_bottom.set(std::int16_t{199});
  const gif::decode_context ctx{work, gif::module_state().strings, *screen};
  lzw_loop_run run;
  if (gif::open_gif(work, path.c_str()) == gif::status::ok) {
    if (gif::top_up_buffer(work, 1) == gif::status::ok &&
        gif::read_gif_header(work, nullptr, nullptr) == gif::status::ok) {
      run.result = gif::decode_image_data(ctx, loop);
      run.decoded = true;
    }
    // Closes the file whenever it was opened, even if its header failed. result then keeps its
    // initial ok, so look at decoded first.
    run.closed = gif::close_gif(work) == gif::status::ok;
  }
  const auto surface = platform::surface(*screen);
  run.surface.assign(surface.begin(), surface.end());
  run.work.assign(block.begin(), block.begin() + gif::kWorkAreaUsedBytes);
  return run;
}

long first_work_area_difference(const lzw_loop_run& fast, const lzw_loop_run& plain, bool with_end_of_file) {
  const std::size_t at = offsetof(gif::work_area, line_position);
  // Joins the 16-bit field from its two bytes, low byte first. It holds an offset into the work
  // area, so it compares directly with i.
  const std::size_t line_position = plain.work[at] | (plain.work[at + 1] << 8);
  const std::size_t line_buffer_end = gif::kLineBufferOffset + gif::kLineBufferBytes;
  const std::size_t end_of_file = offsetof(gif::work_area, end_of_file);
  for (std::size_t i = offsetof(gif::work_area, file_handle); i < offsetof(gif::work_area, string_stack); ++i) {
    if (i >= line_position && i < line_buffer_end) continue;
    // The flag takes two bytes, and both are skipped.
    if (!with_end_of_file && (i == end_of_file || i == end_of_file + 1)) continue;
    if (fast.work[i] != plain.work[i]) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace qelto::test
