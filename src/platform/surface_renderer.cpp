#include "platform/surface_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qelto::platform {

namespace {

constexpr int kFullWidth = kSurfaceWidth;        // picture columns at 1:1
constexpr int kFullHeight = kSurfaceHeight / 2;  // picture rows at 1:1: two pixels a cell

constexpr char kUpperHalfBlock[] = "\xE2\x96\x80";  // U+2580 in UTF-8
constexpr rgb8 kTextForeground{170, 170, 170};      // attribute 7: light grey
constexpr rgb8 kTextBackground{0, 0, 0};            // on black

// The levels of the xterm 6 x 6 x 6 colour cube (colours 16..231).
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// xterm's colours with a known look: 16..255 (the cube and the grey ramp).
constexpr int kFirstXtermColour = 16;
constexpr int kXtermColours = 240;

// A colour in CIELAB (D65 white).
struct lab {
  float l = 0, a = 0, b = 0;
};

float linear(std::uint8_t v) {
  const float c = static_cast<float>(v) / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

lab to_lab(rgb8 c) {
  const float r = linear(c.red), g = linear(c.green), b = linear(c.blue);
  // sRGB's matrix to XYZ, over the D65 white.
  const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
  const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
  const auto f = [](float t) {
    return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f;
  };
  const float fx = f(x), fy = f(y), fz = f(z);
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

float squared_distance(lab p, lab q) {
  const float dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
  return dl * dl + da * da + db * db;
}

std::uint32_t pack(rgb8 c) {
  return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
}

std::uint32_t encode(rgb8 c, colour_depth depth) {
  return depth == colour_depth::direct ? pack(c)
                                       : static_cast<std::uint32_t>(nearest_xterm_colour(c));
}

// Box-filters the surface into one colour per half cell: the half cell in
// picture column cx and half-row sy (0..2 * height - 1) averages the pixels
// of columns [cx * 320 / width, (cx + 1) * 320 / width) and rows
// [sy * 200 / (2 * height), ...). Every pixel falls in exactly one half cell.
struct scaler {
  std::vector<int> column_start;  // width + 1 bounds, 0..320
  std::vector<int> row_start;     // 2 * height + 1 bounds, 0..200

  scaler(int width, int height) : column_start(width + 1), row_start(2 * height + 1) {
    for (int i = 0; i <= width; ++i) column_start[i] = i * kSurfaceWidth / width;
    for (int i = 0; i <= 2 * height; ++i) row_start[i] = i * kSurfaceHeight / (2 * height);
  }

  rgb8 average(std::span<const std::uint8_t, kSurfaceBytes> pixels,
               const std::array<rgb8, kPaletteEntries>& colours, int cx, int sy) const {
    unsigned red = 0, green = 0, blue = 0, count = 0;
    for (int y = row_start[sy]; y < row_start[sy + 1]; ++y) {
      const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * kSurfaceWidth;
      for (int x = column_start[cx]; x < column_start[cx + 1]; ++x) {
        const rgb8 c = colours[row[x]];
        red += c.red;
        green += c.green;
        blue += c.blue;
        ++count;
      }
    }
    // count >= 1: width <= 320 and 2 * height <= 200 make every bound step at least 1.
    const unsigned half = count / 2;
    return {static_cast<std::uint8_t>((red + half) / count),
            static_cast<std::uint8_t>((green + half) / count),
            static_cast<std::uint8_t>((blue + half) / count)};
  }
};

void fill_picture(cell_grid& grid, std::span<const std::uint8_t, kSurfaceBytes> pixels,
                  const std::array<rgb6, kPaletteEntries>& palette) {
  if (grid.width == 0 || grid.height == 0) return;
  std::array<rgb8, kPaletteEntries> colours;
  std::array<std::uint32_t, kPaletteEntries> codes;
  for (int i = 0; i < kPaletteEntries; ++i) {
    colours[i] = to_rgb8(palette[i]);
    codes[i] = encode(colours[i], grid.depth);
  }

  if (grid.width == kFullWidth && grid.height == kFullHeight) {
    // 1:1: each half cell is one pixel, so each colour is a palette lookup.
    for (int cy = 0; cy < grid.height; ++cy) {
      const std::uint8_t* upper = pixels.data() + static_cast<std::size_t>(2 * cy) * kSurfaceWidth;
      const std::uint8_t* lower = upper + kSurfaceWidth;
      frame_cell* out = grid.cells.data() + static_cast<std::size_t>(cy) * grid.width;
      for (int cx = 0; cx < grid.width; ++cx) out[cx] = {codes[upper[cx]], codes[lower[cx]], 0};
    }
    return;
  }

  // The averages repeat over a picture: the last code of each recently met
  // colour is kept, so the xterm search (240 CIELAB distances) runs once a
  // colour (the times with and without: bench/README.md, "Figures behind the
  // code").
  struct remembered {
    std::uint32_t colour = ~0u;  // 0xRRGGBB, or none
    std::uint32_t code = 0;
  };
  std::vector<remembered> recent(grid.depth == colour_depth::direct ? 0 : 4096);
  const auto code_of = [&](rgb8 c) {
    if (recent.empty()) return pack(c);
    const std::uint32_t key = pack(c);
    remembered& slot = recent[(key ^ (key >> 11) ^ (key >> 17)) & 4095];
    if (slot.colour != key) slot = {key, encode(c, grid.depth)};
    return slot.code;
  };
  const scaler scale(grid.width, grid.height);
  for (int cy = 0; cy < grid.height; ++cy) {
    frame_cell* out = grid.cells.data() + static_cast<std::size_t>(cy) * grid.width;
    for (int cx = 0; cx < grid.width; ++cx) {
      out[cx] = {code_of(scale.average(pixels, colours, cx, 2 * cy)),
                 code_of(scale.average(pixels, colours, cx, 2 * cy + 1)), 0};
    }
  }
}

void apply_overlay(cell_grid& grid, const text_overlay& overlay) {
  if (overlay.columns <= 0 || overlay.rows <= 0) return;
  const auto needed = static_cast<std::size_t>(overlay.columns) * overlay.rows;
  if (overlay.characters.size() < needed) return;  // a malformed grid is not shown
  const frame_cell blank{encode(kTextForeground, grid.depth), encode(kTextBackground, grid.depth),
                         0};
  const int rows = std::min(overlay.rows, grid.height);
  const int columns = std::min(overlay.columns, grid.width);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::uint8_t ch = overlay.characters[static_cast<std::size_t>(r) * overlay.columns + c];
      if (ch == 0) continue;
      frame_cell cell = blank;
      // The grid's own texts are ASCII; anything else must not reach the
      // terminal as a control or a broken UTF-8 sequence.
      cell.glyph = (ch >= 0x20 && ch < 0x7F) ? ch : '?';
      grid.cells[static_cast<std::size_t>(r) * grid.width + c] = cell;
    }
  }
}

bool same_layout(const cell_grid& a, const cell_grid& b) {
  return a.size == b.size && a.depth == b.depth && a.left == b.left && a.top == b.top &&
         a.width == b.width && a.height == b.height && a.cells.size() == b.cells.size();
}

// Writes the cells that differ from `previous` (all of them when it is null).
void emit_cells(std::string& out, const cell_grid& grid, const cell_grid* previous) {
  int cursor_row = -1, cursor_column = -1;  // -1: not known
  bool have_colours = false;
  std::uint32_t foreground = 0, background = 0;

  for (int cy = 0; cy < grid.height; ++cy) {
    for (int cx = 0; cx < grid.width; ++cx) {
      const std::size_t i = static_cast<std::size_t>(cy) * grid.width + cx;
      const frame_cell& cell = grid.cells[i];
      if (previous != nullptr && previous->cells[i] == cell) continue;

      const int row = grid.top + cy, column = grid.left + cx;
      if (row != cursor_row || column != cursor_column) {
        append_cursor_position(out, row + 1, column + 1);
      }
      const colour_change change{!have_colours || cell.foreground != foreground,
                                 !have_colours || cell.background != background, cell.foreground,
                                 cell.background};
      if (change.foreground || change.background) {
        append_colours(out, change, grid.depth);
        foreground = cell.foreground;
        background = cell.background;
        have_colours = true;
      }
      if (cell.glyph == 0) {
        out += kUpperHalfBlock;
      } else {
        out.push_back(static_cast<char>(cell.glyph));
      }
      cursor_row = row;
      cursor_column = column + 1;
      // In the last column the terminal holds a pending wrap: place the next cell explicitly.
      if (cursor_column >= grid.size.columns) cursor_row = -1;
    }
  }
  if (have_colours) out += kResetColours;
}

}  // namespace

