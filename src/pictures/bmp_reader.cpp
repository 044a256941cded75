#include "pictures/bmp_reader.h"

#include <string_view>

#include "common/counts.h"
#include "pictures/image_reader.h"
#include "pictures/operation_error.h"

#if QELTO_HAVE_WUFFS
#include "pictures/bmp_wuffs.h"
#endif

namespace qelto::pictures {
#if QELTO_HAVE_WUFFS
namespace {

[[noreturn]] void refuse(const std::string& name, std::string_view wuffs_status) {
  // "$base: short read" and "#bmp: truncated input": the file ends early.
  if (wuffs_status.find("short read") != std::string_view::npos ||
      wuffs_status.find("truncated") != std::string_view::npos)
    throw operation_error(name + ": truncated (the BMP ends before its last pixel)");
  std::string_view reason = wuffs_status;
  if (const auto colon = reason.find(": "); colon != std::string_view::npos) reason.remove_prefix(colon + 2);
  throw operation_error(name + ": cannot read the BMP: " + std::string(reason));
}

}  // namespace
#endif

bool bmp_readable() { return QELTO_HAVE_WUFFS != 0; }

rgba_image read_bmp(std::span<const std::uint8_t> bytes, const std::string& name) {
#if QELTO_HAVE_WUFFS
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (const char* e = qelto_bmp_size(bytes.data(), bytes.size(), &width, &height)) refuse(name, e);
  const std::uint64_t pixels = std::uint64_t{width} * height;
  check_pixel_limit(width, height, name);
  rgba_image image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.assign(static_cast<std::size_t>(pixels) * 4, 0);
  if (const char* e = qelto_bmp_decode(bytes.data(), bytes.size(), image.pixels.data(), image.pixels.size()))
    refuse(name, e);
  return image;
#else
  (void)bytes;
  throw operation_error(name + ": this movingdat was built without its BMP reader (Wuffs); "
                        "convert the file first, e.g. `convert " + name + " OUT.png`");
#endif
}

}  // namespace qelto::pictures
