#include "pictures/pixel_art.h"

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <unordered_set>
#include <vector>

#include "platform/display.h"

namespace qelto::pictures {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;
constexpr int kHeight = platform::kSurfaceHeight;

const std::uint8_t* at(const rgba_image& image, int x, int y) {
  return image.pixels.data() + (std::size_t(y) * image.width + x) * 4;
}

bool well_formed(const rgba_image& image) {
  return image.width >= 1 && image.height >= 1 &&
         image.pixels.size() == std::size_t(image.width) * image.height * 4;
}

// The edges along one axis: how many positions, the first, and the greatest
// common divisor of their distances from it (0 while fewer than two).
struct axis_edges {
  int count = 0;
  int first = -1;
  int divisor = 0;

  void add(int position) {
    if (first < 0) first = position;
    else divisor = std::gcd(divisor, position - first);
    ++count;
  }
};

struct edges {
  axis_edges across;  // positions x where a pixel differs from the one at x - 1
  axis_edges down;    // positions y where a row differs from the one above
};

// Stops early once an axis shows a divisor of 1 when `give_up_at_one`.
edges find_edges(const rgba_image& image, bool give_up_at_one) {
  edges e;
  std::vector<char> seen(std::size_t(image.width), 0);
  const std::size_t row_bytes = std::size_t(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = at(image, 0, y);
    if (y > 0 && std::memcmp(row, row - row_bytes, row_bytes) != 0) e.down.add(y);
    for (int x = 1; x < image.width; ++x)
      if (!seen[std::size_t(x)] && std::memcmp(row + 4 * x, row + 4 * (x - 1), 4) != 0) {
        seen[std::size_t(x)] = 1;
        e.across.add(x);
      }
    if (give_up_at_one && (e.across.divisor == 1 || e.down.divisor == 1)) break;
  }
  return e;
}

// The grid of blocks of `scale` whose edges fall as `e` says.
block_grid grid_of(const rgba_image& image, const edges& e, int scale) {
  block_grid g;
  g.scale = scale;
  const int fx = e.across.first < 0 ? 0 : e.across.first % scale;
  const int fy = e.down.first < 0 ? 0 : e.down.first % scale;
  g.origin_x = fx == 0 ? 0 : fx - scale;
  g.origin_y = fy == 0 ? 0 : fy - scale;
  g.art_width = (image.width - g.origin_x + scale - 1) / scale;
  g.art_height = (image.height - g.origin_y + scale - 1) / scale;
  return g;
}

bool fits_screen(const block_grid& g) { return g.art_width <= kWidth && g.art_height <= kHeight; }

// Whether two neighbours differ by a small step only (every component within
// kSmoothStep): the shading of a photograph, or the edge of a scaled drawing.
bool small_step(const std::uint8_t* p, const std::uint8_t* q) {
  for (int c = 0; c < 4; ++c)
    if (std::abs(int(p[c]) - int(q[c])) > kSmoothStep) return false;
  return true;
}

// A small picture drawn a pixel at a time: few colours, many equal
// neighbours, and hard changes between the unequal ones.
bool drawn_a_pixel_at_a_time(const rgba_image& image) {
  std::unordered_set<std::uint32_t> colours;
  std::size_t flat = 0;
  std::size_t changes = 0;
  std::size_t smooth = 0;
  auto compare = [&](const std::uint8_t* p, const std::uint8_t* q) {
    if (std::memcmp(p, q, 4) == 0) return true;
    ++changes;
    smooth += small_step(p, q);
    return false;
  };
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = at(image, x, y);
      std::uint32_t c;
      std::memcpy(&c, p, 4);
      if (colours.insert(c).second && colours.size() > std::size_t(kMaxArtColours)) return false;
      const bool right = x + 1 < image.width && compare(p, p + 4);
      const bool below = y + 1 < image.height && compare(p, at(image, x, y + 1));
      flat += right || below;
    }
  return static_cast<double>(flat) >= kArtFlatShare * static_cast<double>(image.width) * image.height &&
         static_cast<double>(smooth) <= kArtSmoothShare * static_cast<double>(changes);
}

}  // namespace

void clear_hidden_colours(rgba_image& image) {
  for (std::size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i] == 0) image.pixels[i - 3] = image.pixels[i - 2] = image.pixels[i - 1] = 0;
}

bool could_be_pixel_art(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxPixelArtScale * kWidth &&
         height <= kMaxPixelArtScale * kHeight;
}

int screen_multiple(int width, int height) {
  const int k = width / kWidth;
  return k >= 2 && k <= kMaxPixelArtScale && width == k * kWidth && height == k * kHeight ? k : 0;
}

bool strip_allows_pixel_art(const rgba_image& strip) {
  if (!well_formed(strip)) return false;
  const edges e = find_edges(strip, true);
  return e.across.divisor != 1 && e.down.divisor != 1;
}

std::optional<block_grid> find_pixel_art(const rgba_image& image) {
  if (!well_formed(image) || !could_be_pixel_art(image.width, image.height)) return std::nullopt;
  const bool smaller = image.width <= kWidth && image.height <= kHeight &&
                       !(image.width == kWidth && image.height == kHeight);
  // Without a sprite to look for, a divisor of 1 ends the search.
  const edges e = find_edges(image, !smaller);
  const int divisor = std::gcd(e.across.divisor, e.down.divisor);
  const bool drawn = e.across.count >= kMinGridEdges && e.down.count >= kMinGridEdges;
  if (drawn && divisor >= 2 && divisor <= kMaxPixelArtScale) {
    const block_grid g = grid_of(image, e, divisor);
    if (fits_screen(g)) return g;
  }
  const int k = screen_multiple(image.width, image.height);
  if (k != 0 && e.across.divisor % k == 0 && e.down.divisor % k == 0 && e.across.first > 0 &&
      e.across.first % k == 0 && e.down.first > 0 && e.down.first % k == 0)
    return grid_of(image, e, k);
  if (smaller && drawn && drawn_a_pixel_at_a_time(image)) return grid_of(image, edges{}, 1);
  return std::nullopt;
}

rgba_image one_pixel_a_block(const rgba_image& image, const block_grid& grid) {
  rgba_image out;
  out.width = grid.art_width;
  out.height = grid.art_height;
  out.pixels.resize(std::size_t(out.width) * out.height * 4);
  for (int j = 0; j < out.height; ++j)
    for (int i = 0; i < out.width; ++i) {
      const int x = std::max(0, grid.origin_x + i * grid.scale);
      const int y = std::max(0, grid.origin_y + j * grid.scale);
      std::memcpy(out.pixels.data() + (std::size_t(j) * out.width + i) * 4, at(image, x, y), 4);
    }
  return out;
}

}  // namespace qelto::pictures
