/*
 * Checks the display functions by calling them on heap-allocated displays and reading back the
 * public fields: surface bytes, palette, text width, last point and plane registers. Tests of
 * graphics behaviour start from a screen already switched by `graphics_display`, while the others
 * build a plain `display`, which begins in the text state. Failures are captured through
 * `error_of` and compared with `kIllegalFunctionCall`, usually followed by a check that the state
 * is as it was before. Mode changes are counted through an observer attached to the display. The
 * last test covers which display is active while bindings are nested.
 */
#include "platform/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/error.h"
#include "support/error_of.h"

namespace qelto::platform {
namespace {

using test::error_of;

// Keeps events in arrival order. The display is given its address, so it has to stay alive while
// mode functions run, and a mode change made before it is attached leaves no trace in `events`.
class event_recorder : public display_observer {
 public:
  void display_changed(const display&, display_event event) override { events.push_back(event); }
  std::vector<display_event> events;
};

// The switch happens before the caller can attach an observer, so a recorder attached later does
// not see the first `entered_graphics`. The last point is then already (160, 100).
std::unique_ptr<display> graphics_display() {
  auto screen = std::make_unique<display>();
  enter_graphics_mode(*screen);
  return screen;
}

// Every surface byte a different value where it can be: x + 3y modulo 256.
void fill_pattern(display& screen) {
  // Rows are stored one after another, so pixel (x, y) is byte y * kSurfaceWidth + x. Neighbours
  // differ by 1 across and 3 down, so a read rounded to the wrong neighbour gives a wrong value.
  // The last pixel, (319, 199), holds 319 + 597 = 916, which wraps to 148.
  for (int y = 0; y < kSurfaceHeight; ++y)
    for (int x = 0; x < kSurfaceWidth; ++x)
      screen.memory[static_cast<std::size_t>(y * kSurfaceWidth + x)] = static_cast<std::uint8_t>(x + 3 * y);
}

// The narrowing to a byte repeats the wrap in `fill_pattern`; the result is then 0 to 255 and
// cannot be mistaken for the -1 that means outside.
std::int16_t pattern_at(int x, int y) { return static_cast<std::uint8_t>(x + 3 * y); }

// The two uses differ: filling with -1 leaves entries as they are, so one changed element stands
// out, while filling with a valid colour makes an early store visible.
std::array<std::int32_t, kPaletteEntries> all_values(std::int32_t value) {
  std::array<std::int32_t, kPaletteEntries> values;
  values.fill(value);
  return values;
}

// --------------------------------------------------------------------------
// Entering the graphics state

TEST(GraphicsMode, StartsBlankWithDefaultsAndTheWholeWindow) {
  auto screen = std::make_unique<display>();
  // Memory and palette are dirtied first; otherwise the zeros and the default palette found below
  // could simply be the values a new display starts with.
  screen->memory.fill(7);
  screen->palette.fill({1, 2, 3});
  event_recorder recorder;
  screen->observer = &recorder;
  enter_graphics_mode(*screen);

  EXPECT_EQ(screen->state, screen_state::graphics);
  for (int y = 0; y < kSurfaceHeight; ++y)
    for (int x = 0; x < kSurfaceWidth; ++x) ASSERT_EQ(read_pixel(*screen, x, y), 0) << x << "," << y;
  EXPECT_EQ(screen->palette, default_palette());
  EXPECT_EQ(screen->palette[0], (rgb6{0, 0, 0}));
  // The centre of the 320 by 200 surface. The window edges below are inclusive, hence 319 and 199
  // rather than 320 and 200.
  EXPECT_EQ(screen->last_point, (point16{160, 100}));
  EXPECT_EQ(screen->window_left, 0);
  EXPECT_EQ(screen->window_top, 0);
  EXPECT_EQ(screen->window_right, 319);
  EXPECT_EQ(screen->window_bottom, 199);
  EXPECT_EQ(screen->text_width, 40);
  EXPECT_EQ(recorder.events, std::vector<display_event>{display_event::entered_graphics});
}

TEST(GraphicsMode, EnteringAgainChangesNothing) {
  auto screen = graphics_display();
  // This write also moves the last point from (160, 100) to (3, 4), so a second reset would show
  // up in the pixel, the palette entry, the last point or the event list.
  write_pixel(*screen, 3, 4, 99);
  screen->palette[5] = {1, 1, 1};
  event_recorder recorder;
  screen->observer = &recorder;
  enter_graphics_mode(*screen);
  EXPECT_EQ(read_pixel(*screen, 3, 4), 99);
  EXPECT_EQ(screen->palette[5], (rgb6{1, 1, 1}));
  EXPECT_EQ(screen->last_point, (point16{3, 4}));
  EXPECT_TRUE(recorder.events.empty());
}

// The refusal has to come before any field is changed: the state stays text and the width stays at
// the 80 columns of a new display instead of the 40 that graphics sets.
TEST(GraphicsMode, ADisplayWithoutItFailsAndStaysInText) {
  auto screen = std::make_unique<display>();
  screen->has_graphics_mode = false;
  EXPECT_EQ(error_of([&] { enter_graphics_mode(*screen); }), kIllegalFunctionCall);
  EXPECT_EQ(screen->state, screen_state::text);
  EXPECT_EQ(screen->text_width, 80);
}

// The pattern puts 4 at (1, 1) and 148 at (319, 199), so both zeros must come from the round trip
// through text.
TEST(GraphicsMode, AgainAfterTextStartsFromZeros) {
  auto screen = graphics_display();
  fill_pattern(*screen);
  enter_text_mode(*screen);
  enter_graphics_mode(*screen);
  EXPECT_EQ(read_pixel(*screen, 1, 1), 0);
  EXPECT_EQ(read_pixel(*screen, 319, 199), 0);
}

// Each value set here differs from its reset value, for example map mask 0x04 against 0x0F. The
// checks run after both switches, so they fix the result of the pair and not which of the two does
// the clearing.
TEST(GraphicsMode, AModeSetClearsThePlanesAndResetsTheirRegisters) {
  auto screen = graphics_display();
  screen->planes.plane[2][1234] = 0x5A;
  screen->planes.latch[1] = 0x77;
  screen->planes.map_mask = 0x04;
  screen->planes.bit_mask = 0x10;
  enter_text_mode(*screen);
  enter_graphics_mode(*screen);
  EXPECT_EQ(screen->planes.plane[2][1234], 0);
  EXPECT_EQ(screen->planes.latch[1], 0);
  EXPECT_EQ(screen->planes.map_mask, 0x0F);
  EXPECT_EQ(screen->planes.bit_mask, 0xFF);
}

// --------------------------------------------------------------------------
// Pixels: rounding and bounds

TEST(ReadPixel, RoundsHalvesToEvenAndReturnsMinusOneOutside) {
  auto screen = graphics_display();
  fill_pattern(*screen);
  const struct {
    float x, y;
    int column, row;  // -1 for outside
  } cases[] = {
      {0, 0, 0, 0},          {319, 199, 319, 199},  {0.5f, 0, 0, 0},       {1.5f, 0, 2, 0},
      {2.5f, 0, 2, 0},       {3.5f, 0, 4, 0},       {-0.5f, 0, 0, 0},      {0.49f, 0.51f, 0, 1},
      {10, 2.5f, 10, 2},     {10, 3.5f, 10, 4},     {318.5f, 198.5f, 318, 198},
      {319.4f, 199.4f, 319, 199},
      {320, 0, -1, -1},      {0, 200, -1, -1},      {-1, 0, -1, -1},       {0, -1, -1, -1},
      {319.5f, 0, -1, -1},   {0, 199.5f, -1, -1},  {-0.51f, 0, -1, -1},
      {-32768, -32768, -1, -1}, {32767, 32767, -1, -1}, {32767.4f, 0, -1, -1},
      {-32768.5f, 0, -1, -1},  // rounds to -32768, the even neighbour
  };
  for (const auto& c : cases) {
    const std::int16_t want = c.column < 0 ? -1 : pattern_at(c.column, c.row);
    EXPECT_EQ(read_pixel(*screen, c.x, c.y), want) << "(" << c.x << ", " << c.y << ")";
  }
  // Ties the last pixel to the last byte of the surface directly, without going through the
  // pattern formula.
  EXPECT_EQ(read_pixel(*screen, 319, 199), screen->memory[kSurfaceBytes - 1]);
}

// The limit applies to the rounded value: 32767.4 rounds to 32767 and merely reads as outside, but
// 32767.6 rounds to 32768 and fails. NaN needs its own cases because it compares false with any
// bound, so a test for too small or too large alone would let it through.
TEST(PixelOperations, CoordinatesBeyondSixteenBitsAreIllegal) {
  auto screen = graphics_display();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float x, y;
  } cases[] = {{32767.6f, 0}, {32768, 0}, {0, -32769}, {-32768.6f, 0}, {nan, 0}, {0, nan}, {inf, 0}, {0, -inf},
               {1e10f, 1e10f}};
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { read_pixel(*screen, c.x, c.y); }), kIllegalFunctionCall) << c.x << "," << c.y;
    EXPECT_EQ(error_of([&] { write_pixel(*screen, c.x, c.y, 1); }), kIllegalFunctionCall) << c.x << "," << c.y;
  }
}

