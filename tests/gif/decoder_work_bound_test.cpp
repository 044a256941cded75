// The decoder's work is bounded by its input: every fixture here and every
// corpus file decodes within a deadline, and in CPU time proportional to the
// file's size, whatever the file holds.
//
// Each decode runs in a child process under an alarm, so that a decoder that
// never returns fails the test instead of hanging it. The child measures its
// CPU time around decode_gif. The proportion is taken from the costliest input
// a decoder can meet, an LZW "bomb" (every code one pixel longer than the one
// before, then the longest string over and over: thousands of pixels per
// byte), so the bound holds for any correct decoder on any machine, and only a
// decoder that loops, or does more than linear work somewhere, breaks it.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gif/decoder.h"
#include "platform/display.h"
#include "support/child_process.h"
#include "support/gif_codes.h"
#include "support/temp_dir.h"

namespace qelto::test {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A decode that takes longer than this, in wall time, does not end.
constexpr unsigned kDeadlineSeconds = kSanitized ? 30 : 10;
// The bomb's cost per pixel it produces, at most (a per-pixel walk of the
// string chain would be thousands of times more).
constexpr double kMaxNanosecondsPerPixel = kSanitized ? 400.0 : 40.0;
// Any input may cost this many times the bomb's cost per byte, plus a constant.
constexpr double kRateFactor = 4.0;
constexpr double kConstantNanoseconds = 20e6;

// ---------------------------------------------------------------------------
// Decoding in a child

// The converter's settings, and one that puts every row far above the window,
// so that even a sequential image is decoded to its end and nothing is drawn.
gif::decode_parameters shifted_far_up() {
  gif::decode_parameters p;
  p.shift_y = -30000;
  return p;
}
const gif::decode_parameters kSettings[] = {{}, shifted_far_up()};

struct measurement {
  bool finished = false;   // the child reported within the deadline
  double cpu_ns = 0;       // CPU time of the decodes
  std::int16_t results[2] = {0, 0};
};

double process_cpu_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

measurement decode_in_child(const fs::path& file) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  const std::string path = file.string();
  const child_status status = run_in_child([&] {
    ::close(pipe_fds[0]);
    ::alarm(kDeadlineSeconds);
    auto screen = std::make_unique<platform::display>();
    screen->state = platform::screen_state::graphics;
    platform::display_binding binding(*screen);
    std::vector<std::uint8_t> work(std::size_t{gif::query_work_size()} * 16);
    measurement m;
    const double start = process_cpu_ns();
    for (int i = 0; i < 2; ++i) {
      std::int16_t colour_count = 0;
      gif::decode_parameters p = kSettings[i];
      p.colour_count_ref = &colour_count;
      m.results[i] = gif::decode_gif(work.data(), path.c_str(), p);
    }
    m.cpu_ns = process_cpu_ns() - start;
    m.finished = true;
    return ::write(pipe_fds[1], &m, sizeof m) == static_cast<ssize_t>(sizeof m) ? 0 : 1;
  });
  ::close(pipe_fds[1]);
  measurement m;
  if (::read(pipe_fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m) || !status.exited ||
      status.exit_code != 0) {
    m = measurement{};
  }
  ::close(pipe_fds[0]);
  return m;
}

// ---------------------------------------------------------------------------
// The fixtures: inputs that make a decoder work hard, or that could make a
// careless one loop

// Codes of a run of zeros with minimum code size 8: clear, 0, then each new
// code equal to the next free one (one zero longer each) up to 4095, then 4095
// `repeats` times with the table full. Also gives the pixels they make.
std::vector<lzw_code> bomb_codes(unsigned repeats, std::uint64_t& pixels) {
  std::vector<lzw_code> codes = {{256}, {0}};
  pixels = 1;
  for (std::uint16_t code = 258; code < 4096; ++code) {
    codes.push_back({code});
    pixels += code - 256u;  // code 258 + i is i + 2 zeros
  }
  for (unsigned i = 0; i < repeats; ++i) codes.push_back({4095});
  pixels += std::uint64_t{repeats} * (4095 - 256);
  codes.push_back({257});
  return codes;
}

std::vector<std::uint8_t> bomb_gif(unsigned repeats, std::uint64_t& pixels) {
  // Interlaced, so that no window bottom ends the decode early.
  return gif_fixture().header().screen(1536, 200, 0x87).colour_table(256)
      .image(0, 0, 1536, 200, 0x40).image_data(8, bomb_codes(repeats, pixels)).trailer().bytes();
}

