#include "pictures/refine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "pictures/colour_space.h"
#include "pictures/gamut_hull.h"

namespace qelto::pictures {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;
constexpr int kHeight = platform::kSurfaceHeight;
// Lightness, red-green and yellow-blue of the colour in light (the first
// kLightAxes), then the same of its sRGB values.
constexpr int kLightAxes = 3;
constexpr int kAxes = 2 * kLightAxes;

// One axis's blur and the blur's autocorrelation, both separable.
struct axis_filter {
  std::vector<float> autocorrelation;  // 1-D, 2 * reach + 1 taps, centre at reach, then 3 zeros
  int reach = 0;
  float centre = 0;  // the 2-D autocorrelation's value at 0
};

axis_filter make_filter(float sigma) {
  const int radius = static_cast<int>(std::ceil(2.5f * sigma));
  std::vector<float> g(2 * radius + 1);
  float sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += g[i + radius] = std::exp(-static_cast<float>(i * i) / (2 * sigma * sigma));
  for (float& v : g) v /= sum;
  axis_filter f;
  // The autocorrelation is a Gaussian of sigma * sqrt(2): cut at 2 of its sigmas.
  f.reach = std::min(2 * radius, static_cast<int>(std::ceil(2.0f * 1.41421356f * sigma)));
  f.autocorrelation.assign(2 * f.reach + 1, 0.0f);
  for (int m = -f.reach; m <= f.reach; ++m)  // sum over n of g(n) g(n + m)
    for (int n = -radius; n <= radius; ++n)
      if (n + m >= -radius && n + m <= radius)
        f.autocorrelation[m + f.reach] += g[n + radius] * g[n + m + radius];
  f.centre = f.autocorrelation[f.reach] * f.autocorrelation[f.reach];
  f.autocorrelation.resize(f.autocorrelation.size() + 3, 0.0f);  // room for groups of four
  return f;
}

// Linear light to the three axes of CIELAB linearised at a grey: lightness
// 116 Y, a 500 (X/Xn - Y), b 200 (Y - Z/Zn), before the slope of CIELAB's
// cube root, which weight() gives for the local lightness.
// The sRGB encoding of a linear component, unrounded, clamped to 0..1.
float encoded(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// The same three axes, first of the colour in light, then of its sRGB values
// taken as if they were light (pixels averaged as sRGB values): there L*
// moves about 0.85 x 116 per unit of the encoded value over most of its
// range, so that factor stands in for the slope the light axes take from
// weight().
std::array<float, kAxes> opponent(const linear_rgb& c) {
  static const float srgb = 0.85f * std::sqrt(kSrgbWeight);
  const xyz_over_white w = to_xyz_over_white(c);
  const xyz_over_white e = to_xyz_over_white({encoded(c.red), encoded(c.green), encoded(c.blue)});
  return {kLightnessWeight * 116.0f * w.y, 500.0f * (w.x - w.y), 200.0f * (w.y - w.z),
          srgb * kLightnessWeight * 116.0f * e.y, srgb * 500.0f * (e.x - e.y), srgb * 200.0f * (e.y - e.z)};
}

// The slope of CIELAB's f(t) at luminance y.
float weight(float y) {
  constexpr float kDelta3 = 216.0f / 24389.0f;  // (6/29)^3
  constexpr float kLinearSlope = 841.0f / 108.0f;
  return y > kDelta3 ? 1.0f / (3.0f * std::cbrt(y * y)) : kLinearSlope;
}

// Separable convolution of a 320 x 200 field with `taps` (odd length), zero
// outside the picture.
std::vector<float> convolved(const std::vector<float>& in, const std::vector<float>& taps) {
  const int r = static_cast<int>(taps.size() / 2);
  std::vector<float> across(in.size(), 0.0f);
  std::vector<float> out(in.size(), 0.0f);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      float sum = 0;
      for (int i = std::max(-r, -x); i <= std::min(r, kWidth - 1 - x); ++i)
        sum += taps[i + r] * in[std::size_t(y) * kWidth + x + i];
      across[std::size_t(y) * kWidth + x] = sum;
    }
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      float sum = 0;
      for (int i = std::max(-r, -y); i <= std::min(r, kHeight - 1 - y); ++i)
        sum += taps[i + r] * across[std::size_t(y + i) * kWidth + x];
      out[std::size_t(y) * kWidth + x] = sum;
    }
  return out;
}

// field[0..n) += scale * taps[0..n), four at a time: the search spends most
// of its time here.
void add_scaled(float* field, const float* taps, int n, float scale) {
  using four = float __attribute__((vector_size(16)));
  const four s = {scale, scale, scale, scale};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    four a;
    four b;
    std::memcpy(&a, field + i, sizeof a);
    std::memcpy(&b, taps + i, sizeof b);
    a += s * b;
    std::memcpy(field + i, &a, sizeof a);
  }
  for (; i < n; ++i) field[i] += scale * taps[i];
}

}  // namespace

