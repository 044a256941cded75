/*
 * Names a picture format by matching fixed signatures against a file's first bytes. The file
 * version opens the path, reads up to 16 bytes from a regular file and hands what arrived to the
 * in-memory test, where the first match wins. The views returned point to string literals, so
 * callers may keep them.
 */
#include "common/image_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "platform/unique_fd.h"

namespace qelto::common {
namespace {

// The size test comes first, so input too short for a signature is a mismatch and is not read past
// its end: "WEBP" at 8 needs 12 bytes.
bool begins_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() &&
         std::equal(text.begin(), text.end(), bytes.begin() + std::ptrdiff_t(at),
                    [](char c, std::uint8_t b) { return std::uint8_t(c) == b; });
}

// The ISO base media file's major brand (bytes 8..11 after "ftyp").
std::string_view heif_kind(std::span<const std::uint8_t> bytes) {
  if (!begins_with(bytes, 4, "ftyp")) return {};
  for (std::string_view brand : {"avif", "avis"})
    if (begins_with(bytes, 8, brand)) return "an AVIF image";
  for (std::string_view brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
    if (begins_with(bytes, 8, brand)) return "a HEIC image";
  return {};
}

}  // namespace

std::string_view image_kind(std::span<const std::uint8_t> start) {
  if (begins_with(start, 0, "\x89PNG\r\n\x1a\n")) return "a PNG image";
  if (begins_with(start, 0, "\xff\xd8\xff")) return "a JPEG image";
  if (begins_with(start, 0, "RIFF") && begins_with(start, 8, "WEBP")) return "a WebP image";
  // The explicit length 4 keeps the NUL, at which a plain literal's view would end.
  if (begins_with(start, 0, std::string_view("II*\0", 4)) ||
      begins_with(start, 0, std::string_view("MM\0*", 4)))
    return "a TIFF image";
  if (std::string_view kind = heif_kind(start); !kind.empty()) return kind;
  if (begins_with(start, 0, "BM")) return "a BMP image";
  if (start.size() >= 3 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6' &&
      (start[2] == ' ' || start[2] == '\t' || start[2] == '\n' || start[2] == '\r'))
    return "a PNM image";
  return {};
}

std::string_view image_kind_of_file(const std::filesystem::path& path) {
  // Without blocking: a FIFO is no file movingdat prepare reads.
  const platform::unique_fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return {};
  std::array<std::uint8_t, 16> start{};
  ssize_t got = 0;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) got = ::read(fd.get(), start.data(), start.size());
  // Only the bytes read are judged: a three-byte file "II*" would otherwise match TIFF through the
  // array's zero fill.
  return got > 0 ? image_kind(std::span(start).first(std::size_t(got))) : std::string_view{};
}

}  // namespace qelto::common
