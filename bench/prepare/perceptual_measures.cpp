/*
 * Scores a result against its source in two ways, both by blurring in linear light before
 * comparing in CIELAB. One takes the lightness of both pictures and compares local means,
 * variances and covariance; the other filters three opponent axes with sums of Gaussians and
 * averages the colour difference per pixel. Both rest on the same separable blur and work on one
 * plane of doubles per channel, row by row. The sizes are checked first, because the later loops
 * index both pictures by the size of one.
 */
#include "perceptual_measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "pictures/colour_space.h"

namespace qelto::bench {
namespace {

using plane = std::vector<double>;

// A Gaussian blur of one plane, edges clamped: an exact kernel while sigma is
// small, three running box sums (within a few per cent of a Gaussian) when it
// is wide.
plane gaussian(const plane& in, int w, int h, double sigma) {
  // A Gaussian is separable, so the blur is one pass over rows and one over columns. Each line is
  // copied to a contiguous buffer, which lets the same filter serve both directions.
  auto pass = [&](const plane& src, bool dx, auto&& along) {
    plane out(src.size());
    const int n = dx ? w : h;
    const int lines = dx ? h : w;
    std::vector<double> line(n), done(n);
    for (int l = 0; l < lines; ++l) {
      for (int i = 0; i < n; ++i) line[i] = src[dx ? std::size_t(l) * w + i : std::size_t(i) * w + l];
      along(line, done);
      for (int i = 0; i < n; ++i) out[dx ? std::size_t(l) * w + i : std::size_t(i) * w + l] = done[i];
    }
    return out;
  };
  auto along = [&](const std::vector<double>& line, std::vector<double>& done) {
    const int n = static_cast<int>(line.size());
    if (sigma <= 3) {
      // The kernel reaches three sigma to each side: sigma 1.5 gives ceil(4.5) = 5, hence 11
      // weights.
      const int r = static_cast<int>(std::ceil(3 * sigma));
      std::vector<double> k(2 * r + 1);
      double sum = 0;
      for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-i * i / (2 * sigma * sigma));
      for (int i = 0; i < n; ++i) {
        double v = 0;
        for (int j = -r; j <= r; ++j) v += k[j + r] * line[std::clamp(i + j, 0, n - 1)];
        // Dividing by the sum of the weights leaves a flat area at its own value, even though the
        // kernel is cut off.
        done[i] = v / sum;
      }
      return;
    }
    // Three boxes of width 2r + 1 have the variance of sigma when
    // 3 ((2r + 1)^2 - 1) / 12 = sigma^2.
    const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    // The radius is rounded to a whole pixel. For sigma 99 the root is about 198, so r is 98 and
    // each box is 197 wide.
    std::vector<double> a = line;
    for (int round = 0; round < 3; ++round) {
      // prefix[i] is the sum of the first i values, so a box sum is one subtraction and its cost
      // does not grow with r.
      std::vector<double> prefix(n + 1, 0.0);
      for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + a[i];
      auto at = [&](int i) {  // prefix sum with clamped edges
        // Past either end the sum goes on as if the edge value repeated. With i = 0 and r = 1 the
        // box is at(2) - at(-1) = (a[0] + a[1]) + a[0], three terms for a width of three.
        if (i < 0) return i * a[0];
        if (i > n) return prefix[n] + (i - n) * a[n - 1];
        return prefix[i];
      };
      std::vector<double> b(n);
      for (int i = 0; i < n; ++i) b[i] = (at(i + r + 1) - at(i - r)) / (2 * r + 1);
      a = b;
    }
    done = a;
  };
  return pass(pass(in, true, along), false, along);
}

std::array<plane, 3> linear_planes(const rgb_picture& p) {
  std::array<plane, 3> out;
  for (auto& c : out) c.resize(std::size_t(p.width) * p.height);
  for (std::size_t i = 0; i < out[0].size(); ++i) {
    const auto c = pictures::to_linear(p.pixels[3 * i], p.pixels[3 * i + 1], p.pixels[3 * i + 2]);
    out[0][i] = c.red;
    out[1][i] = c.green;
    out[2][i] = c.blue;
  }
  return out;
}

// Callers run this before any loop, since those loops take their length from one picture and index
// both.
void check_sizes(const rgb_picture& a, const rgb_picture& b) {
  if (a.width != b.width || a.height != b.height) throw std::runtime_error("the pictures differ in size");
}

plane blurred_lightness(const rgb_picture& p) {
  auto c = linear_planes(p);
  // The blur comes before the conversion because L* is not linear in light: averaging lightness
  // values would give another result than averaging the light.
  for (auto& v : c) v = gaussian(v, p.width, p.height, 1.0);
  plane l(c[0].size());
  for (std::size_t i = 0; i < l.size(); ++i)
    l[i] = pictures::to_lab({float(c[0][i]), float(c[1][i]), float(c[2][i])}).l;
  return l;
}

using matrix = std::array<std::array<double, 3>, 3>;

// sRGB (linear) to XYZ, and XYZ to Zhang and Wandell's opponent axes.
constexpr matrix kToXyz = {{{0.4124564, 0.3575761, 0.1804375},
                            {0.2126729, 0.7151522, 0.0721750},
                            {0.0193339, 0.1191920, 0.9503041}}};
constexpr matrix kToOpponent = {{{0.279, 0.72, -0.107}, {-0.449, 0.29, -0.077}, {0.086, -0.59, 0.501}}};

// The product applies b first, then a, to a column vector.
matrix product(const matrix& a, const matrix& b) {
  matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
  return m;
}

// The indices wrap modulo 3, which gives the cofactors their signs without a separate factor. Rows
// are picked from j and columns from i, so the result is already transposed. For i = 0, j = 1 it
// is (m[2][1] m[0][2] - m[2][2] m[0][1]) / det. The determinant must not be zero.
matrix inverse(const matrix& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  matrix r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
      r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
    }
  return r;
}

