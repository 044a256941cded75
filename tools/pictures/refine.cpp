#include "pictures/refine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "pictures/gamut_hull.h"

namespace qelto::movingdat {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;
constexpr int kHeight = platform::kSurfaceHeight;
constexpr int kAxes = 3;  // lightness, red-green, yellow-blue

// One axis's blur and the blur's autocorrelation, both separable.
struct axis_filter {
  std::vector<float> autocorrelation;  // 1-D, 2 * reach + 1 taps, centre at reach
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
  // The autocorrelation is a Gaussian of sigma * sqrt(2): cut at 2.5 of its sigmas.
  f.reach = std::min(2 * radius, static_cast<int>(std::ceil(2.5f * 1.41421356f * sigma)));
  f.autocorrelation.assign(2 * f.reach + 1, 0.0f);
  for (int m = -f.reach; m <= f.reach; ++m)  // sum over n of g(n) g(n + m)
    for (int n = -radius; n <= radius; ++n)
      if (n + m >= -radius && n + m <= radius)
        f.autocorrelation[m + f.reach] += g[n + radius] * g[n + m + radius];
  f.centre = f.autocorrelation[f.reach] * f.autocorrelation[f.reach];
  return f;
}

// Linear light to the three axes of CIELAB linearised at a grey: lightness
// 116 Y, a 500 (X/Xn - Y), b 200 (Y - Z/Zn), before the slope of CIELAB's
// cube root, which weight() gives for the local lightness.
std::array<float, kAxes> opponent(const linear_rgb& c) {
  const float x = (0.4124564f * c.red + 0.3575761f * c.green + 0.1804375f * c.blue) / 0.95047f;
  const float y = 0.2126729f * c.red + 0.7151522f * c.green + 0.0721750f * c.blue;
  const float z = (0.0193339f * c.red + 0.1191920f * c.green + 0.9503041f * c.blue) / 1.08883f;
  return {kLightnessWeight * 116.0f * y, 500.0f * (x - y), 200.0f * (y - z)};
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
                      const fixed_colour_table& table, screen_indices& indices) {
  const std::size_t pixels = indices.size();
  const std::array<axis_filter, kAxes> filters = {
      make_filter(kLightnessSigma), make_filter(kColourSigma), make_filter(kColourSigma)};

  // The local lightness, from the source blurred a little.
  std::vector<float> local(pixels);
  for (std::size_t i = 0; i < pixels; ++i) local[i] = luminance(target[i]);
  local = convolved(local, {0.25f, 0.5f, 0.25f});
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
    for (int k = 0; k < kAxes; ++k) error[k][i] = scale[i] * (colour_axes[indices[i]][k] - want[k]);
  }
  for (int k = 0; k < kAxes; ++k) correlated[k] = convolved(error[k], filters[k].autocorrelation);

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
  const int reach = std::max({filters[0].reach, filters[1].reach, filters[2].reach});

  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    std::size_t changed = 0;
    std::fill(next.begin(), next.end(), 0);
    for (int by = 0; by < kBlocksY; ++by)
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
              for (int c = 0; c < kColours; ++c) {
                const float step = s * (axis_of[k][c] - from);
                gain[c] += step * (pull + step * self);
              }
            }
            int best = now;
            float best_gain = 0;
            for (int c = 0; c < kColours; ++c)
              if (gain[c] < best_gain) {
                best_gain = gain[c];
                best = c;
              }
            if (best == now) continue;
            indices[i] = static_cast<std::uint8_t>(best);
            ++changed;
            for (int k = 0; k < kAxes; ++k) {
              const float step = s * (axis_of[k][best] - axis_of[k][now]);
              error[k][i] += step;
              const axis_filter& f = filters[k];
              const int y0 = std::max(0, y - f.reach);
              const int y1 = std::min(kHeight - 1, y + f.reach);
              const int x0 = std::max(0, x - f.reach);
              const int x1 = std::min(kWidth - 1, x + f.reach);
              for (int v = y0; v <= y1; ++v) {
                const float row = step * f.autocorrelation[v - y + f.reach];
                add_scaled(correlated[k].data() + std::size_t(v) * kWidth + x0,
                           f.autocorrelation.data() + f.reach - x + x0, x1 - x0 + 1, row);
              }
            }
            for (int v = std::max(0, (y - reach) / kBlock); v <= std::min(kBlocksY - 1, (y + reach) / kBlock); ++v)
              for (int u = std::max(0, (x - reach) / kBlock); u <= std::min(kBlocksX - 1, (x + reach) / kBlock); ++u)
                next[v * kBlocksX + u] = 1;
          }
      }
    visit.swap(next);
    if (changed * 1000 < pixels) break;
  }
}

}  // namespace qelto::movingdat