colour_depth colour_depth_from_colorterm(const char* colorterm) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return colour_depth::direct;
  }
  return colour_depth::indexed256;
}

std::uint8_t scale_component(std::uint8_t v) {
  const unsigned six = v & 0x3Fu;
  return static_cast<std::uint8_t>((six * 255 + 31) / 63);
}

rgb8 to_rgb8(rgb6 colour) {
  return {scale_component(colour.red), scale_component(colour.green), scale_component(colour.blue)};
}

rgb8 xterm_colour(int index) {
  if (index >= 232 && index <= 255) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  if (index >= 16 && index < 232) {
    const int i = index - 16;
    return {static_cast<std::uint8_t>(kCubeLevels[i / 36]),
            static_cast<std::uint8_t>(kCubeLevels[(i / 6) % 6]),
            static_cast<std::uint8_t>(kCubeLevels[i % 6])};
  }
  return {};
}

int nearest_xterm_colour(rgb8 colour) {
  // In CIELAB, where a distance is about what the eye sees: squared RGB
  // distance sends dark greens and blues to the grey ramp, whose steps lie
  // closer in RGB than the cube's first level (95) does. On mixes of the
  // fixed colours' greens with black and greys, CIELAB greyed only the
  // darkest, which look grey, and CIEDE2000 pushed grey-greens to saturated
  // teal (the counts: bench/README.md, "Figures behind the code"); the 16
  // ANSI colours are not taken, as terminal themes redefine them.
  static const std::array<lab, kXtermColours> candidates = [] {
    std::array<lab, kXtermColours> table{};
    for (int i = 0; i < kXtermColours; ++i) table[i] = to_lab(xterm_colour(kFirstXtermColour + i));
    return table;
  }();
  const lab wanted = to_lab(colour);
  int best = 0;
  float best_distance = squared_distance(wanted, candidates[0]);
  for (int i = 1; i < kXtermColours; ++i) {
    const float d = squared_distance(wanted, candidates[i]);
    if (d < best_distance) {  // on a tie the lower index: the cube, which holds exact black and white
      best_distance = d;
      best = i;
    }
  }
  return kFirstXtermColour + best;
}

