#include "quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <fstream>
#include <map>
#include <stdexcept>

#include "blurred_distance.h"
#include "peers.h"
#include "perceptual_measures.h"
#include "pictures/colour_space.h"
#include "processes.h"

namespace qelto::bench {
namespace {

namespace fs = std::filesystem;
using args = std::vector<std::string>;

args joined(args a, const args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const args kToScreen = {"-resize", "320x200^", "-gravity", "center", "-extent", "320x200"};
const args kDarken = {"-evaluate", "multiply", "0.3"};

enum class kind { photo, darkened, made };

struct test_picture {
  std::string name;
  kind what;
  args make;  // convert's arguments before the output name
};

// Flat shapes in fixed colours, drawn without smoothing: pixel art.
const args kPixelArt = {
    "-size", "320x200", "xc:rgb(113,146,227)", "+antialias", "-fill", "rgb(0,178,97)",
    "-draw", "rectangle 0,150 319,199", "-fill", "rgb(130,65,0)", "-draw", "rectangle 40,90 80,150",
    "-fill", "rgb(0,130,81)", "-draw", "circle 60,80 60,50", "-fill", "rgb(227,227,0)",
    "-draw", "circle 260,40 260,22", "-fill", "rgb(243,243,243)", "-draw", "ellipse 150,40 40,12 0,360",
    "-fill", "rgb(178,0,0)", "-draw", "rectangle 180,110 260,150", "-fill", "rgb(243,146,65)",
    "-draw", "polygon 170,110 220,80 270,110", "-fill", "rgb(0,0,0)", "-draw", "rectangle 210,125 225,150",
    "-fill", "rgb(81,81,210)", "-draw", "rectangle 100,160 140,175", "-fill", "rgb(97,97,97)",
    "-draw", "rectangle 290,120 300,150"};
// The same art as a paint program with a slightly different palette saves it.
const args kOffPalette = {"-channel", "R", "-evaluate", "add", "3%", "-channel", "G", "-evaluate",
                          "subtract", "3%", "-channel", "B", "-evaluate", "add", "3.5%", "+channel"};

args text_lines(const std::string& colour, int size, int step, int lines, int left, int top) {
  args a = {"-font", "Helvetica", "-pointsize", std::to_string(size), "-fill", colour};
  for (int i = 0; i < lines; ++i)
    a = joined(a, {"-annotate", "+" + std::to_string(left) + "+" + std::to_string(top + i * step),
                   "The quick brown fox jumps over the lazy dog 0123456789"});
  return a;
}

const args kPaleSky = {"-size", "320x200", "gradient:rgb(150,190,240)-rgb(215,235,250)", "-fill",
                       "rgb(250,250,250)", "-draw", "ellipse 90,70 50,14 0,360", "-draw",
                       "ellipse 230,120 70,18 0,360", "-blur", "0x6"};
const args kRedField = joined({"-size", "320x200", "xc:rgb(230,20,20)"}, text_lines("white", 16, 30, 6, 8, 28));
const args kScreenshot =
    joined(joined({"-size", "1280x800", "xc:rgb(236,236,236)", "-fill", "rgb(40,80,160)", "-draw",
                   "rectangle 0,0 1279,40", "-fill", "white", "-draw", "rectangle 40,80 1240,760"},
                  text_lines("black", 13, 22, 30, 60, 110)),
           {"-font", "Helvetica-Bold", "-pointsize", "24", "-fill", "white", "-annotate", "+20+30",
            "Settings"});

std::vector<test_picture> test_pictures(const std::vector<std::string>& photos) {
  std::vector<test_picture> list;
  for (const std::string& photo : photos)
    list.push_back({fs::path(photo).filename().string(), kind::photo, joined({photo}, kToScreen)});
  for (const std::string& photo : photos)
    list.push_back({fs::path(photo).filename().string() + " dark", kind::darkened,
                    joined(joined({photo}, kToScreen), kDarken)});
  const std::vector<test_picture> made = {
      {"rose: (enlarged)", kind::made, joined({"rose:"}, kToScreen)},
      {"logo: (drawing)", kind::made, joined({"logo:"}, kToScreen)},
      {"wizard: (drawing)", kind::made, joined({"wizard:"}, kToScreen)},
      {"granite: (texture)", kind::made, joined({"granite:"}, kToScreen)},
      {"grey ramp", kind::made, {"-size", "200x320", "gradient:black-white", "-rotate", "90"}},
      {"dark sky ramp", kind::made, {"-size", "320x200", "gradient:#1c2a55-#020308"}},
      {"colour ramp", kind::made, {"-size", "320x200", "gradient:orange-navy"}},
      {"pale sky", kind::made, kPaleSky},
      {"red field, text", kind::made, kRedField},
      {"screen text", kind::made, joined(kScreenshot, {"-filter", "box", "-resize", "320x200"})},
      {"pixel art off", kind::made, joined(kPixelArt, kOffPalette)},
  };
  list.insert(list.end(), made.begin(), made.end());
  return list;
}

struct scores {
  double distance = 0;  // blurred CIELAB
  double ssim = 0;      // 1 - SSIM of blurred L*
  double opponent = 0;  // S-CIELAB style
};

scores measure(const rgb_picture& source, const rgb_picture& result) {
  return {blurred_delta_e(source, result), blurred_ssim_loss(source, result),
          opponent_distance(source, result)};
}

void write_ppm(const fs::path& path, const rgb_picture& p) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << p.width << ' ' << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size()));
  if (!out) throw std::runtime_error(path.string() + ": cannot write");
}

