/*
 * Checks how a drawn screen becomes a 32,000-byte record at the end of the data file. The plane
 * computation is first compared with the slower digit-string routines, then whole records with a
 * bit-by-bit model. The fixture supplies a screen in graphics mode, a channel table and a file
 * path. A test empties the file, draws, calls encode_picture and reads the file back. A successful
 * call appends one record, closes its channel and blanks the surface, so each picture has to be
 * drawn anew.
 */
#include "encoder/encode_picture.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "encoder/digit_strings.h"
#include "encoder/plane_bytes.h"
#include "platform/error.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/error_of.h"

namespace qelto::encoder {
namespace {

namespace fs = std::filesystem;
using platform::kSurfaceHeight;
using platform::kSurfaceWidth;

using test::error_of;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --------------------------------------------------------------------------
// Plane bytes: the direct computation against the digit-string routines

// One group through the digit texts: Dk = bit_digits(pk); plane text Pj is
// character 4 - j of D0, D1, ..., D7; the plane byte is digits_value(Pj).
std::array<std::uint8_t, kPlanes> planes_by_digits(const std::array<std::uint8_t, kGroupPixels>& pixels) {
  // Each text has at least four characters, and the first four are bits 3..0, so character 3 - j
  // is bit j. Later characters, from colours above 15, are never looked at.
  std::array<std::string, kGroupPixels> digits;
  for (int k = 0; k < kGroupPixels; ++k) digits[k] = bit_digits(static_cast<float>(pixels[k]));
  std::array<std::uint8_t, kPlanes> planes{};
  for (int j = 0; j < kPlanes; ++j) {
    std::string plane_text;
    for (int k = 0; k < kGroupPixels; ++k) plane_text += digits[k][static_cast<std::size_t>(3 - j)];
    planes[j] = static_cast<std::uint8_t>(digits_value(plane_text));
  }
  return planes;
}

std::array<std::uint8_t, kPlanes> planes_direct(const std::array<std::uint8_t, kGroupPixels>& pixels) {
  const std::uint32_t packed = group_planes(pixels.data());
  std::array<std::uint8_t, kPlanes> planes{};
  for (int j = 0; j < kPlanes; ++j) planes[j] = plane_byte(packed, j);
  return planes;
}

TEST(PlaneBytes, SameAsTheDigitRoutinesForEveryColourInEveryPosition) {
  // The one differing pixel stands among all-zero, all-one and mixed neighbours, so a bit that
  // leaks into or out of its position shows up.
  for (int background : {0, 255, 0x5A}) {
    for (int colour = 0; colour < 256; ++colour) {
      for (int k = 0; k < kGroupPixels; ++k) {
        std::array<std::uint8_t, kGroupPixels> pixels;
        pixels.fill(static_cast<std::uint8_t>(background));
        pixels[k] = static_cast<std::uint8_t>(colour);
        ASSERT_EQ(planes_direct(pixels), planes_by_digits(pixels))
            << "colour " << colour << " at " << k << " among " << background;
      }
    }
  }
}

TEST(PlaneBytes, SameAsTheDigitRoutinesForMixedGroups) {
  // The fixed seed makes a failing group number repeatable.
  std::mt19937 random(20240607);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int n = 0; n < 5000; ++n) {
    std::array<std::uint8_t, kGroupPixels> pixels;
    for (auto& p : pixels) p = static_cast<std::uint8_t>(byte(random));
    ASSERT_EQ(planes_direct(pixels), planes_by_digits(pixels)) << "group " << n;
  }
}

// --------------------------------------------------------------------------
// Records

// Byte 160 r + 40 j + c of a record has bit 7 - k equal to bit j of pixel
// (8c + k, r): computed bit by bit from the surface.
std::string expected_record(const std::vector<std::uint8_t>& pixels) {
  std::string record(kPictureRecordBytes, '\0');
  for (int r = 0; r < kSurfaceHeight; ++r)
    for (int j = 0; j < 4; ++j)
      for (int c = 0; c < 40; ++c) {
        unsigned byte = 0;
        // The leftmost pixel lands in the highest bit. Pixel (9, 1) has c = 1 and k = 1, so it
        // sets the value 64 in bytes 161, 201, 241 and 281, as far as its colour has those bits.
        for (int k = 0; k < 8; ++k) {
          const unsigned pixel = pixels[static_cast<std::size_t>(r * kSurfaceWidth + 8 * c + k)];
          byte |= ((pixel >> j) & 1u) << (7 - k);
        }
        record[static_cast<std::size_t>(160 * r + 40 * j + c)] = static_cast<char>(byte);
      }
  return record;
}

class EncodePicture : public ::testing::Test {
 protected:
  EncodePicture() { platform::enter_graphics_mode(*screen); }

