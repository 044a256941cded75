#include "pictures/pnm_reader.h"

#include "common/counts.h"
#include "pictures/image_reader.h"
#include "pictures/operation_error.h"

namespace qelto::pictures {
namespace {

constexpr std::uint32_t kMaxValue = 65535;
constexpr std::uint32_t kMaxDimension = 1'000'000'000;  // any more is refused by the pixel limit

bool is_space(std::uint8_t b) {
  return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\v' || b == '\f';
}

// A cursor over the bytes that only moves forward.
struct cursor {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  const std::string& name;

  bool done() const { return at >= bytes.size(); }
  [[noreturn]] void truncated(const char* where) const {
    throw operation_error(name + ": truncated (the PNM ends inside its " + where + ")");
  }
  [[noreturn]] void damaged(const std::string& why) const {
    throw operation_error(name + ": the PNM header is damaged: " + why);
  }

  // Whitespace and '#' comments (to the end of the line).
  void skip_blanks() {
    while (!done()) {
      if (bytes[at] == '#') {
        while (!done() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
      } else if (is_space(bytes[at])) {
        ++at;
      } else {
        return;
      }
    }
  }

  // A decimal number after blanks, at most `limit`.
  std::uint32_t number(const char* what, const char* where, std::uint32_t limit) {
    skip_blanks();
    if (done()) truncated(where);
    if (bytes[at] < '0' || bytes[at] > '9') damaged(std::string("want the ") + what + ", a number");
    std::uint64_t v = 0;
    while (!done() && bytes[at] >= '0' && bytes[at] <= '9') {
      v = v * 10 + (bytes[at++] - '0');
      if (v > limit) damaged(std::string("the ") + what + " is above " + std::to_string(limit));
    }
    return static_cast<std::uint32_t>(v);
  }
};

std::uint8_t to_8_bits(std::uint32_t v, std::uint32_t maxval) {
  return static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
}

}  // namespace

rgba_image read_pnm(std::span<const std::uint8_t> bytes, const std::string& name) {
  cursor c{bytes, 2, name};  // after "P<n>", which the caller has seen
  const int kind = bytes.size() >= 2 ? bytes[1] - '0' : 0;
  if (kind < 1 || kind > 6) c.damaged("want P1 to P6");
  const bool bitmap = kind == 1 || kind == 4;
  const bool raw = kind >= 4;
  const int channels = (kind == 3 || kind == 6) ? 3 : 1;

  const std::uint32_t width = c.number("width", "header", kMaxDimension);
  const std::uint32_t height = c.number("height", "header", kMaxDimension);
  const std::uint32_t maxval = bitmap ? 1 : c.number("maxval", "header", kMaxValue);
  if (maxval == 0) c.damaged("maxval is 0");
  const std::uint64_t pixels = std::uint64_t{width} * height;
  check_pixel_limit(width, height, name);
  // One whitespace byte ends the header of a raw file (of a plain one too,
  // where the samples' own blanks follow).
  if (c.done()) c.truncated("header");
  if (!is_space(bytes[c.at])) c.damaged("want whitespace after the header");
  ++c.at;

  rgba_image image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  const std::size_t samples = static_cast<std::size_t>(pixels) * channels;
  // A raw raster's size is known: a file cut short is told before anything is spent on it.
  const std::size_t sample_bytes = maxval < 256 ? 1 : 2;
  const std::size_t raster = bitmap ? (std::size_t{width} + 7) / 8 * height : samples * sample_bytes;
  if (raw && bytes.size() - c.at < raster)
    throw operation_error(name + ": truncated (the PNM holds " +
                          common::with_thousands(bytes.size() - c.at) + " of its " +
                          common::with_thousands(raster) + " raster bytes)");
  // A plain sample takes a byte at least, and but for PBM's a blank after it.
  const std::size_t least = bitmap ? samples : 2 * samples - 1;
  if (!raw && bytes.size() - c.at < least)
    throw operation_error(name + ": truncated (the PNM holds " +
                          common::with_thousands(bytes.size() - c.at) + " raster bytes, too few for its " +
                          common::with_thousands(samples) + " samples)");
  image.pixels.assign(static_cast<std::size_t>(pixels) * 4, 255);

  std::size_t row_start = c.at;
  for (std::size_t i = 0; i < samples; ++i) {
    const std::size_t pixel = i / channels;
    std::uint32_t v = 0;
    if (raw && bitmap) {
      const std::size_t x = pixel % width;
      if (x == 0 && pixel != 0) row_start += (std::size_t{width} + 7) / 8;
      v = (bytes[row_start + x / 8] >> (7 - x % 8)) & 1;
    } else if (raw) {
      v = bytes[c.at++];
      if (sample_bytes == 2) v = v << 8 | bytes[c.at++];
    } else if (bitmap) {
      c.skip_blanks();
      if (c.done()) c.truncated("raster");
      if (bytes[c.at] != '0' && bytes[c.at] != '1') c.damaged("a PBM pixel is not 0 or 1");
      v = bytes[c.at++] - '0';
    } else {
      v = c.number("sample", "raster", kMaxValue);
    }
    if (v > maxval)
      throw operation_error(name + ": a PNM sample (" + std::to_string(v) + ") is above its maxval (" +
                            std::to_string(maxval) + ")");
    std::uint8_t* p = &image.pixels[pixel * 4];
    if (bitmap) {
      p[0] = p[1] = p[2] = v ? 0 : 255;
    } else if (channels == 1) {
      p[0] = p[1] = p[2] = to_8_bits(v, maxval);
    } else {
      p[i % 3] = to_8_bits(v, maxval);
    }
  }
  return image;
}

}  // namespace qelto::pictures