// The contrast-sensitivity kernels: weights and spreads (degrees) of the
// Gaussians exp(-r^2 / s^2) summed for each opponent axis.
struct kernel_part {
  // May be negative, as in the widest part of the first axis, which subtracts the surroundings.
  double weight;
  double spread;
};
// The weights of each axis add up to 1, for example 1.00327 + 0.114416 - 0.117686, so a flat field
// passes through the filter unchanged.
const std::array<std::vector<kernel_part>, 3> kKernels = {{
    {{1.00327, 0.05}, {0.114416, 0.225}, {-0.117686, 7.0}},
    {{0.616725, 0.0685}, {0.383275, 0.826}},
    {{0.567885, 0.0920}, {0.432115, 0.6451}},
}};

// The picture's colours filtered as S-CIELAB does, in XYZ.
std::array<plane, 3> filtered_xyz(const rgb_picture& p) {
  const auto rgb = linear_planes(p);
  const matrix to_opponent = product(kToOpponent, kToXyz);
  const std::size_t n = rgb[0].size();
  std::array<plane, 3> opp;
  for (int k = 0; k < 3; ++k) {
    opp[k].resize(n);
    for (std::size_t i = 0; i < n; ++i)
      opp[k][i] = to_opponent[k][0] * rgb[0][i] + to_opponent[k][1] * rgb[1][i] + to_opponent[k][2] * rgb[2][i];
    plane sum(n, 0.0);
    for (const kernel_part& part : kKernels[k]) {
      // exp(-r^2 / s^2) is a Gaussian with sigma = s / sqrt(2). At 20 pixels per degree a spread
      // of 0.05 becomes about 0.71 pixels and takes the exact kernel, while 7.0 becomes about 99
      // pixels and takes the box sums.
      const plane b = gaussian(opp[k], p.width, p.height, part.spread * kPixelsPerDegree / std::sqrt(2.0));
      for (std::size_t i = 0; i < n; ++i) sum[i] += part.weight * b[i];
    }
    opp[k] = sum;
  }
  // Only the opponent step is undone, not the product with kToXyz, so the planes come out in XYZ.
  const matrix back = inverse(kToOpponent);
  std::array<plane, 3> xyz;
  for (int k = 0; k < 3; ++k) {
    xyz[k].resize(n);
    for (std::size_t i = 0; i < n; ++i) xyz[k][i] = back[k][0] * opp[0][i] + back[k][1] * opp[1][i] + back[k][2] * opp[2][i];
  }
  return xyz;
}