  // Copies without a length check, so the vector must not be larger than the surface.
  void draw(const std::vector<std::uint8_t>& pixels) {
    std::copy(pixels.begin(), pixels.end(), platform::surface(*screen).begin());
  }
  bool surface_is_blank() const {
    const auto s = platform::surface(*screen);
    return std::all_of(s.begin(), s.end(), [](std::uint8_t b) { return b == 0; });
  }
  // The encoder appends, so a test that expects exact contents starts here. The channel is closed
  // again so that the encoder opens the file afresh under its own number.
  void empty_data_file() {
    platform::create_or_empty(channels, path, 8);
    platform::close_channel(channels, 8);
  }

  // Must stay ahead of path, whose initializer uses it: members are initialized in the order of
  // their declaration.
  test::temp_dir dir;
  std::string path = (dir / "MOVING.DAT").string();
  std::unique_ptr<platform::display> screen = std::make_unique<platform::display>();
  platform::channel_table channels;
};

TEST_F(EncodePicture, SinglePixelsAndHighColourBits) {
  const struct {
    int x, y, colour;
    // The pixel (319, 199) falls in the last byte of plane 0 of the last row: 160 * 199 + 39 =
    // 31879, lowest bit. Colour 8 has only bit 3, hence the 120 in the offset for (9, 1).
    std::vector<std::pair<int, int>> bytes;  // offset, value; every other byte 0
  } cases[] = {
      {0, 0, 15, {{0, 128}, {40, 128}, {80, 128}, {120, 128}}},
      {319, 199, 1, {{31879, 1}}},
      {0, 0, 21, {{0, 128}, {80, 128}}},  // 21 keeps its low bits: 5
      {0, 0, 16, {}},
      {0, 0, 255, {{0, 128}, {40, 128}, {80, 128}, {120, 128}}},
      {9, 1, 8, {{160 + 120 + 1, 64}}},
      {7, 0, 2, {{40, 1}}},
      {0, 0, 0, {}},
  };
  for (const auto& c : cases) {
    empty_data_file();
    platform::write_pixel(*screen, c.x, c.y, static_cast<std::int16_t>(c.colour));
    encode_picture(*screen, channels, path, 5);
    std::string want(kPictureRecordBytes, '\0');
    for (const auto& [offset, value] : c.bytes) want[static_cast<std::size_t>(offset)] = static_cast<char>(value);
    EXPECT_EQ(read_file(path), want) << "colour " << c.colour << " at " << c.x << "," << c.y;
    EXPECT_TRUE(surface_is_blank());
    EXPECT_EQ(channels.open_count(), 0);
  }
}

TEST_F(EncodePicture, ThreeRecordsBackToBackAndABlankSurface) {
  empty_data_file();
  std::string want;
  for (int p = 0; p < 3; ++p) {
    std::vector<std::uint8_t> pixels(platform::kSurfaceBytes);
    for (int y = 0; y < kSurfaceHeight; ++y)
      for (int x = 0; x < kSurfaceWidth; ++x)
        pixels[static_cast<std::size_t>(y * kSurfaceWidth + x)] =
            static_cast<std::uint8_t>((x * 7 + y * 13 + p * 5 + (x * y) / 3) & 0xFF);
    draw(pixels);
    encode_picture(*screen, channels, path, 5);
    EXPECT_TRUE(surface_is_blank()) << "picture " << p;
    EXPECT_EQ(screen->last_point, (platform::point16{319, 199}));
    want += expected_record(pixels);
    // Checked after every call, so each record must be complete in the file by the time
    // encode_picture returns.
    EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(kPictureRecordBytes * (p + 1)));
  }
  const std::string file = read_file(path);
  ASSERT_EQ(file.size(), 96000u);
  for (int p = 0; p < 3; ++p) {
    const auto at = static_cast<std::size_t>(p * kPictureRecordBytes);
    EXPECT_EQ(file.substr(at, kPictureRecordBytes), want.substr(at, kPictureRecordBytes)) << "record " << p;
  }
  EXPECT_EQ(channels.open_count(), 0);
}

TEST_F(EncodePicture, ABlankSurfaceGivesZeros) {
  empty_data_file();
  // Two calls show that a blank picture still takes a full record.
  encode_picture(*screen, channels, path, 5);
  encode_picture(*screen, channels, path, 5);
  EXPECT_EQ(read_file(path), std::string(2 * kPictureRecordBytes, '\0'));
}

