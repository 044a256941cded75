/*
 * Makes a set of test pictures with convert, runs prepare and the available peers on each, and
 * prints how far every result is from its source. A runner owns the peers and the scratch files;
 * its results are scored, reduced to ratios against the best peer and then held to fixed goals.
 * Only the photographs count towards the summary goals, while a few made pictures are judged again
 * as separate failure cases. Scratch names are reused from picture to picture, so each result is
 * read into memory before the next run. The final answer is true only if the summary goals and the
 * failure cases are all met.
 */
#include "quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "blind_sheets.h"
#include "blurred_distance.h"
#include "peers.h"
#include "perceptual_measures.h"
#include "pictures/colour_space.h"
#include "processes.h"

namespace qelto::bench {
namespace {

namespace fs = std::filesystem;
using args = std::vector<std::string>;

// The ^ scales the picture until it covers 320 x 200 with its proportions kept, and the centred
// extent cuts off the rest. A 640 x 480 photo becomes 320 x 240 and loses 20 rows at the top and
// 20 at the bottom.
const args kToScreen = {"-resize", "320x200^", "-gravity", "center", "-extent", "320x200"};
const args kDarken = {"-evaluate", "multiply", "0.3"};
// With the plus sign the range is squeezed rather than stretched: black rises to 45 % and white
// stays.
const args kPale = {"+level", "45%,100%"};
// Brightness stays at 100 % and saturation drops to 35 %.
const args kDesaturate = {"-modulate", "100,35"};

// Only photo enters the summary goals; the other two kinds are shown in the table without being
// judged there.
enum class kind { photo, variant, made };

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

// Gives only the drawing arguments, to be appended after a canvas. Line i is placed at top + i *
// step, so top 28, step 30 and six lines give 28, 58 and so on to 178.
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
// Thirty text lines from 110 in steps of 22 end at 748, inside the white rectangle that ends at
// 760.
const args kScreenshot =
    joined(joined({"-size", "1280x800", "xc:rgb(236,236,236)", "-fill", "rgb(40,80,160)", "-draw",
                   "rectangle 0,0 1279,40", "-fill", "white", "-draw", "rectangle 40,80 1240,760"},
                  text_lines("black", 13, 22, 30, 60, 110)),
           {"-font", "Helvetica-Bold", "-pointsize", "24", "-fill", "white", "-annotate", "+20+30",
            "Settings"});

// Flat fields off the palette, as a drawing or a desktop has them: olive,
// tan, skin, a teal desktop, a mid blue, a dialog's grey face, a pastel.
const args kFlatFields = {
    "-size", "320x200", "xc:rgb(58,110,165)", "+antialias",
    "-fill", "rgb(128,128,0)", "-draw", "rectangle 0,0 106,99", "-fill", "rgb(210,180,140)",
    "-draw", "rectangle 107,0 213,99", "-fill", "rgb(240,200,170)", "-draw", "rectangle 214,0 319,99",
    "-fill", "rgb(0,128,128)", "-draw", "rectangle 0,100 106,199", "-fill", "rgb(212,208,200)",
    "-draw", "rectangle 214,100 319,199", "-fill", "rgb(190,230,200)", "-draw", "circle 160,150 160,125"};
// A dialog drawn at the screen's size: a grey face, a blue title bar, a
// white field with text, two buttons.
const args kDialog = joined(
    joined({"-size", "320x200", "xc:rgb(0,128,128)", "-fill", "rgb(212,208,200)", "-draw",
            "rectangle 30,20 290,180", "-fill", "rgb(10,36,106)", "-draw", "rectangle 33,23 287,40",
            "-fill", "white", "-draw", "rectangle 44,52 276,130", "-fill", "rgb(212,208,200)",
            "-stroke", "rgb(64,64,64)", "-draw", "rectangle 150,148 205,170", "-draw",
            "rectangle 220,148 275,170", "-stroke", "none"},
           text_lines("black", 11, 14, 5, 50, 66)),
    {"-font", "Helvetica-Bold", "-pointsize", "12", "-fill", "white", "-annotate", "+40+36", "Properties",
     "-fill", "black", "-annotate", "+166+163", "OK", "-annotate", "+230+163", "Cancel"});

// The order of this list is the order of the printed tables: the photographs, then all dark, all
// pale and all grey versions, then the made pictures.
std::vector<test_picture> test_pictures(const std::vector<std::string>& photos) {
  std::vector<test_picture> list;
  for (const std::string& photo : photos)
    list.push_back({fs::path(photo).filename().string(), kind::photo, joined({photo}, kToScreen)});
  const std::pair<const char*, const args*> variants[] = {
      {" dark", &kDarken}, {" pale", &kPale}, {" grey", &kDesaturate}};
  for (const auto& [suffix, how] : variants)
    for (const std::string& photo : photos)
      list.push_back({fs::path(photo).filename().string() + suffix, kind::variant,
                      joined(joined({photo}, kToScreen), *how)});
  // Names such as rose: and logo: are pictures built into ImageMagick, so they need no files. Its
  // gradients run from top to bottom, so the ramps that should run sideways are drawn 200 x 320
  // and turned by 90 degrees.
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
      {"flat fields", kind::made, kFlatFields},
      {"dialog", kind::made, kDialog},
      {"skin ramp", kind::made, {"-size", "320x200", "gradient:rgb(250,225,205)-rgb(120,70,45)"}},
      {"olive ramp", kind::made, {"-size", "200x320", "gradient:rgb(200,190,90)-rgb(60,60,20)", "-rotate", "90"}},
  };
  list.insert(list.end(), made.begin(), made.end());
  return list;
}

// The four numbers are distances, where lower is better, and best_peer picks one of them through a
// member pointer. The two shifts are signed, so their direction can be seen.
struct scores {
  double distance = 0;  // blurred CIELAB, linear light
  double srgb = 0;      // blurred CIELAB, sRGB values
  double ssim = 0;      // 1 - SSIM of blurred L*
  double opponent = 0;  // S-CIELAB style
  lab_shift cast_light;  // after a wide blur
  lab_shift cast_srgb;
};

// The values are matched to the fields of scores by position, so a change of order there must be
// repeated here.
scores measure(const rgb_picture& source, const rgb_picture& result) {
  return {blurred_delta_e(source, result), srgb_blurred_delta_e(source, result),
          blurred_ssim_loss(source, result), opponent_distance(source, result),
          blurred_shift(source, result, averaging::light), blurred_shift(source, result, averaging::srgb_values)};
}

// Of the pixels whose source lightness is a mid-tone (L* 25 to 75), the
// share that are black or white in the result: how wide the mixes are.
struct extremes {
  // Counts are kept instead of a percentage so that several pictures can be added up before the
  // share is taken.
  std::size_t mid = 0;
  std::size_t black_or_white = 0;
};

extremes mid_tone_extremes(const rgb_picture& source, const rgb_picture& result) {
  extremes e;
  for (std::size_t i = 0; i + 2 < source.pixels.size() && i + 2 < result.pixels.size(); i += 3) {
    const auto l = pictures::to_lab(pictures::to_linear(source.pixels[i], source.pixels[i + 1], source.pixels[i + 2])).l;
    // Chosen by the source, not the result, so every method is judged on the same pixels. The
    // limits 25 and 75 themselves still count as mid-tones.
    if (l < 25 || l > 75) continue;
    ++e.mid;
    const std::uint8_t* r = result.pixels.data() + i;
    // The thresholds leave some room around pure black and white: 243,243,243 counts as white,
    // while 227,227,0 does not because of its blue.
    const bool black = r[0] < 8 && r[1] < 8 && r[2] < 8;
    const bool white = r[0] > 235 && r[1] > 235 && r[2] > 235;
    e.black_or_white += black || white;
  }
  return e;
}

// A percentage: 50 of 200 mid-tones give 25. A picture without mid-tones gives 0 instead of a
// division by zero.
double share(const extremes& e) { return e.mid == 0 ? 0 : 100.0 * double(e.black_or_white) / double(e.mid); }

// The flag ours keeps a result out of the search for the best peer, and ordered decides which
// results it is compared with. The scores stay at zero until runner::all fills them in.
struct method_result {
  std::string name;
  bool ours = false;
  bool ordered = false;
  rgb_picture picture;
  scores s;
};

// Holds the options by reference, so they must outlive the runner. Its methods leave its members
// unchanged but do overwrite files in the scratch directory, so calls must not overlap.
class runner {
 public:
  // The PPM copy of the palette is written first because the pnmremap peer reads it on every run.
  // Peers whose check fails are named once and dropped, so later code sees only those that can
  // run.
  explicit runner(const quality_options& o) : o_(o) {
    const fs::path ppm = o.scratch / "palette.ppm";
    run_timed({o.convert, o.palette_gif.string(), ppm.string()});
    for (peer& p : make_peers({o.convert, o.palette_gif, ppm, o.scratch}))
      if (p.available()) peers_.push_back(std::move(p));
      else std::printf("(peer %s not found: left out)\n", p.name.c_str());
  }

