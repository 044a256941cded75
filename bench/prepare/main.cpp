// qelto_prepare_bench: movingdat prepare against its peers.
//
//   qelto_prepare_bench [--convert PATH] [--runs N] [--sheets DIR]
//                       [--quality-only | --speed-only] [PHOTO...]
//
// Quality (quality.h): each PHOTO and pictures made for the purpose, mapped
// onto the sixteen fixed colours by movingdat prepare and by every peer, by
// three measures, with the goals; contact sheets in DIR when --sheets is
// given. Exit status 3 when a quality goal is missed.
//
// Speed: a 1000 x 872 JPEG to the finished GIF, the whole process each time,
// the two programs run in turn N times; the medians are printed.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/gif_writer.h"
#include "pictures/fixed_colours.h"
#include "processes.h"
#include "quality.h"

namespace {

namespace fs = std::filesystem;
using namespace qelto;

const std::vector<std::string> kToScreen = {"-resize", "320x200^", "-gravity", "center",
                                            "-extent", "320x200"};

// The sixteen fixed colours as a 16 x 1 GIF, for convert's -remap.
void write_palette(const fs::path& path) {
  const std::vector<gif::rgb8> colours = pictures::fixed_colours();
  std::vector<std::uint8_t> indices;
  for (std::size_t i = 0; i < colours.size(); ++i) indices.push_back(static_cast<std::uint8_t>(i));
  gif::save_gif(path, gif::make_gif_image(16, 1, colours, indices));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct scratch {
  fs::path path;
  scratch() {
    std::string name = (fs::temp_directory_path() / "qelto-prepare-bench-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot create a scratch directory");
    path = name;
  }
  ~scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void speed(const std::string& convert, const std::string& movingdat, const fs::path& dir,
           const fs::path& palette, int runs) {
  const fs::path jpeg = dir / "big.jpg";
  bench::run_timed({convert, "wizard:", "-resize", "1000x872!", "-attenuate", "0.4", "+noise",
                    "Gaussian", "-quality", "90", jpeg.string()});
  const std::vector<std::string> ours = {movingdat, "prepare", jpeg.string(), "-o",
                                         (dir / "a.gif").string(), "--force", "--aspect", "square"};
  const std::vector<std::string> ours_default = {movingdat, "prepare", jpeg.string(), "-o",
                                                 (dir / "c.gif").string(), "--force"};
  const std::vector<std::string> theirs =
      bench::joined(bench::joined({convert, jpeg.string()}, kToScreen),
             {"-dither", "FloydSteinberg", "-remap", palette.string(), (dir / "b.gif").string()});
  std::vector<double> t_ours, t_default, t_theirs;
  for (int i = 0; i < runs; ++i) {
    t_ours.push_back(bench::run_timed(ours));
    t_theirs.push_back(bench::run_timed(theirs));
    t_default.push_back(bench::run_timed(ours_default));
  }
  const double a = median(t_ours);
  const double b = median(t_theirs);
  std::printf("1000 x 872 JPEG to GIF, whole process, median of %d runs each:\n", runs);
  std::printf("  movingdat prepare --aspect square   %8.1f ms\n", a * 1000);
  std::printf("  movingdat prepare (fill, 4:3)       %8.1f ms\n", median(t_default) * 1000);
  std::printf("  convert -resize -remap FloydSteinberg %6.1f ms\n", b * 1000);
  std::printf("  ratio movingdat / convert: %.3f\n", a / b);
}

}  // namespace

int main(int argc, char** argv) {
  std::string convert = "/usr/bin/convert";
  int runs = 11;
  std::vector<std::string> photos;
  fs::path sheets;
  bool quality = true;
  bool speed_too = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--convert" && i + 1 < argc) {
      convert = argv[++i];
    } else if (arg == "--sheets" && i + 1 < argc) {
      sheets = fs::absolute(argv[++i]);
    } else if (arg == "--quality-only") {
      speed_too = false;
    } else if (arg == "--speed-only") {
      quality = false;
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg.starts_with("-")) {
      std::cerr << "usage: qelto_prepare_bench [--convert PATH] [--runs N] [--sheets DIR]\n"
                   "                           [--quality-only | --speed-only] [PHOTO...]\n";
      return 2;
    } else {
      photos.push_back(fs::absolute(arg).string());
    }
  }
  try {
    const scratch dir;
    const fs::path palette = dir.path / "palette.gif";
    write_palette(palette);
    bool met = true;
    if (quality)
      met = bench::run_quality({convert, QELTO_PREPARE_BENCH_MOVINGDAT, dir.path, palette, photos, sheets});
    if (speed_too) speed(convert, QELTO_PREPARE_BENCH_MOVINGDAT, dir.path, palette, runs);
    if (!met) return 3;
  } catch (const std::exception& e) {
    std::cerr << "qelto_prepare_bench: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