// The file number is rounded, halves to even: a channel already open under
// the number it rounds to makes the encoder's open fail with 55.
TEST_F(EncodePicture, RoundsTheFileNumber) {
  // 4.5 rounds to 4, so it collides with an open channel 4 but not with 5, while 5.5 goes up to 6.
  // The valid numbers are 1 to 255: 0.5 becomes 0 and 255.6 becomes 256, and both are refused.
  const struct {
    float file_number;
    int open_number;  // a channel open on another file, 0 for none
    int error;
  } cases[] = {
      {5.4f, 5, platform::kFileAlreadyOpen},   {4.5f, 4, platform::kFileAlreadyOpen},
      {5.5f, 6, platform::kFileAlreadyOpen},   {4.5f, 5, 0},
      {0.4f, 0, platform::kBadFileNameOrNumber}, {0.5f, 0, platform::kBadFileNameOrNumber},
      {255.4f, 255, platform::kFileAlreadyOpen}, {255.6f, 0, platform::kBadFileNameOrNumber},
      {-3, 0, platform::kBadFileNameOrNumber},   {1e12f, 0, platform::kBadFileNameOrNumber},
      {std::numeric_limits<float>::quiet_NaN(), 0, platform::kBadFileNameOrNumber},
  };
  for (const auto& c : cases) {
    // Opened on another file, so the error can only come from the number and not from the path.
    if (c.open_number != 0) platform::open_for_append(channels, (dir / "other").string(), c.open_number);
    platform::write_pixel(*screen, 0, 0, 1);
    EXPECT_EQ(error_of([&] { encode_picture(*screen, channels, path, c.file_number); }), c.error)
        << c.file_number << " with " << c.open_number << " open";
    // The surface is blanked only on success, so after a failed open the picture is still there.
    EXPECT_EQ(surface_is_blank(), c.error == 0) << "a failed open leaves the surface";
    platform::close_all_channels(channels);
  }
}

TEST_F(EncodePicture, FailuresBeforeAnyPixelIsRead) {
  platform::write_pixel(*screen, 3, 3, 3);
  const std::string missing = (dir / "no-such-dir" / "MOVING.DAT").string();
  EXPECT_EQ(error_of([&] { encode_picture(*screen, channels, missing, 5); }), platform::kPathNotFound);
  EXPECT_EQ(platform::read_pixel(*screen, 3, 3), 3);

  // Nothing has created the data file at this point. Its existence after the error shows that the
  // open comes before the check for graphics mode.
  platform::enter_text_mode(*screen);
  EXPECT_EQ(error_of([&] { encode_picture(*screen, channels, path, 5); }), platform::kIllegalFunctionCall);
  EXPECT_TRUE(fs::exists(path)) << "the data file was opened first";
}

// A real full disk: the child may write `limit` bytes to any file. Every
// case writes one picture into a data file holding `records` pictures.
TEST_F(EncodePicture, DiskFullKeepsExactlyTheBytesThatFitted) {
  // RLIMIT_FSIZE bounds the size of the file, not the bytes the child adds, so each limit includes
  // the earlier records. A record is 62 write-outs of 512 bytes plus a last one of 256. With a
  // limit of 1000 the second write-out gets 488 bytes in; with 1024 two fit and the third gets
  // nothing.
  const struct {
    int records;        // complete pictures in the file before
    std::size_t limit;  // RLIMIT_FSIZE
  } cases[] = {
      {0, 1000},                                  // a write-out of 512 that fits only partly
      {0, 1024},                                  // a write-out refused wholly at the limit
      {1, 32000 + 1000},                          // during the second picture
      {1, 32000 + 31999},                         // the last write, at the close, one byte short
      {2, 64000 + 31744},                         // nothing of the final 256 fits
  };
  std::vector<std::uint8_t> pixels(platform::kSurfaceBytes);
  // Without i / 320 the low four bits would repeat in every row, since 320 * 37 is a multiple of
  // 16, and bytes from a wrong row could pass unnoticed.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + i / 320);
  const std::string record = expected_record(pixels);

  for (const auto& c : cases) {
    empty_data_file();
    // These records are written by the parent, to which the limit does not apply.
    for (int p = 0; p < c.records; ++p) {
      draw(pixels);
      encode_picture(*screen, channels, path, 5);
    }
    draw(pixels);
    test::child_limits limits;
    limits.file_size = c.limit;
    // By default SIGXFSZ would kill the process at the limit. When it is ignored, the write fails
    // with an error that the encoder can report.
    limits.ignore_sigxfsz = true;
    const test::child_status status = test::run_in_child(
        [&] {
          const int error = error_of([&] { encode_picture(*screen, channels, path, 5); });
          // The failing channel is closed before the error is raised.
          return channels.open_count() == 0 ? error : 1;
        },
        limits);
    ASSERT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.exit_code, platform::kDiskFull) << "limit " << c.limit;

    std::string want;
    for (int p = 0; p <= c.records; ++p) want += record;
    // One record more than the file held before, cut at the limit: the expected file is a plain
    // prefix of the undisturbed output.
    want.resize(c.limit);
    const std::string file = read_file(path);
    EXPECT_EQ(file.size(), c.limit);
    // Compared inside EXPECT_TRUE so that a failure does not print tens of thousands of binary
    // bytes.
    EXPECT_TRUE(file == want) << "limit " << c.limit << ": the file is not the bytes that fitted";
  }
}

}  // namespace
}  // namespace qelto::encoder
