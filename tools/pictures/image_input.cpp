#include "pictures/image_input.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include <stb/stb_image.h>

#include "gif/gif_facts.h"
#include "pictures/input_file.h"
#include "pictures/operation_error.h"

namespace qelto::movingdat {
namespace {

constexpr int kChannels = 4;

struct stbi_deleter {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

bool starts_with(const std::vector<std::uint8_t>& bytes,
                 std::initializer_list<std::uint8_t> prefix) {
  if (bytes.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// stb_image decodes a JPEG cut short without complaint (the missing entropy
// data reads as zeros); a JPEG ends with its end-of-image marker FF D9, which
// cannot occur inside the byte-stuffed entropy data. Bytes after it are
// allowed, as other readers allow them.
bool jpeg_cut_short(const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = bytes.size(); i >= 2 + 2; --i)
    if (bytes[i - 2] == 0xFF && bytes[i - 1] == 0xD9) return false;
  return true;
}

// stb_image's own reasons, said for a modder.
std::string decode_reason(const char* stb_reason) {
  const std::string r = stb_reason ? stb_reason : "";
  if (r == "outofdata" || r == "bad zlib header" || r == "no IDAT" || r == "no image data" ||
      r == "truncated")
    return "truncated or damaged (" + r + ")";
  return "cannot decode: " + (r.empty() ? std::string("unknown reason") : r);
}

// Whether the bytes begin as one of the formats begins (TGA has no mark).
bool has_image_signature(const std::vector<std::uint8_t>& bytes) {
  return starts_with(bytes, {0x89, 'P', 'N', 'G'}) || starts_with(bytes, {0xFF, 0xD8, 0xFF}) ||
         starts_with(bytes, {'G', 'I', 'F', '8'}) || starts_with(bytes, {'B', 'M'}) ||
         (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6');
}

}  // namespace

rgba_image decode_image(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  if (bytes.empty()) throw operation_error(name + ": the file is empty, want an image");
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    throw operation_error(name + ": too large a file to read");
  const auto* data = bytes.data();
  const int size = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(data, size, &width, &height, &channels) == 0) {
    if (has_image_signature(bytes))
      throw operation_error(name + ": " + decode_reason(stbi_failure_reason()));
    throw operation_error(name +
                          ": not an image of a kind movingdat reads (it reads " +
                          std::string(kImageFormats) + ")");
  }
  if (width <= 0 || height <= 0)
    throw operation_error(name + ": the image has no pixels (" + std::to_string(width) + " x " +
                          std::to_string(height) + ")");
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  if (pixels > kMaxImagePixels)
    throw operation_error(name + ": too large to decode: " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels, at most " +
                          std::to_string(kMaxImagePixels) + " pixels");
  if (starts_with(bytes, {0xFF, 0xD8}) && jpeg_cut_short(bytes))
    throw operation_error(name + ": truncated (the JPEG ends before its end marker)");
  // stb_image shows a GIF cut short inside its image data as whole, the rest blank.
  if (starts_with(bytes, {'G', 'I', 'F', '8'}) &&
      !gif::read_gif_facts(bytes, gif::facts_extent::all_images).first_image_complete)
    throw operation_error(name + ": truncated (the GIF ends inside its first image)");

  int w = 0;
  int h = 0;
  std::unique_ptr<stbi_uc, stbi_deleter> decoded(
      stbi_load_from_memory(data, size, &w, &h, &channels, kChannels));
  if (!decoded) throw operation_error(name + ": " + decode_reason(stbi_failure_reason()));
  if (w != width || h != height)
    throw operation_error(name + ": cannot decode: the size changed while decoding");

  rgba_image image;
  image.width = w;
  image.height = h;
  image.pixels.assign(decoded.get(), decoded.get() + pixels * kChannels);
  return image;
}

rgba_image read_image(const std::filesystem::path& path) {
  // One byte more than the limit tells a too-large file without reading all of it.
  const file_start file = read_file_start(path, kMaxImageFileBytes + 1, "an image file");
  if (file.size > kMaxImageFileBytes)
    throw operation_error(path.string() + ": too large a file: more than " +
                          std::to_string(kMaxImageFileBytes >> 20) + " MiB");
  return decode_image(file.bytes, path.string());
}

}  // namespace qelto::movingdat
