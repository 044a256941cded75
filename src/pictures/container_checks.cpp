#include "pictures/container_checks.h"

#include <algorithm>

#include "common/counts.h"
#include "pictures/picture.h"

namespace qelto::pictures {
namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

bool stands_alone(std::uint8_t marker) {
  // SOI, EOI, RST0..RST7 and TEM carry no length.
  return marker == 0xD8 || marker == kEndOfImage || (marker >= 0xD0 && marker <= 0xD7) ||
         marker == 0x01;
}

std::uint64_t u32_be(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint64_t{b[at]} << 24 | std::uint64_t{b[at + 1]} << 16 | std::uint64_t{b[at + 2]} << 8 | b[at + 3];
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

std::string png_cut_short(const byte_reader& read, std::uint64_t size) {
  // After the 8-byte signature, chunks: +0 u32 BE data length, +4 type,
  // +8 data, then u32 CRC; IEND ends the PNG (bytes after it are allowed).
  for (std::uint64_t at = 8;;) {
    const std::vector<std::uint8_t> chunk = read(at, 8);
    if (chunk.size() < 8) return "the PNG ends before its IEND chunk";
    const std::string type(chunk.begin() + 4, chunk.end());
    if (type == "IEND") return "";
    const std::uint64_t next = at + 12 + u32_be(chunk, 0);
    if (next > size) return "the PNG ends inside its " + type + " chunk";
    at = next;
  }
}

std::string webp_cut_short(const byte_reader& read, std::uint64_t size) {
  // +4 u32 little-endian: the bytes after the first 8
  const std::vector<std::uint8_t> head = read(0, 8);
  if (head.size() < 8) return "the WebP ends inside its header";
  const std::uint64_t declared = 8 + (std::uint64_t{head[4]} | std::uint64_t{head[5]} << 8 |
                                      std::uint64_t{head[6]} << 16 | std::uint64_t{head[7]} << 24);
  if (size >= declared) return "";
  return "the WebP holds " + common::with_thousands(size) + " of the " +
         common::with_thousands(declared) + " bytes its header declares";
}

std::string iso_media_cut_short(const byte_reader& read, std::uint64_t size, std::string_view name) {
  // Top-level boxes: +0 u32 BE size (1: a u64 follows at +8; 0: to the
  // end), +4 type.
  const std::string the = "the " + std::string(name);
  for (std::uint64_t at = 0; at < size;) {
    const std::vector<std::uint8_t> box = read(at, 16);
    if (box.size() < 8) return the + " ends inside a box header";
    const std::string type(box.begin() + 4, box.begin() + 8);
    std::uint64_t length = u32_be(box, 0);
    if (length == 0) return "";
    if (length == 1) {
      if (box.size() < 16) return the + " ends inside a box header";
      length = u32_be(box, 8) << 32 | u32_be(box, 12);
    }
    if (length < 8) return "";  // damaged, not short: the decoder says what it makes of it
    if (length > size - at) return the + " ends inside its " + type + " box";
    at += length;
  }
  return "";
}

}  // namespace qelto::pictures
