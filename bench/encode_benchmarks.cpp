#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "benchmarks.h"
#include "direct_encoder.h"
#include "encoder/encode_picture.h"
#include "platform/data_channel.h"
#include "platform/error.h"
#include "ratio_report.h"
#include "record_check.h"

namespace qelto::bench {
namespace {

// The picture at the top left of a blank surface, as the decoder leaves it.
void draw(const picture& p, std::span<std::uint8_t, platform::kSurfaceBytes> surface) {
  std::fill(surface.begin(), surface.end(), std::uint8_t{0});
  for (int y = 0; y < p.height; ++y)
    std::copy_n(p.pixels.begin() + static_cast<std::ptrdiff_t>(y) * p.width, p.width,
                surface.begin() + static_cast<std::ptrdiff_t>(y) * platform::kSurfaceWidth);
}

// One encoder run on a fresh copy of the picture into an empty data file.
struct encode_fixture {
  const picture& pic;
  const std::filesystem::path& data_file;
  std::unique_ptr<platform::display> screen = std::make_unique<platform::display>();
  std::span<std::uint8_t, platform::kSurfaceBytes> surface = platform::surface(*screen);
  std::array<std::uint8_t, platform::kSurfaceBytes> original{};

  encode_fixture(const picture& p, const std::filesystem::path& file) : pic(p), data_file(file) {
    platform::enter_graphics_mode(*screen);
    draw(pic, surface);
    std::copy(surface.begin(), surface.end(), original.begin());
  }

  // Puts the picture back and empties the data file; false with errno set
  // when the file cannot be emptied.
  bool reset() {
    restore();
    return empty_file();
  }
  void restore() { std::copy(original.begin(), original.end(), surface.begin()); }
  bool empty_file() { return ::truncate(data_file.c_str(), 0) == 0 || errno == ENOENT; }

  // "" when one run of `encode` gives the record and a blank surface.
  template <class Encode>
  std::string check(Encode&& encode) {
    if (!reset()) return std::string("cannot empty the data file: ") + std::strerror(errno);
    const std::vector<std::uint8_t> want = record_by_definition(surface);
    if (std::string failed = encode(); !failed.empty()) return failed;
    if (std::string wrong = compare_file(data_file, want); !wrong.empty()) return wrong;
    return check_blank(surface);
  }

  // Times `encode`. Outside the timed part the picture is put back before
  // every run and, as in a run of the converter, the data file is emptied
  // before every third record, so it grows 0, 32,000, 64,000, 96,000 bytes
  // and again. (Emptying it before every record instead would add the file
  // system's cost of cutting a file to every write that follows a cut: on
  // ext4 that more than doubles the time of the append.)
  template <class Encode>
  void run(benchmark::State& state, Encode&& encode) {
    if (const std::string wrong = check(encode); !wrong.empty()) {
      state.SkipWithError(wrong.c_str());
      return;
    }
    int records = 0;  // 0..2, records in the data file
    for (auto _ : state) {
      state.PauseTiming();
      restore();
      const bool emptied = records != 0 || empty_file();
      records = (records + 1) % 3;
      state.ResumeTiming();
      if (!emptied) {
        state.SkipWithError("cannot empty the data file");
        break;
      }
      if (std::string failed = encode(); !failed.empty()) {
        state.SkipWithError(failed.c_str());
        break;
      }
    }
    state.counters["pixels"] = benchmark::Counter(static_cast<double>(platform::kSurfaceBytes),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  }
};

void encode_direct_loop(benchmark::State& state, const bench_input& in, const std::filesystem::path& file,
                        std::size_t write_size) {
  encode_fixture fixture(in.pic, file);
  const std::string path = file.string();
  fixture.run(state, [&]() -> std::string {
    if (encode_direct(fixture.surface, path, write_size)) return "";
    return std::string("write failed: ") + std::strerror(errno);
  });
}

// encode_picture as the converter calls it: file number 5, a fresh channel
// table as the converter's run has one.
void encode_ours(benchmark::State& state, const bench_input& in, const std::filesystem::path& file) {
  encode_fixture fixture(in.pic, file);
  platform::channel_table channels;
  const std::string path = file.string();
  fixture.run(state, [&]() -> std::string {
    try {
      encoder::encode_picture(*fixture.screen, channels, path, 5.0f);
      return "";
    } catch (const platform::platform_error& e) {
      return std::string("encode_picture failed: ") + e.what();
    }
  });
}

}  // namespace

void register_encode_benchmarks(const std::vector<bench_input>& inputs, const std::filesystem::path& data_file) {
  for (const bench_input& in : inputs) {
    benchmark::RegisterBenchmark(encode_name(kOurs, in.pic.name).c_str(), encode_ours, std::cref(in), data_file)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(encode_name(kDirect, in.pic.name).c_str(), encode_direct_loop, std::cref(in),
                                 data_file, kRecordBytes)
        ->Unit(benchmark::kMicrosecond);
    // The same loop through the data channel's 512-byte write-outs: how much of
    // the gap to the direct loop is the channel's buffer size.
    benchmark::RegisterBenchmark(encode_name(kDirect512, in.pic.name).c_str(), encode_direct_loop, std::cref(in),
                                 data_file, std::size_t{512})
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace qelto::bench