struct fixture {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> noise(std::size_t count, unsigned colours) {
  std::vector<std::uint8_t> pixels(count);
  std::uint32_t state = 99;
  for (auto& p : pixels) {
    state = state * 1664525u + 1013904223u;
    p = static_cast<std::uint8_t>((state >> 20) % colours);
  }
  return pixels;
}

std::vector<fixture> hard_fixtures() {
  std::vector<fixture> list;
  std::uint64_t ignored = 0;
  list.push_back({"bomb", bomb_gif(6000, ignored)});

  // 30,000 clear codes and no pixel.
  std::vector<lzw_code> clears(30000, lzw_code{256});
  clears.push_back({257});
  list.push_back({"clear-codes-only", gif_fixture().header().screen(8, 8, 0x87).colour_table(256)
                                          .image(0, 0, 8, 8).image_data(8, clears).trailer().bytes()});

  // An image of width 0 (a row never fills) followed by much data.
  const auto data = lzw_encode(noise(40000, 256), 8);
  list.push_back({"width-0", gif_fixture().header().screen(8, 8, 0x87).colour_table(256)
                                 .image(0, 0, 0, 8).image_data(8, data).trailer().bytes()});
  list.push_back({"height-0", gif_fixture().header().screen(8, 8, 0x87).colour_table(256)
                                  .image(0, 0, 8, 0).image_data(8, data).trailer().bytes()});

  // One pixel per row: a row complete for every pixel, interlaced past its passes.
  list.push_back({"one-pixel-rows-interlaced", gif_fixture().header().screen(1, 65535, 0x87).colour_table(256)
                                                   .image(0, 0, 1, 65535, 0x40).image_data(8, data).trailer().bytes()});
  list.push_back({"one-pixel-rows-sequential", gif_fixture().header().screen(1, 65535, 0x87).colour_table(256)
                                                   .image(1535, 0, 1, 65535).image_data(8, data).trailer().bytes()});

  // The data in sub-blocks of one byte, and with neither end code nor terminator.
  list.push_back({"one-byte-sub-blocks", gif_fixture().header().screen(200, 200, 0x87).colour_table(256)
                                             .image(0, 0, 200, 200).image_data(8, data, {1}).trailer().bytes()});
  lzw_options open_ended;
  open_ended.end_code = false;
  list.push_back({"no-end-no-terminator", gif_fixture().header().screen(200, 200, 0x87).colour_table(256)
                                              .image(0, 0, 200, 200)
                                              .image_data(8, lzw_encode(noise(40000, 256), 8, open_ended), {255}, false)
                                              .bytes()});

  // The table full without a clear, for a long time.
  lzw_options no_clear;
  no_clear.clear_when_full = false;
  list.push_back({"full-table-no-clear", gif_fixture().header().screen(320, 200, 0x87).colour_table(256)
                                             .image(0, 0, 320, 200).pixels(8, noise(64000, 256), {255}, no_clear)
                                             .trailer().bytes()});

  // 1,000 extension sub-blocks of 255 bytes before the image.
  std::vector<std::vector<std::uint8_t>> blocks(1000, std::vector<std::uint8_t>(255, 0x21));
  list.push_back({"long-extension", gif_fixture().header().screen(8, 8, 0x81).colour_table(4)
                                        .extension(0xFE, blocks).image(0, 0, 8, 8).pixels(2, noise(64, 4))
                                        .trailer().bytes()});
  return list;
}

// ---------------------------------------------------------------------------
// The bound

class DecoderWorkBound : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new temp_dir;
    std::uint64_t pixels = 0;
    const auto bomb = bomb_gif(3000, pixels);
    const fs::path path = *dir_ / "calibration.gif";
    write_file(path, bomb);
    const measurement m = decode_in_child(path);
    ASSERT_TRUE(m.finished) << "the bomb did not decode within " << kDeadlineSeconds << " s";
    bomb_ns_per_pixel_ = m.cpu_ns / static_cast<double>(2 * pixels);  // decoded twice
    ns_per_byte_ = m.cpu_ns / static_cast<double>(bomb.size());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Decodes the file and checks the deadline and the bound for its size.
  static void expect_bounded(const fs::path& file) {
    std::error_code no_size;
    const auto size = static_cast<double>(fs::is_regular_file(file) ? fs::file_size(file, no_size) : 0);
    const measurement m = decode_in_child(file);
    ASSERT_TRUE(m.finished) << file.filename() << " did not decode within " << kDeadlineSeconds << " s";
    for (std::int16_t result : m.results) EXPECT_TRUE(result == 0 || result == -1) << file.filename();
    const double bound = kConstantNanoseconds + kRateFactor * ns_per_byte_ * size;
    EXPECT_LE(m.cpu_ns, bound) << file.filename() << ": have " << m.cpu_ns / 1e6 << " ms of CPU for "
                               << size << " bytes, want at most " << bound / 1e6 << " ms";
  }

  static temp_dir* dir_;
  static double bomb_ns_per_pixel_;
  static double ns_per_byte_;
};

temp_dir* DecoderWorkBound::dir_ = nullptr;
double DecoderWorkBound::bomb_ns_per_pixel_ = 0;
double DecoderWorkBound::ns_per_byte_ = 0;

TEST_F(DecoderWorkBound, TheBombCostsAtMostAFewNanosecondsPerPixel) {
  EXPECT_LE(bomb_ns_per_pixel_, kMaxNanosecondsPerPixel)
      << "have " << bomb_ns_per_pixel_ << " ns per pixel, want at most " << kMaxNanosecondsPerPixel;
}

TEST_F(DecoderWorkBound, EveryHardFixtureDecodesInBoundedWork) {
  for (const fixture& f : hard_fixtures()) {
    SCOPED_TRACE(f.name);
    const fs::path path = *dir_ / (f.name + ".gif");
    write_file(path, f.bytes);
    expect_bounded(path);
  }
}

TEST_F(DecoderWorkBound, EveryCorpusFileDecodesInBoundedWork) {
  const fs::path corpus = QELTO_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no GIF corpus at " << corpus;
  int files = 0;
  for (const auto& item : fs::directory_iterator(corpus)) {
    if (item.path().extension() != ".gif") continue;
    SCOPED_TRACE(item.path().filename().string());
    expect_bounded(item.path());
    ++files;
  }
  EXPECT_GT(files, 0) << "no .gif in " << corpus;
}

}  // namespace
}  // namespace qelto::test