struct method_result {
  std::string name;
  bool ours = false;
  bool ordered = false;
  rgb_picture picture;
  scores s;
};

class runner {
 public:
  explicit runner(const quality_options& o) : o_(o) {
    const fs::path ppm = o.scratch / "palette.ppm";
    run_timed({o.convert, o.palette_gif.string(), ppm.string()});
    for (peer& p : make_peers({o.convert, o.palette_gif, ppm, o.scratch}))
      if (p.available()) peers_.push_back(std::move(p));
      else std::printf("(peer %s not found: left out)\n", p.name.c_str());
  }

  const std::vector<peer>& peers() const { return peers_; }

  fs::path make(const args& how, const std::string& file) const {
    const fs::path out = o_.scratch / file;
    run_timed(joined(joined({o_.convert}, how), {"PNG24:" + out.string()}));
    return out;
  }

  rgb_picture ours(const fs::path& src, const args& options) const {
    const fs::path out = o_.scratch / "ours.gif";
    run_timed(joined({o_.movingdat, "prepare", src.string(), "-o", out.string(), "--force"}, options));
    return read_picture(out);
  }

  // Every method on a 320 x 200 source, measured against `reference`.
  std::vector<method_result> all(const fs::path& src, const rgb_picture& reference) const {
    std::vector<method_result> r;
    for (const char* mode : {"diffusion", "ordered", "none"})
      r.push_back({std::string("ours ") + mode, true, std::string(mode) == "ordered",
                   ours(src, {"--dither", mode}), {}});
    for (const peer& p : peers_) r.push_back({p.name, false, p.ordered, p.run(src), {}});
    for (method_result& m : r) m.s = measure(reference, m.picture);
    return r;
  }

  void sheet(const std::string& name, const fs::path& src,
             const std::vector<const method_result*>& shown) const {
    if (o_.sheets.empty()) return;
    args a = {"/usr/bin/montage", "-label", "source", src.string()};
    int n = 0;
    for (const method_result* m : shown) {
      const fs::path p = o_.scratch / ("sheet-" + std::to_string(n++) + ".ppm");
      write_ppm(p, m->picture);
      char label[96];
      std::snprintf(label, sizeof label, "%s %.2f", m->name.c_str(), m->s.distance);
      a = joined(a, {"-label", label, p.string()});
    }
    std::string file;
    for (char c : name) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    fs::create_directories(o_.sheets);
    a = joined(a, {"-filter", "point", "-geometry", "640x400+4+4", "-tile", std::to_string(n + 1) + "x1",
                   (o_.sheets / (file + ".png")).string()});
    run_timed(a);
  }

 private:
  const quality_options& o_;
  std::vector<peer> peers_;
};

const method_result& find(const std::vector<method_result>& r, const std::string& name) {
  for (const method_result& m : r)
    if (m.name == name) return m;
  throw std::runtime_error("no result " + name);
}

