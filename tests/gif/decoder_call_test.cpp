// The call interface: query_work_size, the parameter checks, the clip window,
// the error codes of failed file calls, last_error's lifetime, the cleared
// work area, the file closed on every path, and describe_error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "decoder_harness.h"
#include "gif/gif_file.h"
#include "support/child_process.h"

namespace qelto::test {
namespace {

// Each test gives one small file or path to a decoder_harness and checks the returned result, the
// stored last error and the colour-count variable, which stays at kColourCountUnset when the
// decoder does not write it. The two-pixel GIF built here is the good input, so a failure in a
// test that uses it comes from the parameters, the path or the file's permissions. Tests make
// their own harness, often one for each table row, because the work area, surface and palette
// carry over between calls on the same harness. The error-code tables at the end call the mapping
// and the text functions directly, without decoding.
std::vector<std::uint8_t> small_gif() { return simple_gif(2, 1, std::vector<std::uint8_t>{1, 2}, 2); }

// Runs first in its own process (ctest runs every test alone).
TEST(DecoderCall, LastErrorIsZeroBeforeAnyCall) { EXPECT_EQ(gif::query_last_error(), 0); }

// A paragraph is 16 bytes, so 1972 paragraphs are 1972 * 16 = 31,552 bytes. The two values must
// change together, since the harness sizes its work area from the first and the clearing test
// walks it by the second.
TEST(DecoderCall, WorkSizeIs1972Paragraphs) {
  EXPECT_EQ(gif::query_work_size(), 1972);
  EXPECT_EQ(gif::kWorkAreaBytes, 31552u);
}

// One row of the parameter table: the two settings passed in, then the result and last error
// expected back.
struct parameter_case {
  const char* what;
  std::uint16_t layout, palette_method;
  std::int16_t result, last_error;
};

// The row with layout 3 and method 7 is wrong in both settings and must report the layout, which
// fixes the order of the checks. Method 0 is accepted with layout 0 alone; layouts 1 and 2 refuse
// it with the same code as the unknown method 2.
TEST(DecoderCall, LayoutAndPaletteMethodChecks) {
  const parameter_case cases[] = {
      {"layout 3", 3, 1, -1, gif::kBadLayout},
      {"layout 65,535", 0xFFFF, 1, -1, gif::kBadLayout},
      {"bad layout is checked before the palette method", 3, 7, -1, gif::kBadLayout},
      {"palette method 2", 1, 2, -1, gif::kBadPaletteMethod},
      {"palette registers with linear-256", 1, 0, -1, gif::kBadPaletteMethod},
      {"palette registers with unchained-256", 2, 0, -1, gif::kBadPaletteMethod},
      {"palette registers with planar-16", 0, 0, 0, 0},
      {"colour DAC with planar-16", 0, 1, 0, 0},
      {"colour DAC with unchained-256", 2, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gif::decode_parameters s;
    s.display_layout = c.layout;
    s.palette_method = c.palette_method;
    decoder_harness harness;
    const auto out = harness.decode_bytes(small_gif(), s);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.last_error, c.last_error);
    if (c.result != 0) {
      EXPECT_EQ(out.colour_count, kColourCountUnset) << "file never read";
    }
  }
}

// Steps before the file is opened fail with the work area already cleared:
// the first 31,526 bytes are zero, the rest of the block is not touched.
TEST(DecoderCall, WorkAreaIsClearedEvenWhenTheParametersAreBad) {
  gif::decode_parameters s;
  s.display_layout = 3;
  decoder_harness harness;
  // The harness fills the work area with 0xA5 beforehand. A zero therefore proves that the call
  // cleared the byte, and a remaining 0xA5 that it left the byte alone.
  ASSERT_EQ(harness.decode_bytes(small_gif(), s).last_error, gif::kBadLayout);
  const std::uint8_t* work = harness.work();
  for (std::size_t i = 0; i < gif::kWorkAreaUsedBytes; ++i) ASSERT_EQ(work[i], 0) << "byte " << i;
  for (std::size_t i = gif::kWorkAreaUsedBytes; i < gif::kWorkAreaBytes; ++i) {
    ASSERT_EQ(work[i], 0xA5) << "byte " << i << " lies beyond the used part";
  }
}

TEST(DecoderCall, WindowOffTheDisplayReturnsAtOnce) {
  // The first and third rows miss the screen by a single column, x = -1 and x = 320. In the last
  // row y1 = 500 and y2 = 200, so the window's top is the smaller value, 200, one line below the
  // last visible line, 199.
  const struct {
    const char* what;
    std::int16_t x1, y1, x2, y2;
  } cases[] = {
      {"wholly left of x = 0", -10, 0, -1, 199},
      {"wholly above y = 0", 0, -20, 319, -5},
      {"right of display_max_x", 320, 0, 400, 199},
      {"below display_max_y, corners reversed", 0, 500, 319, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gif::decode_parameters s;
    s.clip_x1 = c.x1;
    s.clip_y1 = c.y1;
    s.clip_x2 = c.x2;
    s.clip_y2 = c.y2;
    decoder_harness harness;
    const auto before = harness.screen().palette;
    // The file does not exist: it is never opened.
    const auto out = harness.decode((harness.directory() / "missing.gif").string(), s);
    // Had the missing file been opened, the call would have given -1 with error 102, so a result
    // of 0 shows that the window is tested first.
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.last_error, 0);
    EXPECT_EQ(out.colour_count, kColourCountUnset);
    EXPECT_EQ(harness.screen().palette, before);
  }
}

TEST(DecoderCall, FailedOpensGiveDosErrorCodes) {
  decoder_harness harness;
  const auto& dir = harness.directory();
  write_file(dir / "plain", small_gif());
  std::filesystem::create_directory(dir / "folder");
  // The first two rows both fail with ENOENT, so errno alone cannot separate 102 from 103: the
  // code depends on whether the directory holding the file exists. The empty path names no
  // directory and counts as a missing file.
  const struct {
    const char* what;
    std::filesystem::path path;
    std::int16_t last_error;
  } cases[] = {
      {"a file that does not exist", dir / "missing.gif", 102},
      {"a directory on the path that does not exist", dir / "no-such-dir" / "a.gif", 103},
      {"a file used as a directory", dir / "plain" / "a.gif", 103},
      {"a directory given as the file", dir / "folder", 105},
      {"an empty path", "", 102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto out = harness.decode(c.path.string());
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(out.last_error, c.last_error);
    EXPECT_EQ(out.colour_count, kColourCountUnset);
  }
}

TEST(DecoderCall, UnreadableFileIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  decoder_harness harness;
  const auto path = harness.directory() / "locked.gif";
  // The file is written while its mode still allows it, and only then loses all permissions.
  write_file(path, small_gif());
  ::chmod(path.c_str(), 0);
  const auto out = harness.decode(path.string());
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(out.last_error, 105);
}

TEST(DecoderCall, FifoWithoutAWriterReadsAsAnEmptyFile) {
  decoder_harness harness;
  const auto path = harness.directory() / "pipe.gif";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // In a child under an alarm: an open that waits for a writer would hang the test.
  const auto status = run_in_child([&] {
    ::alarm(5);
    const auto out = harness.decode(path.string());
    return out.result == -1 && out.last_error == gif::kEndOfData ? 0 : 1;
  });
  // If the open blocks, the alarm's signal ends the child after 5 seconds. It then counts as
  // killed, not exited, and the parent test reports a failure where it would otherwise hang.
  EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
  EXPECT_EQ(status.exit_code, 0) << "have a result other than -1 with end-of-data";
}

TEST(DecoderCall, FileErrorCodesOfEveryErrno) {
  const struct {
    int errno_value;
    std::int16_t code;
  } cases[] = {
      {ENOENT, 102}, {ENOTDIR, 103}, {EMFILE, 104}, {ENFILE, 104}, {EACCES, 105},
      {EPERM, 105},  {EISDIR, 105},  {EBADF, 106},  {EIO, 11},     {ENXIO, 2},
      {ENODEV, 2},   {ENOMEDIUM, 2}, {EINVAL, 131}, {ENOSPC, 131}, {ELOOP, 131},
  };
  for (const auto& c : cases) {
    // The name "x.gif" has no directory part, so ENOENT gives 102 here. The two checks after the
    // loop give the same errno with a missing directory (103) and with the root directory, which
    // exists (102).
    EXPECT_EQ(gif::error_code(gif::file_error(c.errno_value, "x.gif")), c.code) << "errno " << c.errno_value;
  }
  EXPECT_EQ(gif::error_code(gif::file_error(ENOENT, "/no/such/directory/x.gif")), 103);
  EXPECT_EQ(gif::error_code(gif::file_error(ENOENT, "/x.gif")), 102);
}

TEST(DecoderCall, LastErrorLastsUntilTheNextCall) {
  decoder_harness harness;
  EXPECT_EQ(harness.decode((harness.directory() / "missing.gif").string()).result, -1);
  EXPECT_EQ(gif::query_last_error(), 102);
  EXPECT_EQ(gif::query_last_error(), 102) << "asking does not clear it";
  // A successful call stores 0 over the earlier 102, so the value always belongs to the latest
  // decode.
  EXPECT_EQ(harness.decode_bytes(small_gif()).result, 0);
  EXPECT_EQ(gif::query_last_error(), 0);
}

// Counts this process's entries in Linux's /proc/self/fd. The iterator's own descriptor is counted
// too, but it is there in both counts and cancels out when they are compared.
std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Whatever ends the call, the file is closed.
TEST(DecoderCall, FileIsClosedOnEveryPath) {
  // With a code size of 2, code 4 clears the table and 5 ends the data, so a 7 straight after the
  // clear refers to no entry. The second file sets the local colour table flag, 0x80, and the
  // third has a code for only one of its two pixels.
  gif_fixture bad_code, local_table, truncated;
  bad_code.header().screen(2, 1, 0x81).colour_table(4).image(0, 0, 2, 1).image_data(2, {{4}, {7}});
  local_table.header().screen(2, 1, 0x81).colour_table(4).image(0, 0, 2, 1, 0x80);
  truncated.header().screen(2, 1, 0x81).colour_table(4).image(0, 0, 2, 1).image_data(2, {{4}, {1}}, {255}, false);
  const std::vector<std::vector<std::uint8_t>> files = {
      small_gif(), bad_code.bytes(), local_table.bytes(), truncated.bytes(),
      {'G', 'I', 'F'}, {'n', 'o', 't', ' ', 'g', 'i', 'f'}, {}};
  decoder_harness harness;
  // Counted after the harness exists, so that anything it holds open is in both numbers. The 20
  // rounds over 7 files make 140 calls; a path that leaked one descriptor would leave 20 extra.
  const std::size_t before = open_descriptors();
  for (int round = 0; round < 20; ++round) {
    for (const auto& file : files) harness.decode_bytes(file);
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(DecoderCall, ImageOfWidthZeroDrawsNothingAndSucceeds) {
  gif_fixture g;
  // Four colours of three bytes make the 12 bytes of 255. The display holds 6-bit levels, so 255
  // becomes 63 in the palette check below.
  g.header().screen(4, 4, 0x81).colour_table(std::vector<std::uint8_t>(12, 255)).image(0, 0, 0, 4);
  g.image_data(12, {{1, 8}, {2, 8}}).trailer();  // data that would be refused if it were read
  decoder_harness harness;
  const auto out = harness.decode_bytes(g.bytes());
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.last_error, 0);
  EXPECT_EQ(harness.screen().palette[0], (platform::rgb6{63, 63, 63})) << "the palette is loaded";
  const auto surface = platform::surface(harness.screen());
  EXPECT_TRUE(std::all_of(surface.begin(), surface.end(), [](std::uint8_t p) { return p == 0; }));
}

TEST(DecoderCall, ColourCountVariableMayBeLeftOut) {
  decoder_harness harness;
  const auto path = harness.directory() / "small.gif";
  write_file(path, small_gif());
  // Called directly because harness.decode always sets colour_count_ref; here the parameters keep
  // their default. The pixel check then shows that the picture is still drawn.
  EXPECT_EQ(gif::decode_gif(harness.work(), path.c_str(), gif::decode_parameters{}), 0);
  EXPECT_EQ(harness.pixel(1, 0), 2);
}

// The last two rows are codes without a text of their own: a positive one, 12, reads as a device
// error and a negative one, -9, as an unknown error. The number is part of each text.
TEST(DecoderCall, DescribeErrorNamesEveryCode) {
  const struct {
    std::int16_t code;
    const char* text;
  } cases[] = {
      {0, "no error (0)"},
      {-1, "end of data (-1)"},
      {-2, "bad LZW code (-2)"},
      {-3, "not a GIF file (-3)"},
      {-4, "too many colours for the display layout (-4)"},
      {-5, "unexpected block, image too wide or local colour table (-5)"},
      {-6, "bad display layout (-6)"},
      {-7, "bad palette method (-7)"},
      {2, "drive not ready (2)"},
      {11, "read fault (11)"},
      {102, "file not found (102)"},
      {103, "path not found (103)"},
      {104, "too many open files (104)"},
      {105, "access denied (105)"},
      {106, "invalid handle (106)"},
      {131, "general failure (131)"},
      {12, "device error (12)"},
      {-9, "unknown error (-9)"},
  };
  for (const auto& c : cases) EXPECT_EQ(gif::describe_error(c.code), c.text);
}

}  // namespace
}  // namespace qelto::test
