// qelto_bench: decode_gif against giflib, stb_image and Wuffs, encode_picture against
// a direct bit-plane loop, on inputs it makes itself, with the table of
// medians and ratios at the end. Google Benchmark's flags apply; the defaults
// below come first, so flags on the command line override them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "benchmarks.h"
#include "input_files.h"
#include "ratio_report.h"
#include "scratch_dir.h"

namespace {

using namespace qelto::bench;

// How many times decode_gif must beat giflib on each input; the photos and
// the small picture have none.
double giflib_target(const std::string& input) {
  if (input == "flat") return 10;
  if (input == "dither") return 4;
  if (input == "noise") return 3;
  return 0;
}

// How many times decode_gif must beat Wuffs with its file read: at least as
// fast on every input, and its time at most 0.8 of Wuffs' on the photos.
double wuffs_target(const std::string& input) {
  return input == "photo" || input == "interlaced" ? 1.25 : 1.0;
}

std::vector<bench_input> make_inputs(const scratch_dir& dir) {
  std::vector<picture> pictures = {make_flat(), make_dither(), make_noise()};
  if (const auto photo = find_photo(QELTO_BENCH_CORPUS_DIR)) {
    std::string why;
    if (auto cropped = crop_photo(*photo, &why)) {
      // The same pixels written in the four interlace passes.
      picture interlaced = *cropped;
      interlaced.name = "interlaced";
      interlaced.interlaced = true;
      pictures.push_back(std::move(*cropped));
      pictures.push_back(std::move(interlaced));
    } else {
      std::fprintf(stderr, "qelto_bench: no photo input: %s: %s\n", photo->c_str(), why.c_str());
    }
  } else {
    std::fprintf(stderr, "qelto_bench: no photo input: no hibiscus GIF in %s\n", QELTO_BENCH_CORPUS_DIR);
  }
  pictures.push_back(make_small());
  std::vector<bench_input> inputs;
  for (picture& p : pictures) {
    const std::filesystem::path file = dir / (p.name + ".gif");
    write_gif(p, file);
    inputs.push_back({std::move(p), file.string()});
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> defaults = {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                                       "--benchmark_min_time=0.2"};
  std::vector<char*> args = {argv[0]};
  for (std::string& flag : defaults) args.push_back(flag.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
  std::fprintf(stderr, "qelto_bench: this is a debug or sanitizer build; its times say little\n");
#endif

  try {
    const scratch_dir dir;
    const std::vector<bench_input> inputs = make_inputs(dir);
    register_decode_benchmarks(inputs);
    register_encode_benchmarks(inputs, dir / "MOVING.DAT");

    std::vector<report_input> table;
    for (const bench_input& in : inputs)
      table.push_back({in.pic.name, in.pic.pixel_count(), giflib_target(in.pic.name), wuffs_target(in.pic.name)});
    ratio_report report(std::move(table));
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    return report.any_failure() ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qelto_bench: %s\n", e.what());
    return 1;
  }
}
