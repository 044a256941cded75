// qelto_prepare_bench: movingdat prepare against ImageMagick.
//
//   qelto_prepare_bench [--convert PATH] [--runs N] [PHOTO...]
//
// Quality: every test picture is made at 320 x 200 (ImageMagick's built-in
// pictures, generated gradients, and each PHOTO cropped to the screen, as it
// is and darkened), so that neither side scales it. Each is mapped onto the
// sixteen fixed colours by movingdat prepare (--dither diffusion, none,
// ordered) and by `convert SRC -dither FloydSteinberg -remap PALETTE OUT.gif`,
// and each result's distance from the source is measured (blurred_distance.h).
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

#include "blurred_distance.h"
#include "driver/palette_table.h"
#include "gif/gif_writer.h"
#include "platform/surface_renderer.h"
#include "processes.h"

namespace {

namespace fs = std::filesystem;
using namespace qelto;

struct test_picture {
  std::string name;
  std::vector<std::string> make;  // convert's arguments before the output name
};

const std::vector<std::string> kToScreen = {"-resize", "320x200^", "-gravity", "center",
                                            "-extent", "320x200"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<test_picture> test_pictures(const std::vector<std::string>& photos) {
  std::vector<test_picture> list = {
      {"logo: (drawing)", joined({"logo:"}, kToScreen)},
      {"rose: (photo, enlarged)", joined({"rose:"}, kToScreen)},
      {"wizard: (drawing)", joined({"wizard:"}, kToScreen)},
      {"granite: (texture)", joined({"granite:"}, kToScreen)},
      {"rose: darkened", joined(joined({"rose:"}, kToScreen), {"-evaluate", "multiply", "0.3"})},
      {"grey ramp", {"-size", "200x320", "gradient:black-white", "-rotate", "90"}},
      {"dark sky ramp", {"-size", "320x200", "gradient:#1c2a55-#020308"}},
      {"colour ramp", {"-size", "320x200", "gradient:orange-navy"}},
  };
  for (const std::string& photo : photos) {
    const std::string name = fs::path(photo).filename().string();
    list.push_back({name + " (photo)", joined({photo}, kToScreen)});
    list.push_back({name + " darkened",
                    joined(joined({photo}, kToScreen), {"-evaluate", "multiply", "0.3"})});
  }
  return list;
}

// The sixteen fixed colours as a 16 x 1 GIF, for convert's -remap.
void write_palette(const fs::path& path) {
  const auto entries = driver::palette_entries();
  std::vector<gif::rgb8> colours;
  std::vector<std::uint8_t> indices;
  for (int i = 0; i < driver::kFixedColours; ++i) {
    const auto c = platform::to_rgb8({static_cast<std::uint8_t>(entries[i] & 0xFF),
                                      static_cast<std::uint8_t>((entries[i] >> 8) & 0xFF),
                                      static_cast<std::uint8_t>((entries[i] >> 16) & 0xFF)});
    colours.push_back({c.red, c.green, c.blue});
    indices.push_back(static_cast<std::uint8_t>(i));
  }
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

void quality(const std::string& convert, const std::string& movingdat, const fs::path& dir,
             const fs::path& palette, const std::vector<std::string>& photos) {
  std::printf("%-28s %9s %9s %7s %9s %7s %9s\n", "picture", "IM FS", "diffusion", "ratio",
              "none", "d/none", "ordered");
  double worst_ratio = 0;
  for (const test_picture& t : test_pictures(photos)) {
    const fs::path src = dir / "source.png";
    bench::run_timed(joined(joined({convert}, t.make), {"PNG24:" + src.string()}));
    const fs::path im = dir / "im.gif";
    bench::run_timed({convert, src.string(), "-dither", "FloydSteinberg", "-remap",
                      palette.string(), im.string()});
    const bench::rgb_picture source = bench::read_picture(src);
    auto ours = [&](const std::string& dither) {
      const fs::path out = dir / ("ours-" + dither + ".gif");
      bench::run_timed({movingdat, "prepare", src.string(), "-o", out.string(), "--force",
                        "--dither", dither});
      return bench::blurred_delta_e(source, bench::read_picture(out));
    };
    const double theirs = bench::blurred_delta_e(source, bench::read_picture(im));
    const double diffusion = ours("diffusion");
    const double none = ours("none");
    const double ordered = ours("ordered");
    worst_ratio = std::max(worst_ratio, diffusion / theirs);
    std::printf("%-28s %9.3f %9.3f %7.3f %9.3f %7.3f %9.3f\n", t.name.c_str(), theirs,
                diffusion, diffusion / theirs, none, diffusion / none, ordered);
  }
  std::printf("worst ratio diffusion / ImageMagick: %.3f\n\n", worst_ratio);
}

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
      joined(joined({convert, jpeg.string()}, kToScreen),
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
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--convert" && i + 1 < argc) {
      convert = argv[++i];
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg.starts_with("-")) {
      std::cerr << "usage: qelto_prepare_bench [--convert PATH] [--runs N] [PHOTO...]\n";
      return 2;
    } else {
      photos.push_back(fs::absolute(arg).string());
    }
  }
  try {
    const scratch dir;
    const fs::path palette = dir.path / "palette.gif";
    write_palette(palette);
    quality(convert, QELTO_PREPARE_BENCH_MOVINGDAT, dir.path, palette, photos);
    speed(convert, QELTO_PREPARE_BENCH_MOVINGDAT, dir.path, palette, runs);
  } catch (const std::exception& e) {
    std::cerr << "qelto_prepare_bench: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
