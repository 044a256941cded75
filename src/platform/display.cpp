#include "platform/display.h"

#include <cmath>

#include "platform/error.h"

namespace qelto::platform {

namespace {

// The program's one display and the pointer through which everything reaches
// the active one. This is the only mutable state of the display module.
display g_program_display;
display* g_active_display = &g_program_display;

// The default palette of the 256-colour mode: the 16 EGA colours, 16 greys,
// then hue ramps at falling intensity, black at the end. Only entry 0 (black)
// is ever visible in this system, since the driver loads all 256 entries.
std::array<rgb6, kPaletteEntries> make_default_palette() {
  std::array<rgb6, kPaletteEntries> p{};
  constexpr std::uint8_t ega[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p[i] = {ega[i][0], ega[i][1], ega[i][2]};
  for (int i = 0; i < 16; ++i) {
    const auto grey = static_cast<std::uint8_t>(i * 63 / 15);
    p[16 + i] = {grey, grey, grey};
  }
  for (int i = 32; i < 248; ++i) {
    const int block = (i - 32) / 24, hue = (i - 32) % 24;
    const int high = 63 - 21 * (block / 3);
    const int rise = high * (hue % 4) / 4;
    int rgb[3] = {0, 0, 0};
    rgb[(hue / 8) % 3] = high;
    rgb[(hue / 8 + 1) % 3] = rise;
    p[i] = {static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
            static_cast<std::uint8_t>(rgb[2])};
  }
  return p;
}

// Rounds a coordinate to the nearest integer, halves to even (the FPU's
// default rounding), and checks that it fits 16 bits.
std::int16_t round_coordinate(float value) {
  const float rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0f && rounded <= 32767.0f)) raise_error(kIllegalFunctionCall);
  return static_cast<std::int16_t>(rounded);
}

bool inside(std::int16_t x, std::int16_t y) {
  return x >= 0 && x < kSurfaceWidth && y >= 0 && y < kSurfaceHeight;
}

constexpr std::uint32_t kInvalidPaletteBits = 0xFFC0C0C0u;  // bits 6, 7, 14, 15, 22..31

}  // namespace

const std::array<rgb6, kPaletteEntries>& default_palette() {
  static const auto palette = make_default_palette();
  return palette;
}

void notify(const display& screen, display_event event) {
  if (screen.observer != nullptr) screen.observer->display_changed(screen, event);
}

void enter_graphics_mode(display& screen) {
  if (screen.state == screen_state::graphics) return;
  if (!screen.has_graphics_mode) raise_error(kIllegalFunctionCall);
  screen.state = screen_state::graphics;
  screen.memory.fill(0);
  screen.palette = default_palette();
  screen.ega_palette_registers = {};
  // A mode set clears the planes and leaves the registers in their BIOS state.
  for (auto& plane : screen.planes.plane) plane.fill(0);
  screen.planes.latch = {};
  screen.planes.sequencer_index = 0;
  screen.planes.graphics_index = 0;
  screen.planes.map_mask = 0x0F;
  screen.planes.bit_mask = 0xFF;
  screen.window_left = 0;
  screen.window_top = 0;
  screen.window_right = kSurfaceWidth - 1;
  screen.window_bottom = kSurfaceHeight - 1;
  screen.last_point = {kSurfaceWidth / 2, kSurfaceHeight / 2};
  screen.text_width = 40;  // the text grid of the graphics mode
  notify(screen, display_event::entered_graphics);
}

void set_palette(display& screen, std::span<const std::int32_t> values) {
  if (values.size() < kPaletteEntries) raise_error(kIllegalFunctionCall);
  // All values are checked before any entry changes.
  for (int i = 0; i < kPaletteEntries; ++i) {
    const auto value = static_cast<std::uint32_t>(values[i]);
    if (values[i] != -1 && (value & kInvalidPaletteBits) != 0) raise_error(kIllegalFunctionCall);
  }
  for (int i = kPaletteEntries - 1; i >= 0; --i) {
    if (values[i] == -1) continue;
    const auto value = static_cast<std::uint32_t>(values[i]);
    screen.palette[i] = {static_cast<std::uint8_t>(value & 0xFF),
                         static_cast<std::uint8_t>((value >> 8) & 0xFF),
                         static_cast<std::uint8_t>((value >> 16) & 0xFF)};
  }
  notify(screen, display_event::palette_loaded);
}

void set_palette_block(display& screen, int first, int count, const std::uint8_t* components) {
  if (first < 0 || count < 1 || first + count > kPaletteEntries || components == nullptr) {
    raise_error(kIllegalFunctionCall);
  }
  for (int i = 0; i < count; ++i) {
    // The DAC keeps six bits of each component.
    screen.palette[first + i] = {static_cast<std::uint8_t>(components[3 * i] & 0x3F),
                                 static_cast<std::uint8_t>(components[3 * i + 1] & 0x3F),
                                 static_cast<std::uint8_t>(components[3 * i + 2] & 0x3F)};
  }
  notify(screen, display_event::palette_loaded);
}

std::int16_t read_pixel(const display& screen, float x, float y) {
  if (screen.state != screen_state::graphics) raise_error(kIllegalFunctionCall);
  const auto px = round_coordinate(x);
  const auto py = round_coordinate(y);
  if (!inside(px, py)) return -1;
  return screen.memory[static_cast<std::size_t>(py) * kSurfaceWidth + px];
}

void write_pixel(display& screen, float x, float y, std::int16_t colour) {
  if (screen.state != screen_state::graphics) raise_error(kIllegalFunctionCall);
  const auto px = round_coordinate(x);
  const auto py = round_coordinate(y);
  screen.last_point = {px, py};
  if (!inside(px, py)) return;
  screen.memory[static_cast<std::size_t>(py) * kSurfaceWidth + px] =
      static_cast<std::uint8_t>(colour & 0xFF);
}

void enter_text_mode(display& screen) {
  if (screen.state == screen_state::text) return;
  // The column count is that of the current text grid: 40 coming from graphics.
  screen.state = screen_state::text;
  notify(screen, display_event::entered_text);
}

void set_text_width(display& screen, int columns) {
  if (columns != 40 && columns != 80) raise_error(kIllegalFunctionCall);
  if (screen.state == screen_state::text && screen.text_width == columns) return;
  screen.state = screen_state::text;
  screen.text_width = columns;
  notify(screen, display_event::entered_text);
}

display& active_display() { return *g_active_display; }

display_binding::display_binding(display& screen) : previous_(g_active_display) {
  g_active_display = &screen;
}

display_binding::~display_binding() { g_active_display = previous_; }

}  // namespace qelto::platform
