/*
 * Tells a file's format from the bytes at its two ends and, failing those, its name, and puts
 * formats into words for messages. sniff_file reads both ends and hands them as views to
 * sniff_image_format, which asks the tests of kFormatRows in turn. Those tests compare bytes
 * through starts_with, so a file too short for a signature simply does not match. describe_unknown
 * begins with the same sniffer, then tries a table of further signatures, then text, and at last
 * shows the first bytes in hex. Nothing is kept between calls.
 */
#include "common/image_formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "platform/unique_fd.h"

namespace qelto::common {
namespace {

using namespace std::string_view_literals;  // signatures hold NUL bytes

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
  // The length is checked first, so a prefix that would run past the end is a plain no. Both sides
  // are compared as unsigned bytes, since a signature byte such as 0x89 is negative where char is
  // signed.
  return bytes.size() >= at + prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin() + std::ptrdiff_t(at),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

bool is_space(std::uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }

// A TIFF header: +0 "II" (little-endian) or "MM" (big-endian), +2 u16 magic,
// 42 for TIFF, 43 for BigTIFF.
bool tiff_magic(std::span<const std::uint8_t> head, int magic) {
  if (head.size() < 4 || !(starts_with(head, "II") || starts_with(head, "MM"))) return false;
  const bool little = head[0] == 'I';
  // Little-endian 2A 00 gives 0x2A | 0x00 << 8 = 42, and big-endian 00 2A gives the same.
  return (little ? head[2] | head[3] << 8 : head[2] << 8 | head[3]) == magic;
}

// An ISO base media file ("ftyp" box): HEIC or AVIF by its brands, AVIF
// where any brand says so.
//   +0 u32 box size, +4 "ftyp", +8 major brand, +12 u32 minor version,
//   +16.. compatible brands, 4 bytes each, to the box's end
image_format iso_media_format(std::span<const std::uint8_t> head) {
  if (!starts_with(head, "ftyp", 4)) return image_format::unknown;
  const std::size_t box = std::size_t{head[0]} << 24 | std::size_t{head[1]} << 16 |
                          std::size_t{head[2]} << 8 | head[3];
  // A box may claim more bytes than the head holds, so brands past the head go unseen. A size of
  // 28 has brands at 8, 16, 20 and 24; one under 12 has none.
  const std::size_t end = std::min(box, head.size());
  bool heif = false;
  // The first step is 8 bytes, from the major brand at 8 over the minor version at 12 to the first
  // compatible brand at 16.
  for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
    for (std::string_view brand : {"avif", "avis"})
      if (starts_with(head, brand, at)) return image_format::avif;
    // A HEIF brand is only noted, because an AVIF brand may still follow: major brand mif1 with
    // avif among the compatible ones is AVIF.
    for (std::string_view brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"})
      if (starts_with(head, brand, at)) heif = true;
  }
  return heif ? image_format::heic : image_format::unknown;
}

// The name may be a whole path. A last dot in a directory's name leaves a slash in the extension,
// which then matches none of these.
bool has_tga_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  // tolower is undefined for a negative char, hence the cast to unsigned char first.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "tga" || ext == "tpic" || ext == "icb" || ext == "vda" || ext == "vst";
}

// pread() until `n` bytes or the end; fewer on a read error.
std::vector<std::uint8_t> read_at(int fd, std::uint64_t offset, std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, bytes.data() + done, n - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += std::size_t(got);
  }
  // Cut to what was read, so that the tests' length checks never count the zero filling as file
  // content.
  bytes.resize(done);
  return bytes;
}

}  // namespace