// The stored value is the colour modulo 256: 300 is 0x12C, which leaves 0x2C, or 44. Colour -1
// reads back as 255, so a drawn pixel stays distinct from the -1 for outside.
TEST(WritePixel, StoresTheColoursLowByte) {
  const struct {
    std::int16_t colour;
    std::int16_t stored;
  } cases[] = {{0, 0}, {9, 9}, {255, 255}, {256, 0}, {300, 44}, {-1, 255}, {-256, 0}, {32767, 255},
               {-32768, 0}};
  auto screen = graphics_display();
  for (const auto& c : cases) {
    write_pixel(*screen, 7, 9, c.colour);
    EXPECT_EQ(read_pixel(*screen, 7, 9), c.stored) << "colour " << c.colour;
  }
}

// The last point takes the rounded coordinates even when nothing is drawn, so it can lie off the
// surface or be negative. The first case rounds to (2, 4) and changes byte 4 * 320 + 2 = 1282.
TEST(WritePixel, RoundsAndMovesTheLastPointInsideOrOut) {
  const struct {
    float x, y;
    point16 last;
    int column, row;  // -1: nothing is drawn
  } cases[] = {
      {2.5f, 3.5f, {2, 4}, 2, 4},          {319, 199, {319, 199}, 319, 199},
      {320, 5, {320, 5}, -1, -1},          {-1, -1, {-1, -1}, -1, -1},
      {0, 200, {0, 200}, -1, -1},          {-32768, 32767, {-32768, 32767}, -1, -1},
  };
  for (const auto& c : cases) {
    auto screen = graphics_display();
    // Comparing the whole surface catches stray writes as well. Without a bounds test, (320, 5)
    // would land on byte 1920, which is pixel (0, 6).
    const auto before = screen->memory;
    write_pixel(*screen, c.x, c.y, 9);
    EXPECT_EQ(screen->last_point, c.last) << "(" << c.x << ", " << c.y << ")";
    auto want = before;
    if (c.column >= 0) want[static_cast<std::size_t>(c.row * kSurfaceWidth + c.column)] = 9;
    EXPECT_EQ(screen->memory, want) << "(" << c.x << ", " << c.y << ")";
  }
}

