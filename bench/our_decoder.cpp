/*
 * Runs decode_gif against a display this object owns and compares what it left there with the
 * source picture. The constructor binds the display and enters graphics mode; after that decode
 * can be called repeatedly, reusing the same display and work area. check goes through the same
 * decode, then reads the surface, the palette and the stored colour count.
 */
#include "our_decoder.h"

#include <algorithm>

#include "gif/decoder.h"

namespace qelto::bench {

// binding_ is given *screen_, so screen_ has to stay declared before it.
our_decoder::our_decoder()
    : screen_(std::make_unique<platform::display>()),
      binding_(*screen_),
      work_area_(std::size_t{gif::query_work_size()} * 16) {
  platform::enter_graphics_mode(*screen_);
}

std::int16_t our_decoder::decode(const std::string& path) {
  gif::decode_parameters p;
  p.colour_count_ref = &colour_count_;
  return gif::decode_gif(work_area_.data(), path.c_str(), p);
}

std::string our_decoder::check(const std::string& path, const picture& expected) {
  auto surface = platform::surface(*screen_);
  std::fill(surface.begin(), surface.end(), std::uint8_t{0});
  // Cleared so that a count left by an earlier decode cannot pass for this one's.
  colour_count_ = 0;
  if (decode(path) != 0) return "decode_gif failed: " + gif::describe_error(gif::query_last_error());
  if (colour_count_ != expected.colours)
    return "colour count: have " + std::to_string(colour_count_) + ", want " + std::to_string(expected.colours);
  for (int y = 0; y < platform::kSurfaceHeight; ++y)
    for (int x = 0; x < platform::kSurfaceWidth; ++x) {
      const int want = x < expected.width && y < expected.height ? expected.at(x, y) : 0;
      const int have = surface[static_cast<std::size_t>(y) * platform::kSurfaceWidth + x];
      if (have != want)
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): have " + std::to_string(have) +
               ", want " + std::to_string(want);
    }
  for (int c = 0; c < expected.colours; ++c) {
    // The palette holds 6-bit components, so the low two bits are dropped: 255 becomes 63 and 17
    // becomes 4.
    const platform::rgb6 want{static_cast<std::uint8_t>(expected.rgb[3 * c] >> 2),
                              static_cast<std::uint8_t>(expected.rgb[3 * c + 1] >> 2),
                              static_cast<std::uint8_t>(expected.rgb[3 * c + 2] >> 2)};
    if (!(screen_->palette[c] == want)) return "palette entry " + std::to_string(c) + " differs";
  }
  return "";
}

}  // namespace qelto::bench
