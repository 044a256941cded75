#include "pictures/container_checks.h"

#include <algorithm>
#include <string_view>

#include "driver/counts.h"
#include "pictures/image_input.h"

namespace qelto::movingdat {
namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

bool stands_alone(std::uint8_t marker) {
  // SOI, EOI, RST0..RST7 and TEM carry no length.
  return marker == 0xD8 || marker == kEndOfImage || (marker >= 0xD0 && marker <= 0xD7) ||
         marker == 0x01;
}

}  // namespace

jpeg_structure walk_jpeg(std::span<const std::uint8_t> bytes) {
  jpeg_structure s;
  std::size_t at = 2;  // after SOI
  const std::size_t n = bytes.size();
  while (at < n) {
    if (bytes[at] != kMarker) {
      ++at;  // stray bytes between segments: skipped, as decoders do
      continue;
    }
    while (at < n && bytes[at] == kMarker) ++at;  // fill bytes
    if (at >= n) break;
    const std::uint8_t marker = bytes[at++];
    if (marker == 0x00) continue;
    if (marker == kEndOfImage) {
      s.reached_end = true;
      break;
    }
    if (stands_alone(marker)) continue;
    // +0 u16 big-endian length, counting itself, then the segment
    if (at + 2 > n) break;
    const std::size_t length = std::size_t{bytes[at]} << 8 | bytes[at + 1];
    if (length < 2 || at + length > n) break;
    at += length;
    if (marker != kStartOfScan) continue;
    if (++s.scans > kMaxJpegScans) break;
    // The entropy-coded data: up to an FF that is not stuffing (FF 00) or a restart marker.
    while (at + 1 < n && !(bytes[at] == kMarker && bytes[at + 1] != 0x00 &&
                           !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7)))
      ++at;
    if (at + 1 >= n) break;
  }
  return s;
}

std::string cut_short_sign(image_format format, std::span<const std::uint8_t> head,
                           std::span<const std::uint8_t> tail, std::uint64_t size) {
  using namespace std::string_view_literals;
  switch (format) {
    case image_format::png: {
      // The IEND chunk ends a whole PNG (readers allow bytes after it).
      const std::string_view end = "IEND"sv;
      const bool has_end = std::search(tail.begin(), tail.end(), end.begin(), end.end(),
                                       [](std::uint8_t b, char c) { return b == std::uint8_t(c); }) !=
                           tail.end();
      return has_end ? "" : "the PNG ends before its IEND chunk";
    }
    case image_format::webp: {
      // +4 u32 little-endian: the bytes after the first 8
      if (head.size() < 8) return "the WebP ends inside its header";
      const std::uint64_t declared = 8 + (std::uint64_t{head[4]} | std::uint64_t{head[5]} << 8 |
                                          std::uint64_t{head[6]} << 16 | std::uint64_t{head[7]} << 24);
      if (size >= declared) return "";
      return "the WebP holds " + driver::with_thousands(size) + " of the " +
             driver::with_thousands(declared) + " bytes its header declares";
    }
    default: return "";
  }
}

}  // namespace qelto::movingdat
