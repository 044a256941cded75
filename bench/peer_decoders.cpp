/*
 * Decodes the same GIF with giflib, stb_image and, where built in, Wuffs, either checking the
 * result against the source picture or just repeating the work for the timer. The checks stop at
 * the first difference and return it as text. The giflib and stb_image functions open the file and
 * free their results on every call, while wuffs_decoder keeps its buffers between calls: load or
 * decode_file fills the bytes, and the decode that follows reads them.
 */
#include "peer_decoders.h"

#include <gif_lib.h>
#include <stb/stb_image.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef QELTO_BENCH_HAVE_WUFFS
#include "wuffs_peer.h"
#endif

namespace qelto::bench {
namespace {

std::string at_pixel(int x, int y, const std::string& have, const std::string& want) {
  char where[48];
  std::snprintf(where, sizeof where, "pixel (%d, %d): ", x, y);
  return where + std::string("have ") + have + ", want " + want;
}

std::string rgb_text(const unsigned char* c) {
  char text[24];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c[0], c[1], c[2]);
  return text;
}

// Closes the file on every return path of check_giflib once it is open; the result of the close is
// ignored.
struct gif_closer {
  void operator()(GifFileType* file) const {
    int error = 0;
    DGifCloseFile(file, &error);
  }
};

}  // namespace

std::string check_giflib(const std::string& path, const picture& expected) {
  int error = 0;
  std::unique_ptr<GifFileType, gif_closer> file(DGifOpenFileName(path.c_str(), &error));
  if (!file) return std::string("DGifOpenFileName failed: ") + GifErrorString(error);
  if (DGifSlurp(file.get()) != GIF_OK) return std::string("DGifSlurp failed: ") + GifErrorString(file->Error);
  if (file->ImageCount < 1) return "no image";
  const SavedImage& image = file->SavedImages[0];
  if (image.ImageDesc.Width != expected.width || image.ImageDesc.Height != expected.height)
    return "size: have " + std::to_string(image.ImageDesc.Width) + "x" + std::to_string(image.ImageDesc.Height) +
           ", want " + std::to_string(expected.width) + "x" + std::to_string(expected.height);
  // The global table is the one compared. ColorCount is the table size stored in the file, a power
  // of two, so it can match only a picture whose own count is one, such as 16 or 256.
  const ColorMapObject* map = file->SColorMap;
  if (map == nullptr || map->ColorCount != expected.colours)
    return "colour table: have " + std::to_string(map ? map->ColorCount : 0) + " entries, want " +
           std::to_string(expected.colours);
  for (int c = 0; c < expected.colours; ++c) {
    const unsigned char have[3] = {map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue};
    if (std::equal(have, have + 3, expected.rgb.begin() + 3 * c) == false)
      return "colour " + std::to_string(c) + ": have " + rgb_text(have) + ", want " +
             rgb_text(expected.rgb.data() + 3 * c);
  }
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      const int have = image.RasterBits[static_cast<std::size_t>(y) * expected.width + x];
      if (have != expected.at(x, y))
        return at_pixel(x, y, std::to_string(have), std::to_string(expected.at(x, y)));
    }
  return "";
}

bool decode_with_giflib(const std::string& path) {
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  if (file == nullptr) return false;
  // The image count is tested before SavedImages[0] is touched below, as an opened file may hold
  // no image.
  const bool slurped = DGifSlurp(file) == GIF_OK && file->ImageCount >= 1;
  if (slurped) benchmark::DoNotOptimize(file->SavedImages[0].RasterBits[0]);
  // The close stands on the left of && so that it runs even when slurping failed.
  return DGifCloseFile(file, &error) == GIF_OK && slurped;
}

std::string check_stb_image(const std::string& path, const picture& expected) {
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> rgba(stbi_load(path.c_str(), &width, &height, &channels, 0),
                                                       stbi_image_free);
  if (!rgba) return std::string("stbi_load failed: ") + stbi_failure_reason();
  if (width != expected.width || height != expected.height)
    return "size: have " + std::to_string(width) + "x" + std::to_string(height) + ", want " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  // Three bytes are compared at each pixel, so fewer channels would mix neighbouring pixels into
  // one colour.
  if (channels < 3) return "channels: have " + std::to_string(channels) + ", want 3 or 4";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Pixels are channels bytes apart: at width 320 with 4 channels, pixel (5, 2) starts at byte
      // (2 * 320 + 5) * 4 = 2580. A fourth byte, alpha, is not compared.
      const unsigned char* have = rgba.get() + (static_cast<std::size_t>(y) * width + x) * channels;
      const unsigned char* want = expected.rgb.data() + 3 * expected.at(x, y);
      if (!std::equal(want, want + 3, have)) return at_pixel(x, y, rgb_text(have), rgb_text(want));
    }
  return "";
}