pictures::lab xyz_to_lab(double x, double y, double z) {
  // Through linear sRGB, whose to_lab does the rest (values may lie outside
  // 0..1 after filtering; to_lab takes them as they are).
  const matrix from_xyz = inverse(kToXyz);
  const double r = from_xyz[0][0] * x + from_xyz[0][1] * y + from_xyz[0][2] * z;
  const double g = from_xyz[1][0] * x + from_xyz[1][1] * y + from_xyz[1][2] * z;
  const double b = from_xyz[2][0] * x + from_xyz[2][1] * y + from_xyz[2][2] * z;
  return pictures::to_lab({float(r), float(g), float(b)});
}

}  // namespace

double blurred_ssim_loss(const rgb_picture& source, const rgb_picture& result) {
  check_sizes(source, result);
  const int w = source.width;
  const int h = source.height;
  const plane a = blurred_lightness(source);
  const plane b = blurred_lightness(result);
  const std::size_t n = a.size();
  plane aa(n), bb(n), ab(n);
  // Blurring the squares and the product gives local second moments. Subtracting the products of
  // the local means then gives the variances and the covariance.
  for (std::size_t i = 0; i < n; ++i) {
    aa[i] = a[i] * a[i];
    bb[i] = b[i] * b[i];
    ab[i] = a[i] * b[i];
  }
  const plane mu_a = gaussian(a, w, h, 1.5), mu_b = gaussian(b, w, h, 1.5);
  const plane s_aa = gaussian(aa, w, h, 1.5), s_bb = gaussian(bb, w, h, 1.5), s_ab = gaussian(ab, w, h, 1.5);
  constexpr double c1 = 1.0 * 1.0;  // (0.01 L)^2 with L = 100
  constexpr double c2 = 3.0 * 3.0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double va = s_aa[i] - mu_a[i] * mu_a[i];
    const double vb = s_bb[i] - mu_b[i] * mu_b[i];
    const double cov = s_ab[i] - mu_a[i] * mu_b[i];
    // For identical pictures cov, va and vb are equal, so the fraction is 1 and the loss 0. The
    // constants keep the divisor above zero where both pictures are flat and black.
    sum += (2 * mu_a[i] * mu_b[i] + c1) * (2 * cov + c2) /
           ((mu_a[i] * mu_a[i] + mu_b[i] * mu_b[i] + c1) * (va + vb + c2));
  }
  // Local SSIM can be negative where the structures oppose each other, so the loss is not limited
  // to 1.
  return 1 - sum / static_cast<double>(n);
}

double opponent_distance(const rgb_picture& source, const rgb_picture& result) {
  check_sizes(source, result);
  const auto a = filtered_xyz(source);
  const auto b = filtered_xyz(result);
  double sum = 0;
  // The root is taken for each pixel before averaging, so this is a mean distance and not a root
  // mean square.
  for (std::size_t i = 0; i < a[0].size(); ++i)
    sum += std::sqrt(static_cast<double>(pictures::distance_squared(
        xyz_to_lab(a[0][i], a[1][i], a[2][i]), xyz_to_lab(b[0][i], b[1][i], b[2][i]))));
  return sum / static_cast<double>(a[0].size());
}

}  // namespace qelto::bench
