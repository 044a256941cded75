// libFuzzer target for the whole image-input path: bytes to the fitted
// 320 x 200 picture (open_image_bytes, then fit_to_screen), every format and
// every reader behind it; and the prepare chain's look for pixel art (the
// first rows decoded, the whole image at its own size, its block grid and the
// art one pixel a block, placed on the screen), without the colour reduction.
//
// Input: byte 0 chooses the fitting (bits 0-1 fit, 2 aspect, 3-5 crop, 6
// light) and the file's name (bit 7: "fuzz.tga", which a TGA without its
// footer needs, else "fuzz"); the rest is the file. An image declaring more than kFuzzPixels is
// opened (its header read and checked) but not decoded: decoding it is slow,
// not wrong, and would pass libFuzzer's time limit. libvips (in the libvips
// reader, loaded from the build folder) runs one thread.
// Checked: the only failure is operation_error
// (a message, never a crash, a hang or a sanitizer report), and a fitted
// picture is 320 x 200 RGBA, decoded rows are the image's width, and a block
// grid's art fits the screen. A broken promise aborts with "have X, want Y".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "pictures/image_input.h"
#include "pictures/operation_error.h"
#include "pictures/pixel_art.h"
#include "pictures/pixel_art_fit.h"
#include "pictures/screen_fit.h"

namespace {

using namespace qelto::pictures;

constexpr std::uint64_t kFuzzPixels = 4'000'000;

[[noreturn]] void fail(const char* what, long have, long want) {
  std::fprintf(stderr, "image_input_fuzzer: %s: have %ld, want %ld\n", what, have, want);
  std::abort();
}

fit_settings settings_of(std::uint8_t b) {
  fit_settings s;
  s.fit = static_cast<fit_mode>((b & 3) % 3);
  s.aspect = (b & 4) ? pixel_aspect::square : pixel_aspect::four_three;
  s.crop = static_cast<crop_mode>(((b >> 3) & 7) % 6);
  s.light = (b & 64) ? light_space::srgb : light_space::linear;
  return s;
}

// The prepare chain's look for pixel art, as prepare.cpp takes it.
void look_for_pixel_art(const opened_image& image, const fit_settings& s) {
  if (!could_be_pixel_art(image.width(), image.height())) return;
  std::vector<std::string> notes;
  const rgba_image strip = decoded_strip(image, 64, notes);
  if (strip.pixels.size() != std::size_t(strip.width) * strip.height * 4 ||
      (strip.width != image.width() && strip.height != image.height()))
    fail("decoded strip's width", strip.width, image.width());
  strip_allows_pixel_art(strip);
  const rgba_image whole = decoded_whole(image, notes);
  const std::optional<block_grid> grid = find_pixel_art(whole);
  if (!grid) return;
  if (grid->art_width < 1 || grid->art_width > 320 || grid->art_height < 1 || grid->art_height > 200)
    fail("art width", grid->art_width, 320);
  const rgba_image art = one_pixel_a_block(whole, *grid);
  picture_settings settings;
  settings.fit = s.fit;
  settings.crop = s.crop;
  const art_placement placed = place_pixel_art(*grid, image.width(), image.height(), settings);
  show_pixel_art(std::vector<std::uint8_t>(art.pixels.size() / 4, 1), *grid, placed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const fit_settings s = settings_of(data[0]);
  try {
    const opened_image image = open_image_bytes(std::vector<std::uint8_t>(data + 1, data + size),
                                                  (data[0] & 0x80) ? "fuzz.tga" : "fuzz");
    const std::uint64_t pixels = std::uint64_t(image.width()) * std::uint64_t(image.height());
    if (image.width() < 1 || image.height() < 1 || pixels > kMaxImagePixels)
      fail("opened image's pixels", long(image.width()) * image.height(), long(kMaxImagePixels));
    if (pixels > kFuzzPixels) return 0;
    const screen_picture picture = fit_to_screen(image, s);
    if (picture.pixels.width != 320 || picture.pixels.height != 200)
      fail("fitted width", picture.pixels.width, 320);
    if (picture.pixels.pixels.size() != 320u * 200u * 4u)
      fail("fitted bytes", long(picture.pixels.pixels.size()), 320 * 200 * 4);
    look_for_pixel_art(image, s);
  } catch (const operation_error&) {
  }
  return 0;
}
