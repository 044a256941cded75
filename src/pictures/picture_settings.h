// How an ordinary image is made into a picture of the sixteen fixed colours:
// the choices a user makes (movingdat's --fit, --crop, --aspect and --dither),
// read by the prepare chain (prepare.h).
#pragma once

#include "pictures/dither.h"
#include "pictures/screen_fit.h"

namespace qelto::pictures {

struct picture_settings {
  fit_mode fit = fit_mode::fill;
  crop_mode crop = crop_mode::centre;
  pixel_aspect aspect = pixel_aspect::four_three;
  dither_mode dither = dither_mode::diffusion;
};

}  // namespace qelto::pictures
