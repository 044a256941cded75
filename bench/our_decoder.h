// decode_gif as the converter calls it: its own display bound and in the
// graphics state, its own work area, the driver's settings (linear-256, page
// offset 0, 320 bytes a row, display 319 x 199, clip window 0,0 to 319,199,
// no shift, colour DAC, colours loaded, no colour copy).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pictures.h"
#include "platform/display.h"

namespace qelto::bench {

class our_decoder {
 public:
  our_decoder();
  our_decoder(const our_decoder&) = delete;
  our_decoder& operator=(const our_decoder&) = delete;

  // decode_gif's result, 0 or -1.
  std::int16_t decode(const std::string& path);

  // "" when decoding `path` onto a blank surface gives the picture's indices
  // at its place and 0 elsewhere, its colours (as 6-bit values) in the
  // palette and its colour count; else what differs.
  std::string check(const std::string& path, const picture& expected);

  platform::display& screen() { return *screen_; }

 private:
  std::unique_ptr<platform::display> screen_;
  platform::display_binding binding_;
  std::vector<std::uint8_t> work_area_;
  std::int16_t colour_count_ = 0;
};

}  // namespace qelto::bench