picture_area place_picture(terminal_size size, picture_shape shape) {
  const int columns = std::max(size.columns, 0);
  const int rows = std::max(size.rows, 0);
  picture_area area;
  if (shape == picture_shape::four_three) {
    // A cell is twice as high as wide: 4:3 is 8 columns to 3 rows.
    constexpr int kWide = 8, kHigh = 3;
    area.height = std::min({rows, kFullHeight, columns * kHigh / kWide});
    area.width = area.height * kWide / kHigh;
  } else if (columns >= kFullWidth && rows >= kFullHeight) {
    area.width = kFullWidth;
    area.height = kFullHeight;
  } else if (static_cast<long long>(columns) * kFullHeight <=
             static_cast<long long>(rows) * kFullWidth) {
    area.width = columns;  // the width limits the picture
    area.height = columns * kFullHeight / kFullWidth;
  } else {
    area.height = rows;  // the height limits it
    area.width = rows * kFullWidth / kFullHeight;
  }
  if (area.width == 0 || area.height == 0) area.width = area.height = 0;
  area.left = (columns - area.width) / 2;
  area.top = (rows - area.height) / 2;
  return area;
}

rendered_frame render_surface(std::span<const std::uint8_t, kSurfaceBytes> pixels,
                              const std::array<rgb6, kPaletteEntries>& palette, terminal_size size,
                              colour_depth depth, const cell_grid* previous,
                              const text_overlay* overlay, picture_shape shape) {
  rendered_frame frame;
  cell_grid& grid = frame.grid;
  grid.size = {std::max(size.columns, 0), std::max(size.rows, 0)};
  grid.depth = depth;
  const picture_area area = place_picture(grid.size, shape);
  grid.left = area.left;
  grid.top = area.top;
  grid.width = area.width;
  grid.height = area.height;
  grid.cells.resize(static_cast<std::size_t>(grid.width) * grid.height);

  fill_picture(grid, pixels, palette);
  if (overlay != nullptr) apply_overlay(grid, *overlay);

  if (previous != nullptr && !same_layout(*previous, grid)) previous = nullptr;
  if (previous == nullptr) {
    frame.bytes = kResetColours;
    frame.bytes += kClearScreen;
  }
  emit_cells(frame.bytes, grid, previous);
  return frame;
}

}  // namespace qelto::platform
