#include "encoder/encode_picture.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/error.h"

namespace qelto::encoder {

namespace {

static_assert(kRecordWidth == platform::kSurfaceWidth && kRecordHeight == platform::kSurfaceHeight);

// The file number as the channel takes it: rounded, halves to even; a value
// that is no integer the channel knows becomes 0, which it refuses.
int channel_number(float file_number) {
  const float rounded = std::nearbyint(file_number);
  if (!(rounded >= platform::kFirstFileNumber && rounded <= platform::kLastFileNumber)) return 0;
  return static_cast<int>(rounded);
}

}  // namespace

void encode_picture(platform::display& screen, platform::channel_table& channels, std::string_view path,
                    float file_number) {
  const int number = channel_number(file_number);
  platform::open_for_append(channels, path, number);
  // Reading a pixel in the text state is an illegal function call.
  if (screen.state != platform::screen_state::graphics) platform::raise_error(platform::kIllegalFunctionCall);

  const auto surface = platform::surface(screen);
  std::array<std::uint8_t, kRowBytes> row;
  for (int y = 0; y < platform::kSurfaceHeight; ++y) {
    std::uint8_t* pixels = surface.data() + static_cast<std::size_t>(y) * platform::kSurfaceWidth;
    pack_row(std::span<const std::uint8_t, kRecordWidth>(pixels, kRecordWidth), row);
    // Every pixel read is blanked; the last point is the last pixel blanked.
    std::memset(pixels, 0, platform::kSurfaceWidth);
    screen.last_point = {platform::kSurfaceWidth - 1, static_cast<std::int16_t>(y)};
    // One string of the row's 160 bytes leaves the file exactly as 160
    // one-byte writes would: the channel writes a full buffer out when the
    // byte after it arrives, wherever that byte stands in a string.
    platform::write_bytes(channels, number,
                          std::string_view(reinterpret_cast<const char*>(row.data()), row.size()));
  }
  platform::close_channel(channels, number);
  platform::notify(screen, platform::display_event::surface_drawn);
}

}  // namespace qelto::encoder
