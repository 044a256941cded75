#include "pictures/prepare.h"

#include <optional>
#include <utility>

#include "pictures/drawn_content.h"
#include "pictures/fixed_colour_match.h"
#include "pictures/near_exact.h"
#include "pictures/pixel_art.h"
#include "pictures/screen_fit.h"

namespace qelto::pictures {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;

fit_settings fitting(const picture_settings& s, light_space light) {
  fit_settings f;
  f.fit = s.fit;
  f.aspect = s.aspect;
  f.crop = s.crop;
  f.light = light;
  return f;
}

// Classify, first part: pixel art, told from the image decoded whole at its
// own size (only an image of a size such art can have is decoded so).
std::optional<screen_picture> as_pixel_art(const opened_image& image) {
  if (!could_be_pixel_art(image.width(), image.height())) return std::nullopt;
  screen_picture shown;
  std::optional<rgba_image> art = pixel_art_reduced(decoded_whole(image, shown.notes));
  if (!art) return std::nullopt;
  shown.pixels = std::move(*art);
  shown.notes = {"taken as pixel art drawn at " + std::to_string(image.width() / kWidth) +
                 " x: one pixel a block, not scaled"};
  return shown;
}

}  // namespace

prepared_picture prepare_picture(const opened_image& image, const picture_settings& settings) {
  prepared_picture p;
  p.source_width = image.width();
  p.source_height = image.height();

  // Classify and fit: pixel art a pixel a block; otherwise fitted in linear
  // light, and a picture that then looks drawn (a screenshot, text, line art)
  // fitted again in sRGB, which keeps thin dark strokes dark (drawn_content.h).
  screen_picture shown;
  if (std::optional<screen_picture> art = as_pixel_art(image)) {
    p.kind = picture_kind::pixel_art;
    shown = std::move(*art);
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
