// TEMPORARY: replaced by the real decoder (work in progress). Fails every call.
#include "gif/decoder.h"

namespace qelto::gif {
namespace { std::int16_t g_last_error = 0; }
std::uint16_t query_work_size() { return kWorkParagraphs; }
std::int16_t decode_gif(void*, const char*, std::uint16_t, std::uint16_t, std::uint16_t,
                        std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t,
                        std::int16_t, std::int16_t, std::int16_t, std::uint16_t, std::uint16_t,
                        std::uint8_t*, std::int16_t*) {
  g_last_error = 131;
  return -1;
}
std::int16_t query_last_error() { return g_last_error; }
std::string describe_error(std::int16_t code) { return "error (" + std::to_string(code) + ")"; }
}  // namespace qelto::gif