  const std::vector<peer>& peers() const { return peers_; }

  // The PNG24: prefix makes convert write plain 8-bit RGB even when the picture has few colours. A
  // second call with the same file name replaces the first picture.
  fs::path make(const args& how, const std::string& file) const {
    const fs::path out = o_.scratch / file;
    run_timed(joined(joined({o_.convert}, how), {"PNG24:" + out.string()}));
    return out;
  }

  // The output name is the same on every call, so --force is needed to replace the previous
  // result. The picture is read at once, before another call can overwrite it.
  rgb_picture ours(const fs::path& src, const args& options) const {
    const fs::path out = o_.scratch / "ours.gif";
    run_timed(joined({o_.movingdat, "prepare", src.string(), "-o", out.string(), "--force"}, options));
    return read_picture(out);
  }

  // Every method on a 320 x 200 source, measured against `reference`.
  std::vector<method_result> all(const fs::path& src, const rgb_picture& reference) const {
    std::vector<method_result> r;
    // These names are looked up again by find and by the sheets, so "ours diffusion" and "ours
    // ordered" must keep their spelling.
    for (const char* mode : {"diffusion", "ordered", "none"})
      r.push_back({std::string("ours ") + mode, true, std::string(mode) == "ordered",
                   ours(src, {"--dither", mode}), {}});
    for (const peer& p : peers_) r.push_back({p.name, false, p.ordered, p.run(src), {}});
    // Scoring uses the reference in memory, which need not be the file the methods were given.
    for (method_result& m : r) m.s = measure(reference, m.picture);
    return r;
  }

