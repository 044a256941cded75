/*
 * Checks the picture renderer by what its bytes do to a terminal: a test fills a 320 x 200 surface
 * of palette indices, renders it to a string of escape sequences, feeds that to a libvterm screen
 * and reads the cells back. One cell shows two pixels, the upper as the foreground of a half block
 * and the lower as its background, so a full-size picture takes 320 x 100 cells. A rendered frame
 * also carries a grid, and handing that grid to the next call makes it send only the differences.
 * Such a follow-up frame has meaning only on a terminal that has already been fed the earlier one.
 * Scaling, placement and colour conversion are checked against tables of worked values as well.
 */
#include "platform/surface_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qelto::platform {
namespace {

// Upper half block: the foreground paints the top half of the cell and the background the bottom
// half.
constexpr std::uint32_t kHalfBlock = 0x2580;

// A terminal emulator (libvterm) that shows what the renderer's bytes do.
class emulator {
 public:
  // libvterm takes rows before columns, while terminal_size lists columns first. UTF-8 must be
  // switched on before any input, or the three bytes of a half block would be read as three
  // separate characters. The hard reset gives the screen a blank starting state, on which the
  // checks for untouched cells rely.
  explicit emulator(terminal_size size) : size_(size) {
    vt_ = vterm_new(size.rows, size.columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  // Frees the screen too, since libvterm's screen layer belongs to the VTerm it was obtained from.
  ~emulator() { vterm_free(vt_); }
  // A copy would hold the same VTerm pointer and free it a second time.
  emulator(const emulator&) = delete;
  emulator& operator=(const emulator&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Row and column count from 0 at the top left of the terminal, not of the picture; callers add
  // the picture's offset themselves.
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
    return c;
  }

  terminal_size size() const { return size_; }

 private:
  terminal_size size_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// VTermColor is a tagged union, so the tag is checked before the components are used. The check
// does not stop the test: on a wrong kind the failure is recorded and the returned value means
// nothing.
rgb8 rgb_of(const VTermColor& c) {
  EXPECT_TRUE(VTERM_COLOR_IS_RGB(&c)) << "have an indexed or default colour, want 24-bit";
  return {c.rgb.red, c.rgb.green, c.rgb.blue};
}

// The counterpart of rgb_of for 256-colour output, with the same non-fatal check of the union's
// tag.
int index_of(const VTermColor& c) {
  EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&c)) << "have a 24-bit or default colour, want indexed";
  return c.indexed.idx;
}

std::string text(rgb8 c) {
  return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
         std::to_string(c.blue) + ")";
}

// A palette of 16 distinct colours whose components include the rounding
// cases of the 6-bit to 8-bit scale (1 -> 4, 31 -> 125, 32 -> 130, 63 -> 255).
std::array<rgb6, kPaletteEntries> test_palette() {
  // The entry number is read as three base-5 digits, red the lowest, each choosing a level. Entry
  // 7 is 2 + 1 * 5, which gives {31, 1, 0}. Entries 0 to 124 all differ, which is why the pixel
  // patterns below take their indices modulo 125 or stay under it.
  std::array<rgb6, kPaletteEntries> p{};
  constexpr std::uint8_t levels[] = {0, 1, 31, 32, 63};
  for (int i = 0; i < kPaletteEntries; ++i) {
    p[i] = {levels[i % 5], levels[(i / 5) % 5], levels[(i / 25) % 5]};
  }
  return p;
}

using surface_bytes = std::array<std::uint8_t, kSurfaceBytes>;

// Returns a reference, so tests both write pixels and look up the expected ones through it.
// Nothing checks the range: x must stay below 320, or the access lands in a later row.
std::uint8_t& at(surface_bytes& s, int x, int y) { return s[static_cast<std::size_t>(y) * 320 + x]; }

// The defaults ask for a complete 24-bit frame without text. A test passes a previous grid only
// when it wants the difference to that frame.
rendered_frame render(const surface_bytes& s, const std::array<rgb6, kPaletteEntries>& palette,
                      terminal_size size, colour_depth depth = colour_depth::direct,
                      const cell_grid* previous = nullptr, const text_overlay* overlay = nullptr) {
  return render_surface(std::span<const std::uint8_t, kSurfaceBytes>(s), palette, size, depth,
                        previous, overlay);
}

// ---------------------------------------------------------------------------
// Colour conversion

TEST(SurfaceRenderer, ScalesSixBitComponentsWithRounding) {
  // The expected values are six * 255 / 63 rounded to nearest: 31 gives 125.48 and so 125, 32
  // gives 129.52 and so 130. Cutting off the fraction would fail at 32 and at 62 (250.95, so 251).
  struct {
    std::uint8_t six, eight;
  } cases[] = {{0, 0}, {1, 4}, {2, 8}, {31, 125}, {32, 130}, {42, 170}, {62, 251}, {63, 255},
               {64, 0} /* bits 6, 7 are not part of the component */};
  for (const auto& c : cases) {
    EXPECT_EQ(scale_component(c.six), c.eight) << "component " << int{c.six};
  }
}

TEST(SurfaceRenderer, ColourDepthFollowsColorterm) {
  EXPECT_EQ(colour_depth_from_colorterm("truecolor"), colour_depth::direct);
  EXPECT_EQ(colour_depth_from_colorterm("24bit"), colour_depth::direct);
  // The match is exact and case-sensitive; an unknown or empty value falls back to the 256
  // colours.
  for (const char* other : {"", "yes", "TRUECOLOR", "truecolour", "256"}) {
    EXPECT_EQ(colour_depth_from_colorterm(other), colour_depth::indexed256) << other;
  }
  // A null pointer is what getenv returns for an unset variable, so it has to be accepted and
  // means the fallback.
  EXPECT_EQ(colour_depth_from_colorterm(nullptr), colour_depth::indexed256);
}

TEST(SurfaceRenderer, NearestXtermColour) {
  // Indices 16 to 231 are a 6 x 6 x 6 cube with the levels 0, 95, 135, 175, 215 and 255, and 232
  // to 255 are greys from 8 in steps of 10. So {0, 95, 135} is 16 + 6 * 1 + 2 = 24, and grey 128
  // is 232 + 12 = 244.
  struct {
    rgb8 colour;
    int index;
  } cases[] = {
      {{0, 0, 0}, 16},        {{255, 255, 255}, 231}, {{255, 0, 0}, 196},
      {{0, 95, 135}, 24},     {{128, 128, 128}, 244}, {{170, 170, 170}, 248},
      {{100, 100, 100}, 241}, {{2, 2, 2}, 16},        {{250, 250, 250}, 231},
      {{243, 243, 243}, 255}, {{0, 130, 81}, 29},     {{0, 178, 97}, 35},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nearest_xterm_colour(c.colour), c.index) << text(c.colour);
  }
  // Every xterm colour is its own nearest.
  for (int i = 16; i < 256; ++i) {
    // Indices below 16 are left out because users can redefine those colours in their terminal, so
    // their real shade is unknown.
    const int chosen = nearest_xterm_colour(xterm_colour(i));
    EXPECT_EQ(xterm_colour(chosen), xterm_colour(i)) << i;
  }
  // Dark greens, as a shrunk picture averages the fixed colours' greens (0,
  // 130, 81) and (0, 178, 97) with black and greys, stay green: not the
  // grey ramp, which squared RGB distance picked for these.
  const rgb8 greens[] = {{20, 70, 40},  {40, 80, 50},   {0, 65, 40},   {50, 90, 60},
                         {48, 114, 89}, {60, 100, 60},  {65, 122, 48}, {0, 60, 30}};
  for (const rgb8 g : greens) {
    const int chosen = nearest_xterm_colour(g);
    const rgb8 c = xterm_colour(chosen);
    // 232 is the first index of the grey ramp. The cube holds greys of its own, such as 95, 95,
    // 95, so the next check also demands more green than red.
    EXPECT_LT(chosen, 232) << text(g) << " shown grey";
    EXPECT_GT(c.green, c.red) << text(g);
  }
}

// ---------------------------------------------------------------------------
// Placement

TEST(SurfaceRenderer, PlacesThePicture) {
  // Sizes are columns, then rows; areas are left, top, width, height. The picture keeps 320
  // columns to 100 rows, never grows past that, and rounds down: 24 rows allow 76.8 columns, so
  // 76, with (80 - 76) / 2 = 2 columns free on the left. At 3 x 1 the height comes to 0.94 rows,
  // so both dimensions become 0 and left is just the middle, 3 / 2 = 1. A negative size counts as
  // 0.
  struct {
    terminal_size size;
    picture_area want;
  } cases[] = {
      {{320, 100}, {0, 0, 320, 100}},  // exactly 1:1
      {{400, 121}, {40, 10, 320, 100}},  // larger: centred at 1:1
      {{160, 50}, {0, 0, 160, 50}},    // half size
      {{200, 60}, {4, 0, 192, 60}},    // height limits
      {{80, 24}, {2, 0, 76, 24}},
      {{100, 200}, {0, 84, 100, 31}},  // width limits
      {{320, 99}, {2, 0, 316, 99}},
      {{500, 40}, {186, 0, 128, 40}},  // wide but low
      {{3, 1}, {1, 0, 0, 0}},          // too small for a single cell of the right shape
      {{0, 0}, {0, 0, 0, 0}},
      {{-4, 30}, {0, 15, 0, 0}},       // nonsense from the terminal
  };
  for (const auto& c : cases) {
    const picture_area have = place_picture(c.size);
    EXPECT_EQ(have.left, c.want.left) << c.size.columns << "x" << c.size.rows;
    EXPECT_EQ(have.top, c.want.top) << c.size.columns << "x" << c.size.rows;
    EXPECT_EQ(have.width, c.want.width) << c.size.columns << "x" << c.size.rows;
    EXPECT_EQ(have.height, c.want.height) << c.size.columns << "x" << c.size.rows;
  }
}

// On every terminal size the picture's cells land in its area and nothing
// else on the screen is touched.
TEST(SurfaceRenderer, DrawsOnlyThePictureArea) {
  // With a single colour on the whole surface, averaging cannot change it, so the same expected
  // value holds at each scale.
  surface_bytes s{};
  s.fill(3);
  const auto palette = test_palette();
  for (const terminal_size size : {terminal_size{320, 100}, terminal_size{333, 107},
                                   terminal_size{80, 24}, terminal_size{200, 60},
                                   terminal_size{100, 200}, terminal_size{1, 1},
                                   terminal_size{17, 3}}) {
    const picture_area area = place_picture(size);
    emulator term(size);
    term.feed(render(s, palette, size).bytes);
    for (int row = 0; row < size.rows; ++row) {
      for (int column = 0; column < size.columns; ++column) {
        const bool inside = row >= area.top && row < area.top + area.height &&
                            column >= area.left && column < area.left + area.width;
        const VTermScreenCell cell = term.cell(row, column);
        if (inside) {
          ASSERT_EQ(cell.chars[0], kHalfBlock) << size.columns << "x" << size.rows << " at " << row
                                               << "," << column;
          ASSERT_EQ(rgb_of(cell.fg), to_rgb8(palette[3]));
        } else {
          // An untouched cell reads as 0, whereas a written space would read as 0x20, so even
          // blanks sent outside the area fail here. On the 1 x 1 terminal the area is empty and
          // this branch covers the only cell.
          ASSERT_EQ(cell.chars[0], 0u) << size.columns << "x" << size.rows << " at " << row << ","
                                       << column;
          ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Colours of the cells

TEST(SurfaceRenderer, OneToOneShowsEveryPixel) {
  // One pixel to the right changes the index by 7 and one down by 13, modulo 125, so a picture
  // shifted by a pixel or with its halves swapped cannot match.
  surface_bytes s{};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) at(s, x, y) = static_cast<std::uint8_t>((x * 7 + y * 13) % 125);
  }
  const auto palette = test_palette();
  const terminal_size size{324, 102};  // centred: picture at column 2, row 1
  emulator term(size);
  term.feed(render(s, palette, size).bytes);
  for (int cy = 0; cy < 100; ++cy) {
    for (int cx = 0; cx < 320; ++cx) {
      const VTermScreenCell cell = term.cell(1 + cy, 2 + cx);
      ASSERT_EQ(cell.chars[0], kHalfBlock) << "cell " << cx << "," << cy;
      ASSERT_EQ(rgb_of(cell.fg), to_rgb8(palette[at(s, cx, 2 * cy)]))
          << "upper pixel " << cx << "," << 2 * cy << ": have " << text(rgb_of(cell.fg));
      ASSERT_EQ(rgb_of(cell.bg), to_rgb8(palette[at(s, cx, 2 * cy + 1)]))
          << "lower pixel " << cx << "," << 2 * cy + 1;
    }
  }
}

TEST(SurfaceRenderer, ScaledCellsAverageThePixelsTheyCover) {
  // A checkerboard of pure red and pure blue pixels: every half cell of a
  // half-size picture covers two of each.
  surface_bytes s{};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) at(s, x, y) = static_cast<std::uint8_t>(1 + (x + y) % 2);
  }
  // Pure colours at full strength make the averages easy to work out by hand; the entries used by
  // the surface are replaced before rendering.
  auto palette = test_palette();
  palette[1] = {63, 0, 0};
  palette[2] = {0, 0, 63};
  // Row 0 made green on its left half: there the upper half cells of the first
  // row cover two green pixels, one red and one blue.
  for (int x = 0; x < 160; ++x) at(s, x, 0) = 3;
  palette[3] = {0, 63, 0};

  const terminal_size size{160, 50};
  emulator term(size);
  term.feed(render(s, palette, size).bytes);
  for (int cy = 0; cy < 50; ++cy) {
    for (int cx = 0; cx < 160; ++cx) {
      const VTermScreenCell cell = term.cell(cy, cx);
      // A half cell covers 2 x 2 pixels here. Two red and two blue give 510 / 4 = 127.5, rounded
      // up to 128. In the first row's left half two green, one red and one blue give 255 / 4 =
      // 63.75, so 64, for red and blue, and 128 for green. Column 80 is where pixel 160 begins.
      const rgb8 want_upper = (cy == 0 && cx < 80) ? rgb8{64, 128, 64} : rgb8{128, 0, 128};
      ASSERT_EQ(rgb_of(cell.fg), want_upper) << "cell " << cx << "," << cy << ": have "
                                             << text(rgb_of(cell.fg));
      ASSERT_EQ(rgb_of(cell.bg), (rgb8{128, 0, 128})) << "cell " << cx << "," << cy;
    }
  }
}

TEST(SurfaceRenderer, ScaledPictureKeepsItsLayout) {
  // Blocks of 40 x 40 pixels in eight colours per row of blocks. On a
  // 200 x 60 terminal the picture is 192 x 60 cells at column 4: a block is
  // 24 columns by 24 half rows, so every half cell lies inside one block.
  surface_bytes s{};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) at(s, x, y) = static_cast<std::uint8_t>((x / 40) + 8 * (y / 40));
  }
  const auto palette = test_palette();
  const terminal_size size{200, 60};
  emulator term(size);
  term.feed(render(s, palette, size).bytes);
  for (int cy = 0; cy < 60; ++cy) {
    for (int cx = 0; cx < 192; ++cx) {
      const VTermScreenCell cell = term.cell(cy, 4 + cx);
      // Goes from the cell back to its block: column 30 of cell row 12 is 30 / 24 = 1 across and
      // 24 / 24 = 1 down, so index 9. The pixels there start at x = 50, y = 40, which the fill
      // above also gives 1 + 8 * 1 = 9.
      const int upper = cx / 24 + 8 * ((2 * cy) / 24);
      const int lower = cx / 24 + 8 * ((2 * cy + 1) / 24);
      ASSERT_EQ(rgb_of(cell.fg), to_rgb8(palette[upper])) << "cell " << cx << "," << cy;
      ASSERT_EQ(rgb_of(cell.bg), to_rgb8(palette[lower])) << "cell " << cx << "," << cy;
    }
  }
}

