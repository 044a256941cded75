#include "common/game_decode.h"

namespace qelto::common {

std::int16_t decode_picture(void* work_area, const std::string& gif_path) {
  const std::string path_with_nul = gif_path + '\0';
  std::int16_t colour_count = 0;  // the decoder fills it; nobody reads it
  gif::decode_parameters call = decoder_settings;
  call.colour_count_ref = &colour_count;
  return gif::decode_gif(work_area, path_with_nul.c_str(), call);
}

}  // namespace qelto::common
