/*
 * Times GIF decodes, with a benchmark for each decoder on each input. Registration only stores a
 * function with a reference to its input; the library calls it later, possibly several times. On
 * each call the function first compares one decode with the picture, then repeats the decode in
 * the timed loop and reports pixels per second. The Wuffs function serves two benchmarks, told
 * apart by a flag.
 */
#include <benchmark/benchmark.h>

#include "benchmarks.h"
#include "our_decoder.h"
#include "peer_decoders.h"
#include "ratio_report.h"

namespace qelto::bench {
namespace {

void set_pixel_rate(benchmark::State& state, const picture& p) {
  // The value is the pixel count of one iteration; the rate flag multiplies it by the iterations
  // and divides by the elapsed time.
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(p.pixel_count()),
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void decode_ours(benchmark::State& state, const bench_input& in) {
  our_decoder decoder;
  if (const std::string wrong = decoder.check(in.gif_path, in.pic); !wrong.empty()) {
    state.SkipWithError(wrong.c_str());
    return;
  }
  for (auto _ : state) {
    if (decoder.decode(in.gif_path) != 0) {
      state.SkipWithError("decode_gif failed while being timed");
      // SkipWithError only marks the run as failed; the loop has to be left explicitly.
      break;
    }
    // The decoded pixels land in the display's memory and nothing in the loop reads them, so this
    // makes the compiler treat those writes as needed.
    benchmark::ClobberMemory();
  }
  set_pixel_rate(state, in.pic);
}

void decode_giflib(benchmark::State& state, const bench_input& in) {
  if (const std::string wrong = check_giflib(in.gif_path, in.pic); !wrong.empty()) {
    state.SkipWithError(wrong.c_str());
    return;
  }
  for (auto _ : state) {
    if (!decode_with_giflib(in.gif_path)) {
      state.SkipWithError("giflib failed while being timed");
      break;
    }
  }
  set_pixel_rate(state, in.pic);
}

void decode_stb(benchmark::State& state, const bench_input& in) {
  if (const std::string wrong = check_stb_image(in.gif_path, in.pic); !wrong.empty()) {
    state.SkipWithError(wrong.c_str());
    return;
  }
  for (auto _ : state) {
    if (!decode_with_stb_image(in.gif_path, in.pic.width, in.pic.height)) {
      state.SkipWithError("stb_image failed while being timed");
      break;
    }
  }
  set_pixel_rate(state, in.pic);
}

// Wuffs from the file's bytes already in memory, or with the file read
// (open, fstat, read, close) before every decode.
void decode_wuffs(benchmark::State& state, const bench_input& in, bool with_file_read) {
  wuffs_decoder decoder;
  std::string wrong = decoder.load(in.gif_path);
  // check decodes the bytes that load has stored, so it runs only after a successful load.
  if (wrong.empty()) wrong = decoder.check(in.pic);
  if (!wrong.empty()) {
    state.SkipWithError(wrong.c_str());
    return;
  }
  for (auto _ : state) {
    if (!(with_file_read ? decoder.decode_file(in.gif_path) : decoder.decode_memory())) {
      state.SkipWithError("Wuffs failed while being timed");
      break;
    }
  }
  set_pixel_rate(state, in.pic);
}

}  // namespace

void register_decode_benchmarks(const std::vector<bench_input>& inputs) {
  for (const bench_input& in : inputs) {
    benchmark::RegisterBenchmark(decode_name(kOurs, in.pic.name).c_str(), decode_ours, std::cref(in))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(decode_name(kGiflib, in.pic.name).c_str(), decode_giflib, std::cref(in))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(decode_name(kStbImage, in.pic.name).c_str(), decode_stb, std::cref(in))
        ->Unit(benchmark::kMicrosecond);
    // This is no template, so the branch is compiled even when kHaveWuffs is false; wuffs_decoder
    // therefore has to exist in either build.
    if constexpr (kHaveWuffs) {
      benchmark::RegisterBenchmark(decode_name(kWuffs, in.pic.name).c_str(), decode_wuffs, std::cref(in), false)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(decode_name(kWuffsFile, in.pic.name).c_str(), decode_wuffs, std::cref(in), true)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace qelto::bench