void refine_by_search(const std::vector<linear_rgb>& target, const std::vector<char>& fixed,
                      const std::vector<colour_set>& allowed, const fixed_colour_table& table,
                      screen_indices& indices) {
  const std::size_t pixels = indices.size();
  const std::array<axis_filter, kAxes> filters = {
      make_filter(kLightnessSigma), make_filter(kColourSigma), make_filter(kColourSigma),
      make_filter(kSrgbSigma),      make_filter(kSrgbSigma),  make_filter(kSrgbSigma)};

  // The local lightness, from the source blurred a little.
  std::vector<float> local(pixels);
  for (std::size_t i = 0; i < pixels; ++i) local[i] = luminance(target[i]);
  local = convolved(local, {0.25f, 0.5f, 0.25f});
  // The weight of the sRGB values' axes: none where a pale colour lies
  // outside what the colours can mix (there averaged values would give up
  // its chroma to keep its lightness: a pale sky turned white).
  const gamut_hull& hull = fixed_colour_hull();
  std::vector<float> values_scale(pixels, 1.0f);
  for (std::size_t i = 0; i < pixels; ++i)
    if (luminance(target[i]) > kPaleLuminance && !hull.contains(target[i])) values_scale[i] = 0.0f;
  std::vector<float> scale(pixels);
  for (std::size_t i = 0; i < pixels; ++i) scale[i] = weight(std::max(local[i], 0.0f));

  std::array<std::array<float, kAxes>, kColours> colour_axes{};
  for (int c = 0; c < kColours; ++c) colour_axes[c] = opponent(table.linear[c]);

  // The weighted error on each axis, and the error correlated with the
  // axis's blur autocorrelation: what a change at a pixel is measured against.
  std::array<std::vector<float>, kAxes> correlated;
  std::array<std::vector<float>, kAxes> error;
  for (int k = 0; k < kAxes; ++k) error[k].resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const auto want = opponent(target[i]);
    for (int k = 0; k < kAxes; ++k) error[k][i] = (k < kLightAxes ? scale[i] : values_scale[i]) * (colour_axes[indices[i]][k] - want[k]);
  }
  for (int k = 0; k < kAxes; ++k) {
    const auto& taps = filters[k].autocorrelation;
    correlated[k] = convolved(error[k], {taps.begin(), taps.begin() + 2 * filters[k].reach + 1});
  }

  // The colours' axes, one row of sixteen per axis, for the candidate loop.
  std::array<std::array<float, kColours>, kAxes> axis_of{};
  for (int c = 0; c < kColours; ++c)
    for (int k = 0; k < kAxes; ++k) axis_of[k][c] = colour_axes[c][k];

  // Blocks of 8 x 8 pixels still worth a visit: one where nothing changed
  // within a filter's reach in the last sweep cannot gain.
  constexpr int kBlock = 8;
  constexpr int kBlocksX = (kWidth + kBlock - 1) / kBlock;
  constexpr int kBlocksY = (kHeight + kBlock - 1) / kBlock;
  std::vector<char> visit(kBlocksX * kBlocksY, 1);
  std::vector<char> next(visit.size(), 0);
  int reach = 0;
  for (const axis_filter& f : filters) reach = std::max(reach, f.reach);
  // Bands of block rows swept side by side must lie further apart than a
  // change reaches.
  constexpr int kBandBlocks = 5;  // 40 rows
  if (kBandBlocks * kBlock <= 2 * (reach + 1)) throw std::logic_error("refine: bands too narrow");

  // Pixel (x, y) takes colour c: the error, its correlation and the blocks to
  // visit again follow.
  auto change = [&](int x, int y, int c) {
    const std::size_t i = std::size_t(y) * kWidth + x;
    const int now = indices[i];
    indices[i] = static_cast<std::uint8_t>(c);
    for (int k = 0; k < kAxes; ++k) {
      const float step = (k < kLightAxes ? scale[i] : values_scale[i]) * (axis_of[k][c] - axis_of[k][now]);
      error[k][i] += step;
      const axis_filter& f = filters[k];
      const int y0 = std::max(0, y - f.reach);
      const int y1 = std::min(kHeight - 1, y + f.reach);
      const int x0 = std::max(0, x - f.reach);
      const int x1 = std::min(kWidth - 1, x + f.reach);
      // Whole groups of four where the row has room (the taps end in zeros).
      const int n = x1 - x0 + 1;
      const int n4 = (n + 3) / 4 * 4;
      const int width = x0 + n4 <= kWidth && x0 == x - f.reach ? n4 : n;
      for (int v = y0; v <= y1; ++v) {
        const float row = step * f.autocorrelation[v - y + f.reach];
        add_scaled(correlated[k].data() + std::size_t(v) * kWidth + x0,
                   f.autocorrelation.data() + f.reach - x + x0, width, row);
      }
    }
    for (int v = std::max(0, (y - reach) / kBlock); v <= std::min(kBlocksY - 1, (y + reach) / kBlock); ++v)
      for (int u = std::max(0, (x - reach) / kBlock); u <= std::min(kBlocksX - 1, (x + reach) / kBlock); ++u)
        next[v * kBlocksX + u] = 1;
  };
  constexpr std::pair<int, int> kNeighbours[] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};

  // One band of block rows [first, last): what it changed. Bands two apart
  // are kBandBlocks * kBlock rows apart, more than a change reaches (a filter
  // plus an exchange's row), so they are swept at the same time without
  // touching each other's pixels, errors or flags, and the result does not
  // depend on the threads' timing.
  auto sweep_band = [&](int first, int last) {
    std::size_t changed = 0;
    for (int by = first; by < last; ++by)
      for (int bx = 0; bx < kBlocksX; ++bx) {
        if (!visit[by * kBlocksX + bx]) continue;
        for (int y = by * kBlock; y < std::min(kHeight, (by + 1) * kBlock); ++y)
          for (int x = bx * kBlock; x < std::min(kWidth, (bx + 1) * kBlock); ++x) {
            const std::size_t i = std::size_t(y) * kWidth + x;
            if (fixed[i]) continue;
            const int now = indices[i];
            const float s = scale[i];
            // gain[c]: how the cost changes if the pixel took colour c.
            std::array<float, kColours> gain{};
            for (int k = 0; k < kAxes; ++k) {
              const float pull = 2 * (correlated[k][i] + kOwnWeight * error[k][i]);
              const float self = filters[k].centre + kOwnWeight;
              const float from = axis_of[k][now];
              const float sk = k < kLightAxes ? s : values_scale[i];
              for (int c = 0; c < kColours; ++c) {
                const float step = sk * (axis_of[k][c] - from);
                gain[c] += step * (pull + step * self);
              }
            }
            int best = now;
            float best_gain = 0;
            for (int c = 0; c < kColours; ++c)
              if ((allowed[i] >> c & 1u) && gain[c] < best_gain) {
                best_gain = gain[c];
                best = c;
              }
            // Or this pixel's colour and a neighbour's exchanged: a pattern
            // rearranged that no single change improves.
            int partner = -1;
            for (const auto& [dx, dy] : kNeighbours) {
              const int u = x + dx;
              const int v = y + dy;
              if (u < 0 || u >= kWidth || v >= kHeight) continue;
              const std::size_t j = std::size_t(v) * kWidth + u;
              const int other = indices[j];
              if (fixed[j] || other == now || !(allowed[i] >> other & 1u) || !(allowed[j] >> now & 1u)) continue;
              float g = 0;
              for (int k = 0; k < kAxes; ++k) {
                const axis_filter& f = filters[k];
                const float dq = (k < kLightAxes ? s : values_scale[i]) * (axis_of[k][other] - axis_of[k][now]);
                const float dr = (k < kLightAxes ? scale[j] : values_scale[j]) * (axis_of[k][now] - axis_of[k][other]);
                const float self = f.centre + kOwnWeight;
                g += dq * (2 * (correlated[k][i] + kOwnWeight * error[k][i]) + dq * self) +
                     dr * (2 * (correlated[k][j] + kOwnWeight * error[k][j]) + dr * self) +
                     2 * dq * dr * f.autocorrelation[f.reach + dx] * f.autocorrelation[f.reach + dy];
              }
              if (g < best_gain) {
                best_gain = g;
                partner = static_cast<int>(j);
              }
            }
            if (partner >= 0) {
              const int other = indices[std::size_t(partner)];
              change(partner % kWidth, partner / kWidth, now);
              change(x, y, other);
              ++changed;
              continue;
            }
            if (best == now) continue;
            change(x, y, best);
            ++changed;
          }
      }
    return changed;
  };
  static_assert(kBandBlocks * kBlock > 1);
  constexpr int kBands = (kBlocksY + kBandBlocks - 1) / kBandBlocks;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    std::fill(next.begin(), next.end(), 0);
    std::array<std::size_t, kBands> changed{};
    for (int phase = 0; phase < 2; ++phase) {
      std::vector<std::thread> workers;
      for (int band = phase; band < kBands; band += 2)
        workers.emplace_back([&, band] {
          changed[band] = sweep_band(band * kBandBlocks, std::min(kBlocksY, (band + 1) * kBandBlocks));
        });
      for (std::thread& t : workers) t.join();
    }
    std::size_t total = 0;
    for (std::size_t n : changed) total += n;
    visit.swap(next);
    if (total * 1000 < pixels) break;
  }
}

}  // namespace qelto::pictures