TEST(SurfaceRenderer, FallsBackToXterm256Colours) {
  surface_bytes s{};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) at(s, x, y) = static_cast<std::uint8_t>((x + y) % 125);
  }
  const auto palette = test_palette();
  // Both sizes have the picture's exact shape, so it fills the terminal and there are no border
  // cells in default colours for index_of to reject.
  for (const terminal_size size : {terminal_size{320, 100}, terminal_size{160, 50}}) {
    const rendered_frame frame = render(s, palette, size, colour_depth::indexed256);
    // 38;2; and 48;2; introduce a 24-bit foreground and background, which a terminal limited to
    // 256 colours may not understand.
    EXPECT_EQ(frame.bytes.find("38;2;"), std::string::npos);
    EXPECT_EQ(frame.bytes.find("48;2;"), std::string::npos);
    emulator term(size);
    term.feed(frame.bytes);
    // Whatever the scale, the cell at picture column 0 of each row covers
    // pixel (0, y) and at 1:1 nothing else.
    for (int cy = 0; cy < size.rows; ++cy) {
      for (int cx = 0; cx < size.columns; ++cx) {
        const VTermScreenCell cell = term.cell(cy, cx);
        const int fg = index_of(cell.fg), bg = index_of(cell.bg);
        ASSERT_GE(fg, 16);
        ASSERT_GE(bg, 16);
        // Only at 1:1 is a half cell a single pixel whose nearest colour can be looked up
        // directly. At half size it is an average, and just the index range is checked.
        if (size.columns == 320) {
          ASSERT_EQ(fg, nearest_xterm_colour(to_rgb8(palette[at(s, cx, 2 * cy)])));
          ASSERT_EQ(bg, nearest_xterm_colour(to_rgb8(palette[at(s, cx, 2 * cy + 1)])));
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Sending only what changed

TEST(SurfaceRenderer, SendsOnlyChangedCells) {
  surface_bytes s{};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) at(s, x, y) = static_cast<std::uint8_t>((x / 3 + y) % 16);
  }
  const auto palette = test_palette();
  for (const colour_depth depth : {colour_depth::direct, colour_depth::indexed256}) {
    for (const terminal_size size : {terminal_size{330, 110}, terminal_size{80, 24}}) {
      emulator term(size);
      const rendered_frame first = render(s, palette, size, depth);
      term.feed(first.bytes);

      // Nothing changed: nothing to send.
      EXPECT_EQ(render(s, palette, size, depth, &first.grid).bytes, "");

      // The pixel held (33 + 51) % 16 = 4. At 1:1 it is the lower half of cell row 25; on 80 x 24
      // a half cell covers about 4.2 x 4.2 pixels and this one falls wholly inside one of them.
      // Either way a single cell is affected, which is why a small byte limit fits.
      at(s, 100, 51) = 15;
      const rendered_frame second = render(s, palette, size, depth, &first.grid);
      EXPECT_LT(second.bytes.size(), 64u) << "full frame " << first.bytes.size() << " bytes";
      // In a scaled 256-colour picture one pixel may not move a cell to another colour.
      if (depth == colour_depth::direct) {
        EXPECT_GT(second.bytes.size(), 0u);
      }
      // Fed to the terminal that already shows the first frame, since the bytes hold only the
      // difference to it.
      term.feed(second.bytes);

      // The terminal now shows what a fresh frame of the changed surface shows.
      emulator fresh(size);
      fresh.feed(render(s, palette, size, depth).bytes);
      for (int row = 0; row < size.rows; ++row) {
        for (int column = 0; column < size.columns; ++column) {
          // Compares with a second terminal that got a complete frame, so a wrong cursor position
          // or a pen colour left over in the short update would show up as a differing cell.
          const VTermScreenCell have = term.cell(row, column), want = fresh.cell(row, column);
          ASSERT_EQ(have.chars[0], want.chars[0]) << row << "," << column;
          ASSERT_TRUE(vterm_color_is_equal(&have.fg, &want.fg)) << row << "," << column;
          ASSERT_TRUE(vterm_color_is_equal(&have.bg, &want.bg)) << row << "," << column;
        }
      }
      // Puts the old pixel back, so that the next size or depth starts from the same surface.
      at(s, 100, 51) = static_cast<std::uint8_t>((100 / 3 + 51) % 16);
    }
  }
}

TEST(SurfaceRenderer, PaletteChangeRepaintsTheCellsThatUseIt) {
  surface_bytes s{};
  for (int x = 0; x < 320; ++x) at(s, x, 7) = 9;  // one pixel row: the lower halves of cell row 3
  auto palette = test_palette();
  const terminal_size size{320, 100};
  emulator term(size);
  const rendered_frame first = render(s, palette, size);
  term.feed(first.bytes);
  // The surface bytes stay as they are and only the colour behind index 9 changes. The comparison
  // with the earlier frame must therefore be of resulting colours; comparing indices would find
  // nothing to send.
  palette[9] = {63, 63, 0};
  const rendered_frame second = render(s, palette, size, colour_depth::direct, &first.grid);
  // 320 of the 32,000 cells change, 1 percent, so a twentieth of the full frame leaves room for
  // cursor moves and colour codes.
  EXPECT_LT(second.bytes.size(), first.bytes.size() / 20);
  term.feed(second.bytes);
  for (int cx = 0; cx < 320; ++cx) {
    ASSERT_EQ(rgb_of(term.cell(3, cx).bg), (rgb8{255, 255, 0})) << "column " << cx;
    // The upper halves show index 0 and must keep their colour although their cells are sent
    // again.
    ASSERT_EQ(rgb_of(term.cell(3, cx).fg), to_rgb8(palette[0])) << "column " << cx;
  }
}

TEST(SurfaceRenderer, NewSizeOrDepthRedrawsEverything) {
  surface_bytes s{};
  s.fill(4);
  const auto palette = test_palette();
  const rendered_frame first = render(s, palette, {320, 100});
  const rendered_frame resized = render(s, palette, {200, 60}, colour_depth::direct, &first.grid);
  // rfind with position 0 can match only at the start, so this is a prefix test. The pen is reset
  // before the clear because many terminals erase with the current background colour.
  EXPECT_EQ(resized.bytes.rfind("\x1b[m\x1b[2J", 0), 0u) << "a new size clears the screen";
  emulator term({200, 60});
  term.feed("garbage left by the old size");
  term.feed(resized.bytes);
  // The picture starts at column 4 on this terminal, so column 0 lies outside it and only the
  // clear can have removed the old text there.
  EXPECT_EQ(term.cell(0, 0).chars[0], 0u);
  EXPECT_EQ(term.cell(0, 4).chars[0], kHalfBlock);

  const rendered_frame indexed =
      render(s, palette, {200, 60}, colour_depth::indexed256, &resized.grid);
  // The size is unchanged here, so the depth alone must make the earlier grid unusable.
  EXPECT_EQ(indexed.bytes.rfind("\x1b[m\x1b[2J", 0), 0u) << "a new depth clears the screen";
}

// ---------------------------------------------------------------------------
// Text over the picture

TEST(SurfaceRenderer, TextGridOverlaysThePicture) {
  surface_bytes s{};
  s.fill(5);
  const auto palette = test_palette();
  // Row by row, 40 bytes each; 0 means that nothing was written and the picture stays visible.
  // That differs from a space, which is drawn as a character: the gaps in the line below must
  // cover the picture.
  std::vector<std::uint8_t> grid(40 * 25, 0);
  const std::string line = "Disk full in module QELTO    at address";
  for (std::size_t i = 0; i < line.size(); ++i) grid[i] = static_cast<std::uint8_t>(line[i]);
  grid[2 * 40 + 0] = 'H';
  grid[2 * 40 + 1] = 0x07;  // a control character is never sent as such
  grid[24 * 40 + 39] = 'Z';
  const text_overlay overlay{40, 25, grid};

  for (const terminal_size size : {terminal_size{330, 100}, terminal_size{80, 24}}) {
    const picture_area area = place_picture(size);
    emulator term(size);
    term.feed(render(s, palette, size, colour_depth::direct, nullptr, &overlay).bytes);
    for (std::size_t i = 0; i < line.size(); ++i) {
      const VTermScreenCell cell = term.cell(area.top, area.left + static_cast<int>(i));
      ASSERT_EQ(cell.chars[0], static_cast<std::uint32_t>(line[i])) << "column " << i;
      // No component of the test palette scales to 170, so the text's grey cannot have come from
      // the palette.
      EXPECT_EQ(rgb_of(cell.fg), (rgb8{170, 170, 170}));
      EXPECT_EQ(rgb_of(cell.bg), (rgb8{0, 0, 0}));
    }
    EXPECT_EQ(term.cell(area.top + 2, area.left).chars[0], static_cast<std::uint32_t>('H'));
    EXPECT_EQ(term.cell(area.top + 2, area.left + 1).chars[0], static_cast<std::uint32_t>('?'));
    // Where nothing was written the picture shows.
    EXPECT_EQ(term.cell(area.top + 1, area.left).chars[0], kHalfBlock);
    EXPECT_EQ(rgb_of(term.cell(area.top + 1, area.left).fg), to_rgb8(palette[5]));
    // The grid is 40 columns wide and takes one terminal cell per character whatever the picture's
    // scale, so the picture goes on to its right.
    EXPECT_EQ(term.cell(area.top, area.left + 40).chars[0], kHalfBlock);
    // The last text row shows only when the picture has 25 rows.
    if (area.height >= 25) {
      EXPECT_EQ(term.cell(area.top + 24, area.left + 39).chars[0], static_cast<std::uint32_t>('Z'));
    } else {
      // The 80 x 24 terminal has no room for text row 24. It must be dropped, not moved up into
      // the last visible row, whose own text is empty.
      EXPECT_EQ(term.cell(area.top + 23, area.left + 39).chars[0], kHalfBlock);
    }
  }
}

TEST(SurfaceRenderer, IgnoresAMalformedTextGrid) {
  surface_bytes s{};
  const auto palette = test_palette();
  // The first byte would land on cell 0, 0. Finding the picture there shows that a grid shorter
  // than its stated size is dropped as a whole, not drawn as far as it goes.
  const std::vector<std::uint8_t> short_grid(10, 'x');
  const text_overlay overlay{40, 25, short_grid};  // claims 1,000 cells, holds 10
  emulator term({320, 100});
  term.feed(render(s, palette, {320, 100}, colour_depth::direct, nullptr, &overlay).bytes);
  EXPECT_EQ(term.cell(0, 0).chars[0], kHalfBlock);
}

}  // namespace
}  // namespace qelto::platform