TEST(ReadPixel, LeavesTheLastPoint) {
  auto screen = graphics_display();
  write_pixel(*screen, 11, 12, 1);
  read_pixel(*screen, 100, 100);
  // An outside read is tried too, since an outside write would have moved the point.
  read_pixel(*screen, 500, -3);
  EXPECT_EQ(screen->last_point, (point16{11, 12}));
}

TEST(PixelOperations, IllegalInTheTextState) {
  auto screen = std::make_unique<display>();  // a new display is in the text state
  EXPECT_EQ(error_of([&] { read_pixel(*screen, 0, 0); }), kIllegalFunctionCall);
  EXPECT_EQ(error_of([&] { write_pixel(*screen, 0, 0, 1); }), kIllegalFunctionCall);
  enter_graphics_mode(*screen);
  enter_text_mode(*screen);
  EXPECT_EQ(error_of([&] { read_pixel(*screen, 0, 0); }), kIllegalFunctionCall);
  // In the text state even a point off the surface is an error, where in graphics it would be
  // accepted and draw nothing. The last point checked next is the one set on entering graphics;
  // going back to text did not alter it.
  EXPECT_EQ(error_of([&] { write_pixel(*screen, 500, 0, 1); }), kIllegalFunctionCall);
  EXPECT_EQ(screen->last_point, (point16{160, 100})) << "a failed write moves nothing";
}

// --------------------------------------------------------------------------
// The palette