// The best peer on one measure among the peers of the same kind.
const method_result* best_peer(const std::vector<method_result>& r, double scores::*measure,
                               bool ordered) {
  const method_result* best = nullptr;
  for (const method_result& m : r)
    if (!m.ours && m.ordered == ordered && (best == nullptr || m.s.*measure < best->s.*measure))
      best = &m;
  return best;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct goal {
  const char* name;
  double scores::*measure;
  double median_limit;
  double worst_limit;  // 0: none
};
const goal kGoals[] = {
    {"blurred distance", &scores::distance, 0.65, 0.95},
    {"opponent", &scores::opponent, 0.55, 1.0},
    {"1 - SSIM", &scores::ssim, 1.0, 0},
};

// Mean chroma of a picture after a wide blur (sigma 4) in linear light.
double blurred_chroma(const rgb_picture& p) {
  double sum = 0;
  const int r = 12;
  std::vector<double> k(2 * r + 1);
  for (int i = -r; i <= r; ++i) k[i + r] = std::exp(-i * i / 32.0);
  std::vector<pictures::linear_rgb> light(std::size_t(p.width) * p.height), pass(light.size());
  for (std::size_t i = 0; i < light.size(); ++i)
    light[i] = pictures::to_linear(p.pixels[3 * i], p.pixels[3 * i + 1], p.pixels[3 * i + 2]);
  for (int dir = 0; dir < 2; ++dir) {
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        pictures::linear_rgb s{};
        double wsum = 0;
        for (int i = -r; i <= r; ++i) {
          const int sx = dir == 0 ? std::clamp(x + i, 0, p.width - 1) : x;
          const int sy = dir == 1 ? std::clamp(y + i, 0, p.height - 1) : y;
          const auto& c = light[std::size_t(sy) * p.width + sx];
          const float w = static_cast<float>(k[i + r]);
          s.red += w * c.red;
          s.green += w * c.green;
          s.blue += w * c.blue;
          wsum += k[i + r];
        }
        const float n = static_cast<float>(wsum);
        pass[std::size_t(y) * p.width + x] = {s.red / n, s.green / n, s.blue / n};
      }
    light.swap(pass);
  }
  for (const auto& c : light) {
    const auto l = pictures::to_lab(c);
    sum += std::hypot(l.a, l.b);
  }
  return sum / static_cast<double>(light.size());
}

std::size_t pixels_differing(const rgb_picture& a, const rgb_picture& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 2 < a.pixels.size() && i + 2 < b.pixels.size(); i += 3)
    n += a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] || a.pixels[i + 2] != b.pixels[i + 2];
  return n;
}

bool failure_cases(const runner& run) {
  std::printf("\nfailure cases                     ours   best peer            ratio  goal\n");
  bool met = true;
  auto line = [&](const char* name, double ours, double peer, const std::string& peer_name,
                  bool ok, const char* want) {
    std::printf("%-30s %7.3f %7.3f %-14s %5.3f  %s %s\n", name, ours, peer, peer_name.c_str(),
                peer != 0 ? ours / peer : 0.0, want, ok ? "met" : "MISSED");
    met &= ok;
  };
  {  // A pale sky keeps its chroma after a wide blur.
    const fs::path src = run.make(kPaleSky, "sky.png");
    const rgb_picture source = read_picture(src);
    const double want = blurred_chroma(source);
    const auto r = run.all(src, source);
    const double ours = blurred_chroma(find(r, "ours diffusion").picture) / want;
    double best = 0;
    std::string best_name;
    for (const method_result& m : r)
      if (!m.ours && !m.ordered && blurred_chroma(m.picture) / want > best) {
        best = blurred_chroma(m.picture) / want;
        best_name = m.name;
      }
    line("pale sky: chroma kept", ours, best, best_name, ours >= 0.85, ">= 0.85");
  }
  {  // A flat off-palette field under text.
    const fs::path src = run.make(kRedField, "red.png");
    const auto r = run.all(src, read_picture(src));
    const method_result& ours = find(r, "ours diffusion");
    const method_result* best = best_peer(r, &scores::distance, false);
    line("red field, text: distance", ours.s.distance, best->s.distance, best->name,
         ours.s.distance <= 1.1 * best->s.distance, "<= 1.1 x");
  }
  {  // Near-exact pixel art, and art at 2 x, come back exact.
    const fs::path art = run.make(kPixelArt, "art.png");
    const rgb_picture want = read_picture(art);
    const fs::path off = run.make(joined(kPixelArt, kOffPalette), "art-off.png");
    const double near = static_cast<double>(pixels_differing(want, run.ours(off, {})));
    line("near-exact art: pixels wrong", near, 0, "-", near == 0, "0");
    const fs::path twice = run.make(joined(kPixelArt, {"-filter", "point", "-resize", "200%"}), "art-2x.png");
    const double doubled = static_cast<double>(pixels_differing(want, run.ours(twice, {})));
    line("2 x art (4:3): pixels wrong", doubled, 0, "-", doubled == 0, "0");
  }
  {  // A 1280 x 800 screenshot, against its sRGB area average.
    const fs::path big = run.make(kScreenshot, "screen.png");
    const fs::path ref = run.make({big.string(), "-filter", "box", "-resize", "320x200"}, "screen-ref.png");
    const rgb_picture reference = read_picture(ref);
    const double ours = blurred_delta_e(reference, run.ours(big, {"--aspect", "square"}));
    // The peers shrink it as ImageMagick does by default, then map.
    const fs::path shrunk = run.make({big.string(), "-resize", "320x200"}, "screen-320.png");
    const method_result* best = nullptr;
    std::vector<method_result> r;
    for (const peer& p : run.peers())
      if (!p.ordered) r.push_back({p.name, false, false, p.run(shrunk), {}});
    for (method_result& m : r) {
      m.s.distance = blurred_delta_e(reference, m.picture);
      if (best == nullptr || m.s.distance < best->s.distance) best = &m;
    }
    line("screenshot: distance", ours, best->s.distance, best->name, ours <= 1.1 * best->s.distance,
         "<= 1.1 x");
  }
  return met;
}

}  // namespace

