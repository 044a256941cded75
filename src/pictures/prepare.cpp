#include "pictures/prepare.h"

#include <cstring>
#include <optional>
#include <utility>

#include "pictures/drawn_content.h"
#include "pictures/fixed_colour_match.h"
#include "pictures/near_exact.h"
#include "pictures/pixel_art.h"
#include "pictures/pixel_art_fit.h"
#include "pictures/screen_fit.h"

namespace qelto::pictures {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;
constexpr int kHeight = platform::kSurfaceHeight;

fit_settings fitting(const picture_settings& s, light_space light) {
  fit_settings f;
  f.fit = s.fit;
  f.aspect = s.aspect;
  f.crop = s.crop;
  f.light = light;
  return f;
}

// The first lines decoded before a large image is decoded whole to look for
// pixel art (decoded_strip: the first the decoder gives, rows or, for a turned
// image, columns as shown): eight lines of blocks of art at 8 x; a photograph
// shows it is none within them.
constexpr int kStripRows = 64;

// Classify, first part: the image decoded at its own size when pixel art of
// its size could be shown as blocks (a large one only when its first rows
// leave room for art, or, where a strip costs a whole decode, when it is
// k x 320 by k x 200), and the grid of its blocks if it has one.
struct found_art {
  rgba_image decoded;  // the whole image, as shown; empty when not decoded
  std::vector<std::string> notes;
  std::optional<block_grid> grid;
};

found_art look_for_pixel_art(const opened_image& image) {
  found_art f;
  if (!could_be_pixel_art(image.width(), image.height())) return f;
  const bool large = double(image.width()) * image.height() > double(kWidth) * kHeight;
  if (large && !decodes_rows_alone(image)) {
    // A strip would cost a whole decode: only the screen's own multiples,
    // the likeliest art, are decoded whole to be looked at.
    if (screen_multiple(image.width(), image.height()) == 0) return f;
  } else if (large && std::min(image.width(), image.height()) > kStripRows) {
    rgba_image strip = decoded_strip(image, kStripRows, f.notes);
    clear_hidden_colours(strip);
    f.notes.clear();
    if (!strip_allows_pixel_art(strip)) return f;
  }
  f.decoded = decoded_whole(image, f.notes);
  clear_hidden_colours(f.decoded);
  f.grid = find_pixel_art(f.decoded);
  return f;
}

// Reduce, for pixel art: its colours chosen one pixel a block, by the same
// mapping as every picture's, the art laid on a screen of colour 0 (where
// no error is carried and nothing is dithered).
std::vector<std::uint8_t> reduce_art_colours(const rgba_image& art, dither_mode mode) {
  rgba_image screen{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 4, 0)};
  for (int y = 0; y < art.height; ++y)
    std::memcpy(&screen.pixels[std::size_t(y) * kWidth * 4], &art.pixels[std::size_t(y) * art.width * 4],
                std::size_t(art.width) * 4);
  const screen_indices indices = reduce_colours(screen, mode);
  std::vector<std::uint8_t> out(std::size_t(art.width) * art.height);
  for (int y = 0; y < art.height; ++y)
    std::memcpy(&out[std::size_t(y) * art.width], &indices[std::size_t(y) * kWidth], std::size_t(art.width));
  return out;
}

}  // namespace

prepared_picture prepare_picture(const opened_image& image, const picture_settings& settings) {
  prepared_picture p;
  p.source_width = image.width();
  p.source_height = image.height();

  // Classify: pixel art first, from the image as decoded.
  found_art art = look_for_pixel_art(image);
  if (art.grid) {
    // Fit and reduce, for pixel art: one pixel a block, coloured at that
    // size, shown at a whole scale with nearest neighbour (pixel_art_fit.h).
    p.kind = picture_kind::pixel_art;
    const art_placement placed = place_pixel_art(*art.grid, p.source_width, p.source_height, settings);
    if (!placed.cut.empty()) p.notes.push_back(placed.cut);
    p.notes.insert(p.notes.end(), art.notes.begin(), art.notes.end());
    p.notes.push_back(placed.note);
    const rgba_image blocks = one_pixel_a_block(art.decoded, *art.grid);
    p.indices = show_pixel_art(reduce_art_colours(blocks, settings.dither), *art.grid, placed);
    return p;
  }

  // Classify and fit, the rest: made for the screen (as decoded), else fitted
  // in linear light, and a picture that then looks drawn (a screenshot, text,
  // line art) fitted again in sRGB, which keeps thin dark strokes dark
  // (drawn_content.h).
  screen_picture shown;
  if (p.screen_sized() && !art.decoded.pixels.empty()) {
    p.kind = picture_kind::screen_sized;
    shown.pixels = std::move(art.decoded);
    shown.notes = std::move(art.notes);
  } else {
    shown = fit_to_screen(image, fitting(settings, light_space::linear));
    p.kind = p.screen_sized() ? picture_kind::screen_sized : picture_kind::photograph;
    if (p.kind == picture_kind::photograph && looks_drawn(shown.pixels)) {
      p.kind = picture_kind::drawn;
      shown = fit_to_screen(image, fitting(settings, light_space::srgb));
    }
  }
  if (!shown.cut.empty()) p.notes.push_back(shown.cut);
  p.notes.insert(p.notes.end(), shown.notes.begin(), shown.notes.end());

  // Reduce.
  p.indices = reduce_colours(shown.pixels, settings.dither);
  return p;
}

prepared_picture prepare_picture(const std::filesystem::path& image, const picture_settings& settings) {
  return prepare_picture(open_image(image), settings);
}

screen_indices reduce_colours(const rgba_image& picture, dither_mode mode) {
  // A picture all but in the fixed colours already (pixel art saved with a
  // palette a few steps off) takes the nearest colour: dithering would only
  // scatter noise over what that gives back exactly.
  if (is_near_exact(picture, fixed_colour_set())) mode = dither_mode::none;
  return map_to_fixed_colours(picture, mode);
}

}  // namespace qelto::pictures