bool decode_with_stb_image(const std::string& path, int width, int height) {
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 0);
  if (pixels == nullptr) return false;
  benchmark::DoNotOptimize(pixels[0]);
  stbi_image_free(pixels);
  return w == width && h == height;
}

namespace {

constexpr std::size_t kWuffsPaletteBytes = 1024;                        // 256 BGRA entries
// 1,024 + 2,359,296 = 2,360,320 bytes. A 320 x 200 picture needs 65,024 of them.
constexpr std::size_t kWuffsPixelBytes = kWuffsPaletteBytes + 1536 * 1536;  // any picture here
constexpr std::size_t kWuffsWorkBytes = 1 << 16;

// The whole file into `bytes` (resized to its size): open, fstat, read until
// the end, close. "" or what failed.
std::string read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
  struct stat info {};
  std::string failure;
  if (::fstat(fd, &info) != 0) {
    failure = "cannot stat " + path + ": " + std::strerror(errno);
  } else {
    // A repeated read of a file no larger than before reuses the vector's capacity, so later timed
    // runs do not allocate here.
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (got < 0 && errno == EINTR) continue;
      // A return of 0 means the file ended before the size fstat gave; treating it as a failure
      // also keeps the loop from running forever.
      if (got <= 0) {
        failure = "cannot read " + path;
        break;
      }
      have += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  return failure;
}

}  // namespace

wuffs_decoder::wuffs_decoder() : pixels_(kWuffsPixelBytes), workbuf_(kWuffsWorkBytes) {
#ifdef QELTO_BENCH_HAVE_WUFFS
  // Rounds the size up to whole max_align_t units, which gives the decoder object the strictest
  // ordinary alignment. With 32-byte units, 100 bytes become (100 + 31) / 32 = 4 units.
  const std::size_t units = (qelto_wuffs_decoder_size() + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  decoder_ = std::make_unique<std::max_align_t[]>(units);
#endif
}

wuffs_decoder::~wuffs_decoder() = default;

std::string wuffs_decoder::load(const std::string& path) { return read_file(path, bytes_); }

// Returns null on success and a message otherwise; the size goes out through the two references.
const char* wuffs_decoder::decode(std::uint32_t& width, std::uint32_t& height) {
#ifdef QELTO_BENCH_HAVE_WUFFS
  return qelto_wuffs_decode(decoder_.get(), bytes_.data(), bytes_.size(), pixels_.data(), pixels_.size(),
                            workbuf_.data(), workbuf_.size(), &width, &height);
#else
  width = height = 0;
  return "built without Wuffs";
#endif
}

std::string wuffs_decoder::check(const picture& expected) {
  std::uint32_t width = 0, height = 0;
  // Overwrites the previous output so that a decoder which writes nothing is caught; an untouched
  // palette entry fails at its alpha, 0xEE instead of 0xFF.
  std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0xEE});
  if (const char* failure = decode(width, height)) return std::string("Wuffs failed: ") + failure;
  if (width != static_cast<std::uint32_t>(expected.width) || height != static_cast<std::uint32_t>(expected.height))
    return "size: have " + std::to_string(width) + "x" + std::to_string(height) + ", want " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  for (int c = 0; c < expected.colours; ++c) {
    const std::uint8_t* bgra = pixels_.data() + 4 * c;
    // Reorders B, G, R to the R, G, B order of the picture's table.
    const unsigned char have[3] = {bgra[2], bgra[1], bgra[0]};
    if (!std::equal(have, have + 3, expected.rgb.begin() + 3 * c) || bgra[3] != 0xFF)
      return "colour " + std::to_string(c) + ": have " + rgb_text(have) + ", want " +
             rgb_text(expected.rgb.data() + 3 * c);
  }
  const std::uint8_t* indices = pixels_.data() + kWuffsPaletteBytes;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      const int have = indices[static_cast<std::size_t>(y) * expected.width + x];
      if (have != expected.at(x, y))
        return at_pixel(x, y, std::to_string(have), std::to_string(expected.at(x, y)));
    }
  return "";
}

bool wuffs_decoder::decode_memory() {
  std::uint32_t width = 0, height = 0;
  const bool ok = decode(width, height) == nullptr;
  benchmark::DoNotOptimize(pixels_[kWuffsPaletteBytes]);
  return ok;
}

bool wuffs_decoder::decode_file(const std::string& path) {
  // bytes_ is replaced, so a later decode_memory sees this file; a failed read skips the decode.
  return read_file(path, bytes_).empty() && decode_memory();
}

}  // namespace qelto::bench
