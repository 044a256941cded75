// Golden decode cases that travel with the sources: small GIFs in
// tests/data/golden made by the fixture writer, each with the result, error,
// colour count and surface hash it must decode to (MANIFEST.tsv). The
// expected surface is built from the colour indices the writer encoded, not
// from a decode. The files are remade, with their manifest, by
//   QELTO_REMAKE_GOLDEN=1 <build>/golden_decode_test
// and otherwise checked against the writer's output, then decoded from disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "decoder_harness.h"
#include "support/sha256.h"

namespace qelto::test {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(QELTO_SOURCE_DIR) / "tests" / "data" / "golden";

struct golden_file {
  std::vector<std::uint8_t> bytes;
  std::int16_t result = 0;
  std::int16_t last_error = 0;
  std::int16_t colour_count = 0;
  std::vector<std::uint8_t> surface = std::vector<std::uint8_t>(platform::kSurfaceBytes, 0);
};

// The picture placed on the blank surface at (left, top), cut at its edges.
void place(golden_file& g, int left, int top, int width, int height,
           const std::vector<std::uint8_t>& pixels) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (left + x < platform::kSurfaceWidth && top + y < platform::kSurfaceHeight)
        g.surface[static_cast<std::size_t>(top + y) * platform::kSurfaceWidth + left + x] =
            pixels[static_cast<std::size_t>(y) * width + x];
}

std::vector<std::uint8_t> pattern(int width, int height, const std::function<int(int, int)>& f) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(static_cast<std::uint8_t>(f(x, y)));
  return pixels;
}

golden_file picture(int width, int height, unsigned table_bits, int left, int top, bool interlaced,
                    const std::function<int(int, int)>& f) {
  golden_file g;
  const auto pixels = pattern(width, height, f);
  g.bytes = simple_gif(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), pixels,
                       table_bits, static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
                       interlaced);
  g.colour_count = static_cast<std::int16_t>(1 << table_bits);
  place(g, left, top, width, height, pixels);
  return g;
}

const struct golden_case {
  const char* name;
  std::function<golden_file()> make;
} kCases[] = {
    // 256 colours, a diagonal gradient.
    {"gradient-8bit", [] { return picture(64, 40, 8, 0, 0, false, [](int x, int y) { return (x + 3 * y) & 255; }); }},
    // The whole surface in 16 colours, 8 x 8 checks.
    {"checks-4bit-320x200",
     [] { return picture(320, 200, 4, 0, 0, false, [](int x, int y) { return (x / 8 + y / 8) & 15; }); }},
    // Rows stored in the four interlace passes.
    {"interlaced-4bit", [] { return picture(40, 30, 4, 0, 0, true, [](int x, int y) { return (x * y) & 15; }); }},
    // A small image at (100, 50) of a larger logical screen.
    {"placed-3bit", [] { return picture(30, 20, 3, 100, 50, false, [](int x, int y) { return (x ^ y) & 7; }); }},
    // Two colours, an odd width, minimum code size 2.
    {"mono-odd-width", [] { return picture(33, 7, 1, 0, 0, false, [](int x, int y) { return (x + y) % 3 == 0; }); }},
    // Wider than the surface: the columns past 319 are not drawn.
    {"wider-than-surface",
     [] { return picture(400, 4, 8, 0, 0, false, [](int x, int y) { return (x + y) & 255; }); }},
    // Not a GIF: nothing is read past the signature, nothing drawn.
    {"not-a-gif",
     [] {
       golden_file g = picture(8, 8, 2, 0, 0, false, [](int x, int) { return x & 3; });
       g.bytes[0] = 'J';
       g.result = -1;
       g.last_error = gif::kNotGif;
       g.colour_count = kColourCountUnset;
       std::fill(g.surface.begin(), g.surface.end(), std::uint8_t{0});
       return g;
     }},
};

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One line of MANIFEST.tsv: name, result, last_error, colour_count, surface_sha256.
std::string manifest_line(const golden_case& c, const golden_file& g) {
  return std::string(c.name) + ".gif\t" + std::to_string(g.result) + "\t" + std::to_string(g.last_error) +
         "\t" + std::to_string(g.colour_count) + "\t" + sha256_hex(g.surface) + "\n";
}

TEST(GoldenDecode, FilesAreTheWritersOutput) {
  if (std::getenv("QELTO_REMAKE_GOLDEN") != nullptr) {
    fs::create_directories(kGolden);
    std::ofstream manifest(kGolden / "MANIFEST.tsv", std::ios::binary);
    manifest << "file\tresult\tlast_error\tcolour_count\tsurface_sha256\n";
    for (const auto& c : kCases) {
      const golden_file g = c.make();
      write_file(kGolden / (std::string(c.name) + ".gif"), g.bytes);
      manifest << manifest_line(c, g);
    }
  }
  std::ifstream manifest(kGolden / "MANIFEST.tsv", std::ios::binary);
  ASSERT_TRUE(manifest) << "missing " << (kGolden / "MANIFEST.tsv");
  std::string want = "file\tresult\tlast_error\tcolour_count\tsurface_sha256\n";
  for (const auto& c : kCases) {
    const golden_file g = c.make();
    EXPECT_EQ(read_bytes(kGolden / (std::string(c.name) + ".gif")), g.bytes) << c.name;
    want += manifest_line(c, g);
  }
  const std::string have((std::istreambuf_iterator<char>(manifest)), std::istreambuf_iterator<char>());
  EXPECT_EQ(have, want);
}

// Every file of the manifest decoded from disk as the converter decodes it.
TEST(GoldenDecode, FilesDecodeToTheirManifest) {
  std::ifstream manifest(kGolden / "MANIFEST.tsv");
  ASSERT_TRUE(manifest);
  std::string line;
  std::getline(manifest, line);  // the heading
  int files = 0;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string name, hash;
    int result = 0, last_error = 0, colour_count = 0;
    ASSERT_TRUE(fields >> name >> result >> last_error >> colour_count >> hash) << line;
    decoder_harness harness;
    const auto out = harness.decode((kGolden / name).string());
    EXPECT_EQ(out.result, result) << name;
    EXPECT_EQ(out.last_error, last_error) << name;
    EXPECT_EQ(out.colour_count, colour_count) << name;
    EXPECT_EQ(sha256_hex(platform::surface(harness.screen())), hash) << name;
    ++files;
  }
  EXPECT_EQ(files, static_cast<int>(std::size(kCases)));
}

}  // namespace
}  // namespace qelto::test
