// The format table's sniffer: the kinds both programs name in a file that is not a GIF.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/image_formats.h"

namespace qelto::test {
namespace {

using namespace std::string_literals;  // the starts hold NUL bytes

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ImageFormats, TellsThePicturesPrepareReadsFromTheirFirstBytes) {
  const struct {
    std::string start;
    std::string kind;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "a PNG image"},
      {"\x89PNG\r\n", ""},  // cut inside the signature
      {"\xff\xd8\xff\xe1", "a JPEG image"},
      {"\xff\xd8", ""},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "a WebP image"},
      {"RIFF\x10\0\0\0WAVEfmt "s, ""},
      {"II*\0\x08\0\0\0"s, "a TIFF image"},
      {"MM\0*\0\0\0\x08"s, "a TIFF image"},
      {"\0\0\0\x18"
       "ftypheic\0\0\0\0"s,
       "a HEIC image"},
      {"\0\0\0\x18"
       "ftypmif1\0\0\0\0"s,
       "a HEIC image"},
      {"\0\0\0\x1c"
       "ftypavif\0\0\0\0"s,
       "an AVIF image"},
      {"\0\0\0\x18"
       "ftypisom\0\0\0\0"s,
       ""},  // a video
      {"BM\x36\0\x0c\0"s, "a BMP image"},
      {"P6\n320 200\n255\n", "a PNM image"},
      {"P5 3 2 255 ", "a PNM image"},
      {"P7\nWIDTH 1\n", ""},
      {"8BPS\0\x01"s, "a Photoshop document"},
      {"\x80\0\0\0\xe0\xa5\x01\0\x10\0\x10\0\x20\0"s, "an Aseprite sprite"},
      {"\x80\0\0\0\xa5\xe0\x01\0\x10\0\x10\0\x20\0"s, ""},  // big-endian: not Aseprite's
      {"\x80\0\0\0\xe0\xa5\x01\0\x10\0\x10\0\x18\0"s, ""},  // 24 bits a pixel: not Aseprite's
      {"gimp xcf v011\0"s, "a GIMP document"},
      {"PK\x03\x04"s + std::string(26, '\0') + "mimetypeimage/openraster", "an OpenRaster document"},
      {"PK\x03\x04"s + std::string(26, '\0') + "mimetypeapplication/x-krita", "a Krita document"},
      {"PK\x03\x04"s + std::string(26, '\0') + "word/document.xml", ""},
      {"Pixels", ""},
      {"GIPSY", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.empty() ? "nothing" : c.kind);
    const std::vector<std::uint8_t> start = bytes_of(c.start);
    EXPECT_EQ(common::kind_words(common::sniff_image_format({start, start, "picture"})), c.kind);
  }
}

// A row's hint names the file so that the command runs as shown.
TEST(ImageFormats, HintsNameTheFileAsTheShellTakesIt) {
  using common::image_format;
  const struct {
    image_format format;
    std::string name;
    std::string want;  // a part of the hint
  } cases[] = {
      {image_format::unknown, "my art.jxl", "`convert 'my art.jxl' OUT.png`"},
      {image_format::pdf, "-x.pdf", "`convert ./-x.pdf OUT.png`"},
      {image_format::openraster, "a.ora", "`unzip -p a.ora mergedimage.png > OUT.png`"},
      {image_format::krita, "it's.kra", "`unzip -p 'it'\\''s.kra' mergedimage.png > OUT.png`"},
      // Inside a Script-Fu string inside the shell's '...'.
      {image_format::xcf, "a \"b\" 'c'.xcf", "(gimp-file-load RUN-NONINTERACTIVE \"a \\\"b\\\" '\\''c'\\''.xcf\""},
      {image_format::xcf, "a\x1b[2J.xcf", "\"a?[2J.xcf\""},
  };
  for (const auto& c : cases) {
    const std::string hint = common::hint_for(c.format, c.name);
    EXPECT_NE(hint.find(c.want), std::string::npos) << "have \"" << hint << "\", want \"" << c.want << "\"";
  }
}

}  // namespace
}  // namespace qelto::test
