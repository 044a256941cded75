// TEMPORARY: replaced by the planar writers (work in progress). Draws nothing.
#include "gif/planar_writers.h"

namespace qelto::gif {
void write_row_planar16(std::uint8_t*, std::int16_t, std::int16_t, std::uint16_t, std::uint16_t) {}
void write_row_unchained256(std::uint8_t*, std::int16_t, std::int16_t, std::uint16_t,
                            std::uint16_t) {}
}  // namespace qelto::gif