TEST(SetPalette, TakesRedGreenBlueFromTheLowThreeBytes) {
  // Red is the lowest byte, green the next and blue the third, so 0x010203 gives red 3, green 2,
  // blue 1.
  const struct {
    std::int32_t value;
    rgb6 colour;
  } cases[] = {
      {0x3F0000, {0, 0, 63}},    {0x00003F, {63, 0, 0}},  {0x003F00, {0, 63, 0}},
      {0x3F3F3F, {63, 63, 63}},  {0x010203, {3, 2, 1}},   {0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto screen = graphics_display();
    auto values = all_values(-1);
    values[1] = c.value;
    set_palette(*screen, values);
    EXPECT_EQ(screen->palette[1], c.colour) << std::hex << c.value;
    EXPECT_EQ(screen->palette[0], default_palette()[0]);
    EXPECT_EQ(screen->palette[2], default_palette()[2]) << "-1 keeps an entry";
  }
}

// A value is valid if it is -1, or if its top byte is zero and each of the three colour bytes is
// at most 63. All 256 values must be checked before the first is stored: with the bad value at
// index 255, storing as it goes would already have replaced the earlier entries.
TEST(SetPalette, AnyInvalidValueFailsAndChangesNoEntry) {
  // A valid value everywhere, one bad value at `index`.
  const struct {
    std::int32_t value;
    int index;
  } cases[] = {
      {0x000040, 0},   {0x000040, 100}, {0x000040, 255},  // red byte 64
      {0x004000, 17},  {0x400000, 17},  {0x000080, 3},    {0x008000, 3},
      {0x800000, 3},   {0x01000000, 9}, {-2, 200},        {std::numeric_limits<std::int32_t>::min(), 1},
      {0x7FFFFFFF, 254},
  };
  for (const auto& c : cases) {
    auto screen = graphics_display();
    const auto before = screen->palette;
    // Entry 0 is black by default, so an early store of this colour there would be noticed.
    auto values = all_values(0x0A0B0C);
    values[static_cast<std::size_t>(c.index)] = c.value;
    EXPECT_EQ(error_of([&] { set_palette(*screen, values); }), kIllegalFunctionCall)
        << std::hex << c.value << " at " << std::dec << c.index;
    EXPECT_EQ(screen->palette, before) << std::hex << c.value << " at " << std::dec << c.index;
  }
}

TEST(SetPalette, NeedsTwoHundredFiftySixValuesAndIgnoresMore) {
  auto screen = graphics_display();
  const auto before = screen->palette;
  const std::vector<std::int32_t> short_values(255, 0);
  EXPECT_EQ(error_of([&] { set_palette(*screen, short_values); }), kIllegalFunctionCall);
  EXPECT_EQ(error_of([&] { set_palette(*screen, {}); }), kIllegalFunctionCall);
  EXPECT_EQ(screen->palette, before);

  // The length may exceed 256, but the values past the palette's end must not even be validated,
  // or this call would fail.
  std::vector<std::int32_t> long_values(300, 0x3F);
  for (std::size_t i = 256; i < long_values.size(); ++i) long_values[i] = 0x7FFFFFFF;  // invalid, unread
  set_palette(*screen, long_values);
  EXPECT_EQ(screen->palette[255], (rgb6{63, 0, 0}));
}

// Components are bytes in red, green, blue order, and the high two bits are dropped instead of
// being refused as in `set_palette`: 69 becomes 5, 255 becomes 63 and 128 becomes 0.
TEST(SetPaletteBlock, LoadsConsecutiveEntriesKeepingSixBits) {
  auto screen = graphics_display();
  const std::uint8_t components[] = {1, 2, 3, 63, 0, 62, 64 + 5, 255, 128};
  // Entries 254 and 255 end exactly at the palette's edge, the last run of two that fits.
  set_palette_block(*screen, 254, 2, components);
  EXPECT_EQ(screen->palette[253], default_palette()[253]);
  EXPECT_EQ(screen->palette[254], (rgb6{1, 2, 3}));
  EXPECT_EQ(screen->palette[255], (rgb6{63, 0, 62}));
  set_palette_block(*screen, 0, 1, components + 6);
  EXPECT_EQ(screen->palette[0], (rgb6{5, 63, 0}));
}

// A run needs first >= 0, count >= 1 and first + count <= 256; 255 + 2 = 257 is one too many. The
// buffer holds 257 triples, enough for the largest count tried, so the range is the sole reason to
// refuse.
TEST(SetPaletteBlock, RefusesARunOutsideThePalette) {
  auto screen = graphics_display();
  const std::vector<std::uint8_t> components(3 * 257, 1);
  const struct {
    int first, count;
  } cases[] = {{-1, 1}, {0, 0}, {255, 2}, {0, 257}, {256, 1}, {10, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { set_palette_block(*screen, c.first, c.count, components.data()); }),
              kIllegalFunctionCall)
        << c.first << " + " << c.count;
  }
  EXPECT_EQ(screen->palette, default_palette());
}