namespace told {
bool png(const file_ends& f) { return starts_with(f.head, "\x89PNG\r\n\x1A\n"sv); }
bool jpeg(const file_ends& f) { return starts_with(f.head, "\xFF\xD8\xFF"); }
bool webp(const file_ends& f) { return starts_with(f.head, "RIFF") && starts_with(f.head, "WEBP", 8); }
bool gif(const file_ends& f) { return starts_with(f.head, "GIF87a") || starts_with(f.head, "GIF89a"); }
bool tiff(const file_ends& f) { return tiff_magic(f.head, 42); }
bool bigtiff(const file_ends& f) { return tiff_magic(f.head, 43); }
bool heic(const file_ends& f) { return iso_media_format(f.head) == image_format::heic; }
bool avif(const file_ends& f) { return iso_media_format(f.head) == image_format::avif; }
bool pnm(const file_ends& f) {
  return f.head.size() >= 3 && f.head[0] == 'P' && f.head[1] >= '1' && f.head[1] <= '6' &&
         is_space(f.head[2]);
}
bool bmp(const file_ends& f) { return starts_with(f.head, "BM"); }
bool psd(const file_ends& f) { return starts_with(f.head, "8BPS"); }
// +4 u16 A5E0 and +12 u16 bits a pixel (8, 16 or 32), little-endian.
bool aseprite(const file_ends& f) {
  // The signature match proves only six bytes, so the length is checked before bytes 12 and 13 are
  // read.
  return starts_with(f.head, "\xE0\xA5", 4) && f.head.size() >= 14 && f.head[13] == 0 &&
         (f.head[12] == 8 || f.head[12] == 16 || f.head[12] == 32);
}
bool xcf(const file_ends& f) { return starts_with(f.head, "gimp xcf"); }
// A ZIP's first member header is 30 bytes; "mimetype" is its name, stored
// uncompressed, its type its data.
bool openraster(const file_ends& f) { return starts_with(f.head, "PK\x03\x04") && starts_with(f.head, "mimetypeimage/openraster", 30); }
bool krita(const file_ends& f) { return starts_with(f.head, "PK\x03\x04") && starts_with(f.head, "mimetypeapplication/x-krita", 30); }
bool pdf(const file_ends& f) { return starts_with(f.head, "%PDF"); }
// TGA has no signature: TGA 2.0's footer ends the file, else the name tells.
bool tga(const file_ends& f) {
  // The footer's last 18 bytes are these 17 characters and a closing NUL, which is not compared.
  return starts_with(f.tail, "TRUEVISION-XFILE.", f.tail.size() >= 18 ? f.tail.size() - 18 : 0) ||
         has_tga_name(f.name);
}
}  // namespace told

image_format sniff_image_format(const file_ends& f) {
  for (const format_row& row : kFormatRows)
    if (row.is_a(f)) return row.format;
  return image_format::unknown;
}

image_format sniff_file(const std::filesystem::path& path) {
  // Without blocking: a FIFO is no file movingdat prepare reads.
  const platform::unique_fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return image_format::unknown;
  struct stat st {};
  // fstat looks at the opened descriptor, so what is checked is what is read, even if the path
  // changes meanwhile.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return image_format::unknown;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::vector<std::uint8_t> head = read_at(fd.get(), 0, kSniffBytes);
  // The two ends overlap in a short file: with 100 bytes the tail starts at 36, and with 64 or
  // fewer it is the whole file.
  const std::vector<std::uint8_t> tail = read_at(fd.get(), size > kSniffBytes ? size - kSniffBytes : 0, kSniffBytes);
  // The size was above 0, so nothing read means a failure. Without this return, a name ending in
  // .tga would still be told as TGA.
  if (head.empty()) return image_format::unknown;
  // The name is a view of a temporary string that lives until this call has returned; the sniffer
  // hands back a plain enum value and keeps no view.
  return sniff_image_format({head, tail, path.string()});
}

std::string_view kind_words(image_format format) {
  // unknown is one past the last row, so row_of must not be asked for it.
  return format == image_format::unknown ? std::string_view{} : row_of(format).kind;
}

