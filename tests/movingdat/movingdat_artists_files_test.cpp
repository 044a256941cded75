// movingdat prepare on the files artists bring: a PSD (as ImageMagick
// writes it) and an Aseprite sprite of layers give the GIF the same picture
// saved as PNG gives; the files it does not read are refused with a command
// that makes one it does. The pictures are of the screen's size: a PNG is
// resampled by libvips, our own readers' pixels by own_render, and the two
// do not give the same GIF of a scaled picture.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/artist_files.h"
#include "support/file_bytes.h"
#include "support/image_fixtures.h"
#include "support/imagemagick.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qelto {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

test::program_result movingdat(const fs::path& cwd, const std::vector<std::string>& args) {
  return test::run_program(QELTO_MOVINGDAT, "", cwd, args, 60s);
}

// The GIF `prepare` makes of `input`, or empty (the failure added).
bytes prepared(const fs::path& dir, const std::string& input, const std::string& output) {
  const auto r = movingdat(dir, {"prepare", input, "-o", output, "--force"});
  EXPECT_EQ(r.exit_status, 0) << input << ": " << r.err;
  return r.exit_status == 0 ? test::read_file(dir / output) : bytes{};
}

TEST(MovingdatArtistsFiles, APsdGivesTheGifOfThePngItWasMadeFrom) {
  if (test::convert_program().empty()) GTEST_SKIP() << "no ImageMagick convert on PATH";
  test::temp_dir dir;
  const auto picture = test::gradient_picture(320, 200);
  test::write_file(dir / "art.png", test::encode_as(picture.get(), ".png"));
  test::write_file(dir / "layer.png", test::encode_as(test::gradient_picture(100, 80).get(), ".png"));
  const bytes want = prepared(dir.path(), "art.png", "want.gif");
  ASSERT_FALSE(want.empty());
  const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
      {"8 bits, PackBits", {"art.png", "-depth", "8"}},
      {"8 bits, raw", {"art.png", "-depth", "8", "-compress", "None"}},
      {"16 bits", {"art.png", "-depth", "16"}},
      {"layered (the first image is the flattened one)", {"art.png", "layer.png", "-depth", "8"}},
  };
  for (const auto& [what, args] : kinds) {
    std::vector<std::string> with_output = args;
    with_output.push_back("art.psd");
    ASSERT_EQ(test::run_convert(dir.path(), with_output), "") << what;
    EXPECT_TRUE(prepared(dir.path(), "art.psd", "art.gif") == want) << what << ": the GIF differs";
  }
}

TEST(MovingdatArtistsFiles, AnAsepriteSpriteGivesTheGifOfItsPictureAsPng) {
  test::temp_dir dir;
  const auto layered = test::two_layer_sprite(320, 200);
  test::write_file(dir / "sprite.aseprite", test::aseprite_file(layered.sprite));
  pictures::start_vips();
  const pictures::vips_image_ptr image(vips_image_new_from_memory_copy(layered.picture.data(), layered.picture.size(),
                                                                       320, 200, 4, VIPS_FORMAT_UCHAR));
  ASSERT_TRUE(image);
  image->Type = VIPS_INTERPRETATION_sRGB;
  test::write_file(dir / "sprite.png", test::encode_as(image.get(), ".png"));
  const bytes want = prepared(dir.path(), "sprite.png", "want.gif");
  ASSERT_FALSE(want.empty());
  EXPECT_TRUE(prepared(dir.path(), "sprite.aseprite", "sprite.gif") == want) << "the GIF differs";
}

// Each file refused with the words that get the user on: the command to run.
TEST(MovingdatArtistsFiles, FilesNotReadAreRefusedWithACommandThatWorks) {
  test::temp_dir dir;
  // A GIMP document's start, an OpenRaster ZIP's first member.
  static constexpr char kXcf[] = "gimp xcf v011\0\0\0\0\x28\0\0\0\x1e\0\0\0\0";
  static constexpr char kZipHead[] = "PK\x03\x04\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x08\0\0\0";
  static_assert(sizeof kZipHead - 1 == 30);  // a ZIP member's header before its name
  const std::string xcf(kXcf, sizeof kXcf - 1);
  const std::string ora = std::string(kZipHead, sizeof kZipHead - 1) + "mimetypeimage/openraster";
  test::write_file(dir / "art.xcf", bytes(xcf.begin(), xcf.end()));
  test::write_file(dir / "my art.ora", bytes(ora.begin(), ora.end()));
  test::write_file(dir / "bitmap.psd", test::psd_file({.channels = 1, .bits = 1, .mode = 0, .data = {0}}));
  test::ase_sprite multiply{.layers = {{.blend = 1}}, .cels = {{.pixels = {1, 2, 3, 255}}}};
  test::write_file(dir / "multiply.ase", test::aseprite_file(multiply));
  struct row {
    std::string input;
    std::vector<std::string> words;  // each in the message
  };
  const std::vector<row> rows = {
      {"art.xcf", {"art.xcf: not an image of a kind movingdat reads: it looks like a GIMP document",
                   "export it from GIMP as PNG first (File > Export As), or: `gimp -i -b '(let* ((image (car "
                   "(gimp-file-load RUN-NONINTERACTIVE \"art.xcf\" \"art.xcf\")))"}},
      {"my art.ora", {"it looks like an OpenRaster document", "`unzip -p 'my art.ora' mergedimage.png > OUT.png`"}},
      {"bitmap.psd", {"a PSD in bitmap mode", "`convert 'bitmap.psd[0]' OUT.png` writes its flattened image"}},
      {"multiply.ase", {"a layer blended by multiply", "`aseprite -b multiply.ase --frame-range 0,0 --save-as OUT.png`"}},
  };
  for (const row& r : rows) {
    const auto result = movingdat(dir.path(), {"prepare", r.input, "-o", "out.gif"});
    EXPECT_EQ(result.exit_status, 1) << r.input;
    for (const std::string& w : r.words)
      EXPECT_NE(result.err.find(w), std::string::npos) << r.input << ": have \"" << result.err << "\", want \"" << w << "\"";
  }
  EXPECT_FALSE(fs::exists(dir / "out.gif"));
}

}  // namespace
}  // namespace qelto
