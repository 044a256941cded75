// The decoder over GIF files made by other encoders: every file listed in the
// corpus manifest gives the listed result, error code, colour count, surface
// and palette; and every prefix of a few of them ends in a result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decoder_harness.h"
#include "support/sha256.h"

namespace qelto::test {
namespace {

// Compares the decoder's output with recorded results for a directory of GIF files whose path is
// fixed at build time. One test reads the manifest and checks each listed file, using SHA-256
// hashes for the surface and the palette. The other needs no manifest: it decodes a whole file,
// then each shorter prefix of it, and compares the pictures row by row. Both use a new harness for
// each decode, so nothing drawn earlier can hide a missing row. Without the directory the tests
// are skipped.
const std::filesystem::path kCorpus = QELTO_CORPUS_DIR;

// The fields follow the order of the manifest's tab-separated columns. The colour count stays text
// because it may be a word instead of a number.
struct manifest_row {
  std::string file;
  int result = 0;
  int last_error = 0;
  std::string colour_count;  // a number, or "unchanged"
  std::string surface_sha256;
  std::string palette_sha256;
};

std::vector<manifest_row> read_manifest() {
  std::vector<manifest_row> rows;
  std::ifstream in(kCorpus / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    manifest_row row;
    std::string result, last_error;
    std::getline(fields, row.file, '\t');
    std::getline(fields, result, '\t');
    std::getline(fields, last_error, '\t');
    std::getline(fields, row.colour_count, '\t');
    std::getline(fields, row.surface_sha256, '\t');
    std::getline(fields, row.palette_sha256, '\t');
    // std::stoi throws on an empty or non-numeric column, so a malformed row fails the test
    // instead of being read as 0. A manifest that cannot be opened gives no rows, which the
    // caller's size check catches.
    row.result = std::stoi(result);
    row.last_error = std::stoi(last_error);
    rows.push_back(row);
  }
  return rows;
}

// Hashes red, green and blue of each entry in palette order. The manifest's hashes depend on this
// byte order, so changing it means recording them again.
std::string palette_sha256(const platform::display& screen) {
  std::vector<std::uint8_t> bytes;
  for (const auto& entry : screen.palette) {
    bytes.push_back(entry.red);
    bytes.push_back(entry.green);
    bytes.push_back(entry.blue);
  }
  return sha256_hex(bytes);
}

// A file that cannot be opened yields an empty vector; the prefix test asserts against that before
// it goes on.
std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DecoderCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kCorpus)) {
      GTEST_SKIP() << "GIF corpus not present at " << kCorpus << "; corpus tests skipped";
    }
  }
};

TEST_F(DecoderCorpus, EveryListedFileDecodesAsListed) {
  const auto rows = read_manifest();
  ASSERT_GE(rows.size(), 1u) << "MANIFEST.tsv lists no file";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    decoder_harness harness;
    const auto out = harness.decode((kCorpus / row.file).string());
    EXPECT_EQ(out.result, row.result) << "result";
    EXPECT_EQ(out.last_error, row.last_error) << "last_error";
    // "unchanged" means that the decoder must leave the caller's variable alone, so it still holds
    // the harness's starting value.
    if (row.colour_count == "unchanged") {
      EXPECT_EQ(out.colour_count, kColourCountUnset) << "colour count written";
    } else {
      EXPECT_EQ(out.colour_count, std::stoi(row.colour_count)) << "colour count";
    }
    EXPECT_EQ(sha256_hex(platform::surface(harness.screen())), row.surface_sha256) << "surface";
    EXPECT_EQ(palette_sha256(harness.screen()), row.palette_sha256) << "palette";
  }
}

// Cut at every length, a good file fails only for want of data, and every row
// drawn before that is the row the whole file draws.
TEST_F(DecoderCorpus, EveryPrefixEndsInAResult) {
  constexpr int kWidth = platform::kSurfaceWidth;
  for (const char* name : {"giflib-treescap-interlaced.gif", "wuffs-hippopotamus.regular.gif",
                           "giflib-gifgrid.gif", "pygif-4095-codes.gif"}) {
    SCOPED_TRACE(name);
    const auto whole = read_all(kCorpus / name);
    ASSERT_FALSE(whole.empty());
    decoder_harness full;
    ASSERT_EQ(full.decode((kCorpus / name).string()).result, 0);
    // This is a view of the display owned by `full`, not a copy, so `full` has to live until the
    // prefix loop ends.
    const auto picture = platform::surface(full.screen());

    // Runs from the empty file to one byte short of the whole, so the complete file is not
    // repeated here.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      decoder_harness cut;
      const auto out = cut.decode_bytes(std::span(whole).first(length));
      const auto drawn = platform::surface(cut.screen());
      // A prefix may succeed if the cut falls after the last byte the decoder needs, but then the
      // whole surface must match.
      if (out.result == 0) {
        ASSERT_TRUE(std::equal(drawn.begin(), drawn.end(), picture.begin()))
            << "a prefix of " << length << " bytes succeeds with another picture";
        continue;
      }
      ASSERT_EQ(out.result, -1) << "prefix of " << length << " bytes";
      ASSERT_EQ(out.last_error, gif::kEndOfData) << "prefix of " << length << " bytes";
      for (int y = 0; y < platform::kSurfaceHeight; ++y) {
        const auto row = drawn.subspan(static_cast<std::size_t>(y) * kWidth, kWidth);
        const auto want = picture.subspan(static_cast<std::size_t>(y) * kWidth, kWidth);
        // Rows are compared at their final position, so interlaced files, whose rows arrive out of
        // order, need no special case. A row must be all zero or complete: one drawn only halfway
        // fails unless the rest of it is zero in the full picture too.
        const bool blank = std::all_of(row.begin(), row.end(), [](std::uint8_t p) { return p == 0; });
        ASSERT_TRUE(blank || std::equal(row.begin(), row.end(), want.begin()))
            << "prefix of " << length << " bytes draws a wrong row " << y;
      }
    }
  }
}

}  // namespace
}  // namespace qelto::test
