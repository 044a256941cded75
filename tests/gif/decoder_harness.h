// Calls decode_gif for the decoder tests: a display of their own, a work
// area, a temporary directory for fixture files, and the decoder's parameters
// (gif::decode_parameters: the converter's values unless a test changes them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/palette_table.h"
#include "gif/decoder.h"
#include "gif/work_area.h"
#include "platform/display.h"
#include "support/gif_codes.h"
#include "support/temp_dir.h"

namespace qelto::test {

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
    common::load_palette(*screen_);
  }

  // Decodes the file at `path`; the colour count goes to the outcome.
  decode_outcome decode(const std::string& path, gif::decode_parameters p = {}) {
    decode_outcome out;
    p.colour_count_ref = &out.colour_count;
    out.result = gif::decode_gif(work_.data(), path.c_str(), p);
    out.last_error = gif::query_last_error();
    return out;
  }

  // Writes `bytes` to a new file in the temporary directory and decodes it.
  decode_outcome decode_bytes(std::span<const std::uint8_t> bytes,
                              const gif::decode_parameters& s = {}) {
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
