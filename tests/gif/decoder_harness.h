// Calls decode_gif for the decoder tests: a display of their own, a work
// area, a temporary directory for fixture files, and the nineteen parameters
// with the converter's values unless a test changes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/palette_table.h"
#include "gif/decoder.h"
#include "gif/work_area.h"
#include "platform/display.h"
#include "support/gif_codes.h"
#include "support/temp_dir.h"

namespace qelto::test {

// The converter's settings: linear-256, page offset 0, 320 bytes a row,
// display 319 x 199, clip window (0, 0)-(319, 199), no shift, colour DAC,
// colours loaded, no colour copy.
struct decode_settings {
  std::uint16_t display_layout = gif::kLinear256;
  std::uint16_t page_offset = 0;
  std::uint16_t row_bytes = 320;
  std::int16_t display_max_x = 319;
  std::int16_t display_max_y = 199;
  std::int16_t clip_x1 = 0;
  std::int16_t clip_y1 = 0;
  std::int16_t clip_x2 = 319;
  std::int16_t clip_y2 = 199;
  std::int16_t shift_x = 0;
  std::int16_t shift_y = 0;
  std::uint16_t palette_method = gif::kColourDac;
  std::uint16_t keep_palette = 0;
  std::uint8_t* colour_copy = nullptr;
};

// What the caller's colour-count variable holds before a call: no value the
// decoder can write.
inline constexpr std::int16_t kColourCountUnset = 0x7777;

struct decode_outcome {
  std::int16_t result = 0;
  std::int16_t last_error = 0;
  std::int16_t colour_count = kColourCountUnset;
};

class decoder_harness {
 public:
  // A display in the graphics state with a blank surface and the converter's
  // fixed palette (its entries 0..15 from the palette digit table, the rest
  // black), and a work area of query_work_size() paragraphs.
  decoder_harness()
      : screen_(std::make_unique<platform::display>()),
        binding_(*screen_),
        work_(std::size_t{gif::query_work_size()} * 16, 0xA5) {
    screen_->state = platform::screen_state::graphics;
    driver::load_palette(*screen_);
  }

  // Decodes the file at `path`.
  decode_outcome decode(const std::string& path, const decode_settings& s = {}) {
    decode_outcome out;
    out.result = gif::decode_gif(work_.data(), path.c_str(), s.display_layout, s.page_offset,
                                 s.row_bytes, s.display_max_x, s.display_max_y, s.clip_x1,
                                 s.clip_y1, s.clip_x2, s.clip_y2, s.shift_x, s.shift_y,
                                 s.palette_method, s.keep_palette, s.colour_copy,
                                 &out.colour_count);
    out.last_error = gif::query_last_error();
    return out;
  }

  // Writes `bytes` to a new file in the temporary directory and decodes it.
  decode_outcome decode_bytes(std::span<const std::uint8_t> bytes, const decode_settings& s = {}) {
    const auto path = directory_ / ("fixture" + std::to_string(files_++) + ".gif");
    write_file(path, bytes);
    return decode(path.string(), s);
  }

  platform::display& screen() { return *screen_; }
  std::uint8_t* work() { return work_.data(); }
  const temp_dir& directory() const { return directory_; }
  // The surface pixel (x, y).
  std::uint8_t pixel(int x, int y) const {
    return screen_->memory[static_cast<std::size_t>(y) * platform::kSurfaceWidth + x];
  }

 private:
  temp_dir directory_;
  std::unique_ptr<platform::display> screen_;
  platform::display_binding binding_;
  std::vector<std::uint8_t> work_;
  int files_ = 0;
};

}  // namespace qelto::test