std::string describe_unknown(std::span<const std::uint8_t> head) {
  struct signature {
    std::string_view bytes;
    std::size_t at;
    const char* what;
  };
  // The sv suffix keeps a literal's full length. Cut at its first NUL, the Windows icon's
  // signature would have length 0 and match every file.
  static constexpr signature kKnown[] = {
      {"%!PS"sv, 0, "a PostScript document"},
      {"\xFF\x0A"sv, 0, "a JPEG XL image"},
      {"\x00\x00\x00\x0CJXL "sv, 0, "a JPEG XL image"},
      {"\x00\x00\x00\x0CjP  "sv, 0, "a JPEG 2000 image"},
      {"\xFF\x4F\xFF\x51"sv, 0, "a JPEG 2000 image"},
      {"v/1\x01"sv, 0, "an OpenEXR image"},
      {"#?RADIANCE"sv, 0, "a Radiance HDR image"},
      {"SIMPLE  ="sv, 0, "a FITS image"},
      {"\x00\x00\x01\x00"sv, 0, "a Windows icon"},
      {"\x00\x00\x02\x00"sv, 0, "a Windows cursor"},
      {"qoif"sv, 0, "a QOI image"},
      {"P7\n"sv, 0, "a PAM image"},
      {"PF"sv, 0, "a PFM (floating-point) image"},
      {"Pf"sv, 0, "a PFM (floating-point) image"},
      {"PK\x03\x04"sv, 0, "a ZIP archive (an OpenRaster or Krita document is one)"},
      {"\x1F\x8B"sv, 0, "gzip-compressed data"},
      {"<svg"sv, 0, "an SVG drawing"},
      {"<?xml"sv, 0, "an XML document (an SVG drawing is one)"},
      {"ftyp"sv, 4, "an ISO media file that is neither HEIC nor AVIF (a video?)"},
      // RIFF files (+0 "RIFF", +4 u32 size, +8 the form type) other than WebP.
      {"RIFF"sv, 0, nullptr},
  };
  // The RIFF forms seen in the wild, beside WebP.
  static constexpr signature kRiff[] = {
      {"WAVE"sv, 8, "a RIFF file holding a WAV sound"},
      {"AVI "sv, 8, "a RIFF file holding an AVI video"},
      {"ACON"sv, 8, "a RIFF file holding an animated Windows cursor"},
      {"RMID"sv, 8, "a RIFF file holding MIDI music"},
      {"CDXA"sv, 8, "a RIFF file holding a video CD track"},
      {"RDIB"sv, 8, "a RIFF file holding a device-independent bitmap"},
      {"PAL "sv, 8, "a RIFF file holding a palette"},
  };
  if (head.empty()) return "an empty file";
  // Only the head is given, without tail or name, so a TGA file is not recognised here and goes on
  // to the guesses below.
  if (const image_format f = sniff_image_format({head, {}, {}}); f != image_format::unknown)
    return std::string(row_of(f).kind);
  for (const signature& s : kKnown) {
    if (!starts_with(head, s.bytes, s.at)) continue;
    // A null `what` marks RIFF, whose form type at +8 decides the words. WebP has already returned
    // above.
    if (s.what != nullptr) return s.what;
    for (const signature& r : kRiff)
      if (starts_with(head, r.bytes, r.at)) return r.what;
    std::string form = "a RIFF file of a form movingdat does not know";
    // The form type is quoted only when all four bytes are there and printable, so no control byte
    // gets into the message.
    if (head.size() >= 12 && std::all_of(head.begin() + 8, head.begin() + 12, [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; }))
      form += " (\"" + std::string(head.begin() + 8, head.begin() + 12) + "\")";
    return form;
  }
  // Bytes from 0x80 up count as text, which lets UTF-8 through; a single NUL or other control byte
  // beyond tab, LF and CR rules text out.
  if (std::all_of(head.begin(), head.end(), [](std::uint8_t b) {
        return b == '\t' || b == '\n' || b == '\r' || (b >= 0x20 && b < 0x7F) || b >= 0x80;
      }))
    return "text";
  std::string text = "data starting";
  for (std::size_t i = 0; i < std::min<std::size_t>(head.size(), 8); ++i) {
    // Exactly a space, two hex digits and the closing NUL.
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", head[i]);
    text += hex;
  }
  return text;
}

std::string formats_read() {
  std::vector<std::string_view> listed;
  // A row that is read but has no listed_as, as BigTIFF, is left out, being covered by another
  // row's entry.
  for (const format_row& row : kFormatRows)
    if (row.reads && !row.listed_as.empty()) listed.push_back(row.listed_as);
  std::string text;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    // The separator goes before each entry but the first, " and " before the last: three entries
    // give "A, B and C", two give "A and B".
    if (i > 0) text += i + 1 == listed.size() ? " and " : ", ";
    text += listed[i];
  }
  return text;
}

}  // namespace qelto::common