 private:
  const quality_options& o_;
  std::vector<peer> peers_;
};

// Returns a reference into r, which must stay alive and unchanged while it is used. An unknown
// name throws.
const method_result& find(const std::vector<method_result>& r, const std::string& name) {
  for (const method_result& m : r)
    if (m.name == name) return m;
  throw std::runtime_error("no result " + name);
}

// The best peer on one measure among the peers of the same kind.
const method_result* best_peer(const std::vector<method_result>& r, double scores::*measure,
                               bool ordered) {
  // Stays null when no peer of this kind was found. On a tie the earlier peer wins, because only a
  // strictly smaller score replaces it.
  const method_result* best = nullptr;
  for (const method_result& m : r)
    if (!m.ours && m.ordered == ordered && (best == nullptr || m.s.*measure < best->s.*measure))
      best = &m;
  return best;
}

// Takes a copy because it sorts. For 1, 3, 2, 10 the middle pair is 2 and 3, so the median is 2.5;
// an empty list gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The limits apply to ratios of prepare to the best peer, where less than 1 means prepare is
// closer. A median limit of 0.9 asks for a distance at least a tenth smaller on the typical
// photograph, while the worst limit bounds every single one.
struct goal {
  const char* name;
  double scores::*measure;
  double median_limit;
  double worst_limit;
};
// Over the photographs, prepare / the best peer on each.
const goal kGoals[] = {
    {"distance (light)", &scores::distance, 0.9, 1.4},
    {"distance (sRGB)", &scores::srgb, 1.1, 1.4},
};
constexpr double kCastLightness = 1.5;  // mean L* shift, either averaging
constexpr double kCastColour = 1.0;     // mean a* and b* shifts
constexpr double kExtremesOverFs = 2.0;  // mid-tone black/white share, points over IM FS

// Mean chroma of a picture after a wide blur (sigma 4) in linear light.
double blurred_chroma(const rgb_picture& p) {
  double sum = 0;
  // Twelve pixels are three times sigma 4, and the 32 below is 2 * 4^2.
  const int r = 12;
  std::vector<double> k(2 * r + 1);
  for (int i = -r; i <= r; ++i) k[i + r] = std::exp(-i * i / 32.0);
  std::vector<pictures::linear_rgb> light(std::size_t(p.width) * p.height), pass(light.size());
  for (std::size_t i = 0; i < light.size(); ++i)
    light[i] = pictures::to_linear(p.pixels[3 * i], p.pixels[3 * i + 1], p.pixels[3 * i + 2]);
  // The first round blurs along rows and the second along columns. The swap after each makes its
  // output the input of the next, so light holds the final picture when the loop ends.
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
        // Positions beyond the edge are clamped rather than skipped, so the full weight is used at
        // every pixel.
        const float n = static_cast<float>(wsum);
        pass[std::size_t(y) * p.width + x] = {s.red / n, s.green / n, s.blue / n};
      }
    light.swap(pass);
  }
  for (const auto& c : light) {
    const auto l = pictures::to_lab(c);
    // Chroma is the distance from the grey axis. As it is taken after the blur, dots of opposite
    // hue cancel out and only colour that survives mixing counts.
    sum += std::hypot(l.a, l.b);
  }
  return sum / static_cast<double>(light.size());
}