// --------------------------------------------------------------------------
// The text state

TEST(TextMode, FromGraphicsIsFortyColumnsThenEighty) {
  auto screen = graphics_display();
  event_recorder recorder;
  screen->observer = &recorder;
  enter_text_mode(*screen);
  EXPECT_EQ(screen->state, screen_state::text);
  EXPECT_EQ(screen->text_width, 40);
  set_text_width(*screen, 80);
  EXPECT_EQ(screen->text_width, 80);
  EXPECT_EQ(recorder.events, (std::vector<display_event>{display_event::entered_text, display_event::entered_text}));
}

// A switch happens when the display is in graphics or the width differs. Going from graphics
// straight to 80 columns is one switch, not a stop at 40 followed by another. Leaving graphics
// counts even if the width stays 40.
TEST(TextMode, SwitchesOnlyWhenSomethingChanges) {
  // Start state and width, the width asked, and the switches (entered_text events) wanted.
  const struct {
    bool graphics;
    int start_width;
    int columns;
    std::size_t switches;
  } cases[] = {
      {false, 80, 80, 0}, {false, 40, 40, 0}, {false, 80, 40, 1}, {false, 40, 80, 1},
      {true, 40, 40, 1},  {true, 40, 80, 1},
  };
  for (const auto& c : cases) {
    auto screen = std::make_unique<display>();
    if (c.graphics) enter_graphics_mode(*screen);
    // Set directly so that the starting width raises no event; the recorder is attached afterwards
    // for the same reason.
    screen->text_width = c.start_width;
    event_recorder recorder;
    screen->observer = &recorder;
    set_text_width(*screen, c.columns);
    EXPECT_EQ(screen->state, screen_state::text);
    EXPECT_EQ(screen->text_width, c.columns);
    EXPECT_EQ(recorder.events.size(), c.switches) << c.start_width << " -> " << c.columns;
  }

  auto screen = std::make_unique<display>();
  event_recorder recorder;
  screen->observer = &recorder;
  enter_text_mode(*screen);
  EXPECT_TRUE(recorder.events.empty()) << "already in the text state";
}

// Validation must precede the switch to text, or a bad width would throw away the graphics screen.
// The negative widths make sure that -40 and -80 are not taken for 40 and 80.
TEST(TextMode, AnyOtherWidthIsIllegalAndLeavesTheScreen) {
  for (int columns : {0, 1, 39, 41, 79, 81, 160, -40, -80}) {
    for (bool graphics : {false, true}) {
      auto screen = std::make_unique<display>();
      if (graphics) enter_graphics_mode(*screen);
      // A marker pixel: entering a mode again from text would clear it to 0.
      if (graphics) write_pixel(*screen, 1, 1, 5);
      const auto state = screen->state;
      const int width = screen->text_width;
      EXPECT_EQ(error_of([&] { set_text_width(*screen, columns); }), kIllegalFunctionCall) << columns;
      EXPECT_EQ(screen->state, state) << columns;
      EXPECT_EQ(screen->text_width, width) << columns;
      if (graphics) {
        EXPECT_EQ(read_pixel(*screen, 1, 1), 5) << "the surface stays";
      }
    }
  }
}

// --------------------------------------------------------------------------
// The program's display

TEST(ActiveDisplay, ABindingMakesAnotherDisplayActiveForItsLifetime) {
  // Taken before any binding exists, so the final check can compare against the same object.
  display& program = active_display();
  auto first = std::make_unique<display>();
  auto second = std::make_unique<display>();
  {
    display_binding bind_first(*first);
    EXPECT_EQ(&active_display(), first.get());
    {
      display_binding bind_second(*second);
      EXPECT_EQ(&active_display(), second.get());
    }
    // Ending the inner binding brings back the display that was active before it, not the
    // program's own. Bindings therefore have to end in the reverse of the order in which they
    // began, which nested scopes ensure.
    EXPECT_EQ(&active_display(), first.get());
  }
  EXPECT_EQ(&active_display(), &program);
}

}  // namespace
}  // namespace qelto::platform