bool run_quality(const quality_options& o) {
  const runner run(o);
  const std::vector<test_picture> pictures = test_pictures(o.photos);
  std::map<std::string, std::vector<double>> ratios;  // goal name -> ratios over the photos
  bool met = true;
  std::printf("%-24s %-10s", "picture", "measure");
  const std::vector<std::string> columns = [&] {
    std::vector<std::string> c = {"ours diffusion", "ours ordered", "ours none"};
    for (const peer& p : run.peers()) c.push_back(p.name);
    return c;
  }();
  for (const std::string& c : columns) std::printf(" %13.13s", c.c_str());
  std::printf(" %7s %7s\n", "/best", "ord/gs");
  for (const test_picture& t : pictures) {
    const fs::path src = run.make(t.make, "source.png");
    const rgb_picture source = read_picture(src);
    const std::vector<method_result> r = run.all(src, source);
    const method_result& ours = find(r, "ours diffusion");
    const method_result& ours_ordered = find(r, "ours ordered");
    for (const goal& g : kGoals) {
      std::printf("%-24.24s %-10.10s", t.name.c_str(), g.name);
      for (const method_result& m : r) std::printf(" %13.3f", m.s.*g.measure);
      const method_result* best = best_peer(r, g.measure, false);
      const method_result* best_ordered = best_peer(r, g.measure, true);
      const double ratio = ours.s.*g.measure / best->s.*g.measure;
      std::printf(" %7.3f", ratio);
      if (best_ordered != nullptr) std::printf(" %7.3f", ours_ordered.s.*g.measure / best_ordered->s.*g.measure);
      std::printf("\n");
      if (t.what == kind::photo) ratios[g.name].push_back(ratio);
    }
    // The sheet: source, ours, and the two peers best on the blurred distance.
    std::vector<const method_result*> peers;
    for (const method_result& m : r)
      if (!m.ours && !m.ordered) peers.push_back(&m);
    std::sort(peers.begin(), peers.end(), [](const method_result* a, const method_result* b) {
      return a->s.distance < b->s.distance;
    });
    std::vector<const method_result*> shown = {&ours};
    for (std::size_t i = 0; i < std::min<std::size_t>(2, peers.size()); ++i) shown.push_back(peers[i]);
    shown.push_back(&ours_ordered);
    run.sheet(t.name, src, shown);
  }
  std::printf("\ngoals over the %zu photographs, ours diffusion / best peer on each:\n", o.photos.size());
  for (const goal& g : kGoals) {
    const auto& v = ratios[g.name];
    if (v.empty()) continue;
    const double m = median(v);
    const double worst = *std::max_element(v.begin(), v.end());
    const bool ok = m <= g.median_limit && (g.worst_limit == 0 || worst <= g.worst_limit);
    std::printf("  %-18s median %.3f (goal <= %.2f)  worst %.3f", g.name, m, g.median_limit, worst);
    if (g.worst_limit != 0) std::printf(" (goal <= %.2f)", g.worst_limit);
    std::printf("  %s\n", ok ? "met" : "MISSED");
    met &= ok;
  }
  met &= failure_cases(run);
  return met;
}

}  // namespace qelto::bench