// A pixel counts once, however many of its channels differ.
std::size_t pixels_differing(const rgb_picture& a, const rgb_picture& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 2 < a.pixels.size() && i + 2 < b.pixels.size(); i += 3)
    n += a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] || a.pixels[i + 2] != b.pixels[i + 2];
  return n;
}

// Each block makes its own pictures and prints one or two lines. A missed goal does not stop the
// later ones, so the table always shows every case.
bool failure_cases(const runner& run) {
  std::printf("\nfailure cases                     ours   best peer            ratio  goal\n");
  bool met = true;
  auto line = [&](const char* name, double ours, double peer, const std::string& peer_name,
                  bool ok, const char* want) {
    // The ratio is printed as 0 when the peer value is 0, as in the pixel counts, which have no
    // peer to compare with.
    std::printf("%-30s %7.3f %7.3f %-14s %5.3f  %s %s\n", name, ours, peer, peer_name.c_str(),
                peer != 0 ? ours / peer : 0.0, want, ok ? "met" : "MISSED");
    met &= ok;
  };
  {  // A pale sky keeps its chroma after a wide blur.
    const fs::path src = run.make(kPaleSky, "sky.png");
    const rgb_picture source = read_picture(src);
    // The source's own chroma is the unit, so 1.0 means that all of it was kept.
    const double want = blurred_chroma(source);
    const auto r = run.all(src, source);
    const double ours = blurred_chroma(find(r, "ours diffusion").picture) / want;
    // More is better here, so the largest value is sought; best_peer looks for the smallest and
    // would not do.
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
    // The goal allows prepare a distance up to a tenth above the best peer's: against 2.0, 2.2
    // still passes.
    line("red field, text: distance", ours.s.distance, best->s.distance, best->name,
         ours.s.distance <= 1.1 * best->s.distance, "<= 1.1 x");
  }
  {  // Near-exact pixel art, and art at 2 x, come back exact.
    const fs::path art = run.make(kPixelArt, "art.png");
    const rgb_picture want = read_picture(art);
    const fs::path off = run.make(joined(kPixelArt, kOffPalette), "art-off.png");
    // The result is compared with the art before its colours were shifted, so zero means that each
    // shifted colour was brought back to its fixed one.
    const double near = static_cast<double>(pixels_differing(want, run.ours(off, {})));
    line("near-exact art: pixels wrong", near, 0, "-", near == 0, "0");
    // The point filter repeats each pixel as a 2 x 2 block and mixes no new colours, so an exact
    // reduction back to 320 x 200 exists.
    const fs::path twice = run.make(joined(kPixelArt, {"-filter", "point", "-resize", "200%"}), "art-2x.png");
    const double doubled = static_cast<double>(pixels_differing(want, run.ours(twice, {})));
    line("2 x art (4:3): pixels wrong", doubled, 0, "-", doubled == 0, "0");
  }
  {  // A 1280 x 800 screenshot, against its sRGB area average.
    const fs::path big = run.make(kScreenshot, "screen.png");
    // 1280 x 800 is four times the screen in both directions, so each reference pixel is the mean
    // of a 4 x 4 block.
    const fs::path ref = run.make({big.string(), "-filter", "box", "-resize", "320x200"}, "screen-ref.png");
    const rgb_picture reference = read_picture(ref);
    // prepare gets the full-size picture and does its own shrinking, so this distance covers the
    // scaling as well as the dither.
    const double ours = blurred_delta_e(reference, run.ours(big, {"--aspect", "square"}));
    // The peers shrink it as ImageMagick does by default, then map.
    const fs::path shrunk = run.make({big.string(), "-resize", "320x200"}, "screen-320.png");
    const method_result* best = nullptr;
    // All results are added before best is pointed into this vector, since growing it could move
    // them. Only the distance is computed, as nothing else is judged here.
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

namespace {

// The summary line of a picture, and what the goals count.
struct picture_summary {
  std::string name;
  kind what;
  // Below 1 prepare is closer to the source than the best peer, and 0 means that there was no peer
  // to compare with.
  double light = 0;  // prepare / best peer, each measure
  double srgb = 0;
  double opponent = 0;
  double ssim = 0;
  double ordered = 0;  // prepare ordered / gifsicle ordered (light distance)
  extremes ours_extremes;
  extremes fs_extremes;
  lab_shift cast_light;
  lab_shift cast_srgb;
};

picture_summary summarise(const test_picture& t, const rgb_picture& source, const std::vector<method_result>& r) {
  const method_result& ours = find(r, "ours diffusion");
  picture_summary s;
  s.name = t.name;
  s.what = t.what;
  // Both sides use the same kind of dither: the ordered result of prepare is set against ordered
  // peers, the diffusion result against the others. The best peer is chosen anew for each measure,
  // so the ratios of one picture may refer to different programs.
  auto ratio = [&](double scores::*m, bool ordered) {
    const method_result* best = best_peer(r, m, ordered);
    const method_result& mine = ordered ? find(r, "ours ordered") : ours;
    return best == nullptr ? 0.0 : mine.s.*m / best->s.*m;
  };
  s.light = ratio(&scores::distance, false);
  s.srgb = ratio(&scores::srgb, false);
  s.opponent = ratio(&scores::opponent, false);
  s.ssim = ratio(&scores::ssim, false);
  s.ordered = ratio(&scores::distance, true);
  s.ours_extremes = mid_tone_extremes(source, ours.picture);
  // A loop instead of find, which would throw: if IM FS was left out, its counts simply stay at
  // zero.
  for (const method_result& m : r)
    if (m.name == "IM FS") s.fs_extremes = mid_tone_extremes(source, m.picture);
  s.cast_light = ours.s.cast_light;
  s.cast_srgb = ours.s.cast_srgb;
  return s;
}

// Prints a row for every picture, then judges the photographs alone.
bool summary_goals(const std::vector<picture_summary>& all) {
  std::printf("\n%-24s %6s %6s %6s %6s %6s  %5s %5s  %17s  %17s\n", "picture", "light", "sRGB", "opp",
              "1-SSIM", "ord", "bw%", "FSbw%", "cast light L a b", "cast sRGB L a b");
  std::vector<picture_summary> photos;
  for (const picture_summary& s : all) {
    std::printf("%-24.24s %6.3f %6.3f %6.3f %6.3f %6.3f  %5.1f %5.1f  %5.1f %5.1f %5.1f  %5.1f %5.1f %5.1f\n",
                s.name.c_str(), s.light, s.srgb, s.opponent, s.ssim, s.ordered, share(s.ours_extremes),
                share(s.fs_extremes), s.cast_light.l, s.cast_light.a, s.cast_light.b, s.cast_srgb.l,
                s.cast_srgb.a, s.cast_srgb.b);
    if (s.what == kind::photo) photos.push_back(s);
  }
  // Without photographs there is nothing to judge, so the goals count as met.
  if (photos.empty()) return true;
  bool met = true;
  std::printf("\ngoals over the %zu photographs, ours diffusion / best peer on each:\n", photos.size());
  const std::pair<const goal*, double picture_summary::*> columns[] = {
      {&kGoals[0], &picture_summary::light}, {&kGoals[1], &picture_summary::srgb}};
  for (const auto& [g, column] : columns) {
    std::vector<double> v;
    for (const picture_summary& s : photos) v.push_back(s.*column);
    const double m = median(v);
    const double worst = *std::max_element(v.begin(), v.end());
    // Both limits must hold: ratios of 0.8, 0.85 and 1.5 have a good median but miss a worst limit
    // of 1.4.
    const bool ok = m <= g->median_limit && worst <= g->worst_limit;
    std::printf("  %-18s median %.3f (goal <= %.2f)  worst %.3f (goal <= %.2f)  %s\n", g->name, m,
                g->median_limit, worst, g->worst_limit, ok ? "met" : "MISSED");
    met &= ok;
  }
  // The shifts are averaged with their signs, so +2 on one photograph and -2 on another cancel.
  // This finds a lean common to the whole set, not a cast on a single picture.
  auto mean_cast = [&](lab_shift picture_summary::*which) {
    lab_shift c;
    for (const picture_summary& s : photos) {
      c.l += (s.*which).l / double(photos.size());
      c.a += (s.*which).a / double(photos.size());
      c.b += (s.*which).b / double(photos.size());
    }
    return c;
  };
  for (const auto& [name, which] : {std::pair{"light", &picture_summary::cast_light},
                                    std::pair{"sRGB", &picture_summary::cast_srgb}}) {
    const lab_shift c = mean_cast(which);
    const bool ok = std::abs(c.l) <= kCastLightness && std::abs(c.a) <= kCastColour && std::abs(c.b) <= kCastColour;
    std::printf("  cast (%-5s)        L* %+.2f a* %+.2f b* %+.2f (goal within %.1f, %.1f, %.1f)  %s\n", name, c.l,
                c.a, c.b, kCastLightness, kCastColour, kCastColour, ok ? "met" : "MISSED");
    met &= ok;
  }
  extremes ours, fs;
  // The counts of all photographs are pooled before the share is taken, so one with many mid-tones
  // weighs more than one with few.
  for (const picture_summary& s : photos) {
    ours.mid += s.ours_extremes.mid;
    ours.black_or_white += s.ours_extremes.black_or_white;
    fs.mid += s.fs_extremes.mid;
    fs.black_or_white += s.fs_extremes.black_or_white;
  }
  // The margin is in percentage points, not a factor: if IM FS has 10 %, up to 12 % passes. If IM
  // FS was left out its share is 0, and the limit is 2 %.
  const bool ok = share(ours) <= share(fs) + kExtremesOverFs;
  std::printf("  mid-tone black/white %.1f %% (IM FS %.1f %%, goal <= +%.0f points)  %s\n", share(ours), share(fs),
              kExtremesOverFs, ok ? "met" : "MISSED");
  return met && ok;
}

}  // namespace

bool run_quality(const quality_options& o) {
  const runner run(o);
  const std::vector<test_picture> pictures = test_pictures(o.photos);
  std::optional<blind_sheets> sheets;
  // Sheets are made only when a place for them was given; otherwise the optional stays empty and
  // the later steps skip it.
  if (!o.sheets.empty()) sheets.emplace(o.sheets, o.scratch);
  const auto measures = {std::pair{"light", &scores::distance}, std::pair{"sRGB", &scores::srgb},
                         std::pair{"opponent", &scores::opponent}, std::pair{"1 - SSIM", &scores::ssim}};
  // The line is left open because the column names come from the results: the first picture's pass
  // through the loop adds them and ends it.
  std::printf("%-24s %-9s", "picture", "measure");
  std::vector<picture_summary> summaries;
  for (const test_picture& t : pictures) {
    // Every picture is written to the same source.png, so all that reads the file, the sheets
    // included, must happen before the next round.
    const fs::path src = run.make(t.make, "source.png");
    const rgb_picture source = read_picture(src);
    const std::vector<method_result> r = run.all(src, source);
    if (summaries.empty()) {
      for (const method_result& m : r) std::printf(" %13.13s", m.name.c_str());
      std::printf("\n");
    }
    for (const auto& [name, measure] : measures) {
      std::printf("%-24.24s %-9s", t.name.c_str(), name);
      for (const method_result& m : r) std::printf(" %13.3f", m.s.*measure);
      std::printf("\n");
    }
    summaries.push_back(summarise(t, source, r));
    if (sheets) {
      // The panels point at pictures inside r, which lives until the end of this round. Ordered
      // results and "ours none" are left out, so the sheets show one picture by prepare beside the
      // peers that are not ordered.
      std::vector<sheet_panel> panels;
      for (const method_result& m : r)
        if (!m.ordered && (!m.ours || m.name == "ours diffusion"))
          panels.push_back({m.ours ? "prepare" : m.name, &m.picture});
      sheets->add(t.name, src, panels);
    }
  }
  // The key is written once, after every picture has been added.
  if (sheets) sheets->write_key();
  bool met = summary_goals(summaries);
  // Using &= rather than && runs the failure cases, and prints them, even when the summary goals
  // were missed.
  met &= failure_cases(run);
  return met;
}

}  // namespace qelto::bench
