// libFuzzer target for decode_gif. The input is the bytes of a GIF file.
//
// Each input is written to a file and decoded twice onto a display of the
// fuzzer's own:
//  1. with the converter's settings (linear-256, 320 x 200, the whole surface,
//     colour DAC, colours loaded, no colour copy);
//  2. with settings taken from header bytes the decoder reads and ignores (the
//     version bytes 3..5, the logical screen size 6..9, the background colour
//     11 and the aspect ratio 12), so that mutating them varies the layout, the
//     palette method, keep-palette, the colour copy, the clip window, the shift
//     and the display geometry without breaking the GIF around them.
//
// Then the image data is decoded once more, straight through the decoder's
// stages, by its fast LZW loop and by its plain reference loop: both must
// give the same result and pixels and leave the same work area (every field,
// the line buffer up to the line position, the suffix and prefix tables).
//
// The sanitizers catch reads and writes outside any buffer. On top of that,
// every call is checked for what the decoder promises whatever the file holds:
// a result of 0 or -1 with a known error code, the parameter checks before the
// file is touched, no allocation, nothing written outside the work area's used
// part, the colour copy, the colour count, the palette or the display memory
// outside the clip window. A broken promise aborts with "have X, want Y".
#include <fcntl.h>
#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gif/decoder.h"
#include "platform/display.h"
#include "support/lzw_loops.h"

namespace {

using qelto::platform::display;

// ---------------------------------------------------------------------------
// Failure report and the allocation watch

[[noreturn]] void fail(const char* what, long have, long want) {
  std::fprintf(stderr, "decode_gif_fuzzer: %s: have %ld, want %ld\n", what, have, want);
  std::abort();
}

// Allocations made by this thread while decode_gif runs (the decoder allocates nothing).
thread_local bool g_watching = false;
thread_local long g_allocations = 0;

void on_malloc(const volatile void*, std::size_t) {
  if (g_watching) ++g_allocations;
}
void on_free(const volatile void*) {}

// ---------------------------------------------------------------------------
// The settings of one call

// The decoder's parameters; colour_copy and colour_count_ref are set at the
// call, to the fixture's buffers.
struct settings : qelto::gif::decode_parameters {
  bool copy_colours = false;
};

// Values at the edges that matter: the surface, the 1,536-pixel line buffer,
// the 16-bit range.
constexpr std::array<std::int16_t, 16> kEdges = {0,     -1,    1,     199,    200,  319,
                                                 320,   1535,  1536,  -1536,  32767, -32768,
                                                 32000, -32000, 16384, -200};

// One control byte as a coordinate: mostly a spread of ordinary values, the top
// sixteen byte values pick an edge.
std::int16_t coordinate(std::uint8_t byte, int scale) {
  if (byte >= 0xF0) return kEdges[byte & 0x0F];
  return static_cast<std::int16_t>((static_cast<int>(byte) - 0x40) * scale);
}

struct geometry {
  std::int16_t max_x, max_y;
  std::uint16_t row_bytes;
};

// Displays of the three layouts, and some that no hardware has.
constexpr std::array<geometry, 8> kGeometries = {{
    {319, 199, 320},       // mode 13h
    {639, 479, 80},        // 640 x 480 in four planes
    {319, 199, 40},        // 320 x 200 in four planes
    {359, 479, 90},        // 360 x 480 unchained
    {1023, 767, 1024},     // wider than display memory
    {319, 199, 0},         // every row on the same bytes
    {32767, 32767, 65535}, // the largest display the parameters allow
    {-1, -1, 320},         // a display with no pixels
}};

// Settings from the nine ignored header bytes c[0..8] (file bytes 3..9, 11, 12).
// The control byte is taken relative to '8' so that an unmutated "89a" or
// "87a" header starts from linear-256 with the colour DAC.
settings settings_from(const std::array<std::uint8_t, 9>& c) {
  settings s;
  const unsigned k = c[0] ^ 0x38u;
  const unsigned layout = (k & 3u) ^ 1u;
  s.display_layout = layout < 3 ? static_cast<std::uint16_t>(layout)
                                : static_cast<std::uint16_t>((k & 0x80u) ? 0xFFFFu : 3u);
  const unsigned method = ((k >> 2) & 3u) ^ 1u;
  s.palette_method = method < 2 ? static_cast<std::uint16_t>(method)
                                : static_cast<std::uint16_t>(method == 2 ? 2u : 0x8001u);
  constexpr std::array<std::uint16_t, 4> kKeep = {0, 0x0100, 1, 0xFFFF};
  s.keep_palette = kKeep[(k >> 4) & 3u];
  s.copy_colours = (k & 0x40u) == 0;
  s.clip_x1 = coordinate(c[1], 2);
  s.clip_y1 = coordinate(c[2], 2);
  s.clip_x2 = coordinate(c[3], 2);
  s.clip_y2 = coordinate(c[4], 2);
  s.shift_x = coordinate(c[5], 8);
  s.shift_y = coordinate(c[6], 8);
  const geometry& g = kGeometries[c[8] & 7u];
  s.display_max_x = g.max_x;
  s.display_max_y = g.max_y;
  s.row_bytes = g.row_bytes;
  s.page_offset = static_cast<std::uint16_t>((c[7] << 8) | (c[8] & 0xF8u));
  return s;
}

// The clip window cut to the display; `misses` when it lies off the display.
struct window {
  bool misses = false;
  int left = 0, top = 0, right = 0, bottom = 0;
};

window normalised(const settings& s) {
  int x1 = s.clip_x1, y1 = s.clip_y1, x2 = s.clip_x2, y2 = s.clip_y2;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  window w;
  w.misses = x2 < 0 || x1 > s.display_max_x || y2 < 0 || y1 > s.display_max_y;
  w.left = std::max(x1, 0);
  w.top = std::max(y1, 0);
  w.right = std::min(x2, static_cast<int>(s.display_max_x));
  w.bottom = std::min(y2, static_cast<int>(s.display_max_y));
  return w;
}

// ---------------------------------------------------------------------------
// One checked call

constexpr std::size_t kUsedWorkBytes = 31526;  // what the decoder clears and uses
constexpr std::int16_t kUntouchedCount = 0x7A5A;
constexpr std::uint8_t kSentinel = 0xA5;

struct fixture {
  std::string directory;
  std::string path;
  std::unique_ptr<std::uint8_t[]> work{new std::uint8_t[qelto::gif::kWorkAreaBytes]};
  std::unique_ptr<std::uint8_t[]> copy{new std::uint8_t[768]};
  std::unique_ptr<display> screen{new display};
  std::unique_ptr<display> before{new display};
};

fixture* g_fixture = nullptr;

bool is_known_error(std::int16_t code) {
  switch (code) {
    case -7: case -6: case -5: case -4: case -3: case -2: case -1:
    case 2: case 11:
    case 102: case 103: case 104: case 105: case 106: case 131:
      return true;
    default:
      return false;
  }
}

bool is_colour_count(std::int16_t value) {
  const int magnitude = value < 0 ? -value : value;
  return magnitude >= 2 && magnitude <= 256 && (magnitude & (magnitude - 1)) == 0;
}

// One 64 KiB block of display memory after a call: `expected` is the block
// before it. With `written`, the bytes of the window's rows from its left to
// its right edge (at `pixels_per_byte`) may have changed; nothing else may.
void check_window_bytes(const settings& s, const window& w, bool written, int pixels_per_byte,
                        std::uint8_t* expected, const std::uint8_t* after, const char* what) {
  constexpr std::size_t kBlock = 65536;
  if (written) {
    const std::size_t first = static_cast<std::size_t>(w.left / pixels_per_byte);
    const std::size_t width = static_cast<std::size_t>(w.right / pixels_per_byte) - first + 1;
    for (int y = w.top; y <= w.bottom; ++y) {
      const std::uint32_t start =
          (s.page_offset + static_cast<std::uint32_t>(y) * s.row_bytes + static_cast<std::uint32_t>(first)) & 0xFFFFu;
      for (std::size_t done = 0; done < width;) {
        const std::size_t at = (start + done) & 0xFFFFu;
        const std::size_t piece = std::min(width - done, kBlock - at);
        std::memcpy(expected + at, after + at, piece);
        done += piece;
      }
    }
  }
  if (std::memcmp(expected, after, kBlock) != 0) {
    const auto at = std::mismatch(expected, expected + kBlock, after).first - expected;
    std::fprintf(stderr, "decode_gif_fuzzer: %s\n", what);
    fail("display memory outside the clip window changed at offset", static_cast<long>(at), -1);
  }
}

void check_call(fixture& f, const settings& s) {
  display& screen = *f.screen;
  screen.state = qelto::platform::screen_state::graphics;
  // A recognisable palette: every entry different, all 6-bit.
  for (int i = 0; i < qelto::platform::kPaletteEntries; ++i) {
    screen.palette[i] = {static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>((i >> 2) & 63),
                         static_cast<std::uint8_t>((i * 7) & 63)};
  }
  screen.ega_palette_registers.fill(0x15);
  screen.memory.fill(0);
  for (auto& plane : screen.planes.plane) plane.fill(0);
  *f.before = screen;

  std::memset(f.work.get() + kUsedWorkBytes, kSentinel, qelto::gif::kWorkAreaBytes - kUsedWorkBytes);
  std::memset(f.copy.get(), kSentinel, 768);
  std::int16_t colour_count = kUntouchedCount;
  qelto::gif::decode_parameters call = s;
  call.colour_copy = s.copy_colours ? f.copy.get() : nullptr;
  call.colour_count_ref = &colour_count;

  g_allocations = 0;
  g_watching = true;
  const std::int16_t result = qelto::gif::decode_gif(f.work.get(), f.path.c_str(), call);
  g_watching = false;
  const std::int16_t error = qelto::gif::query_last_error();

  if (g_allocations != 0) fail("allocations inside decode_gif", g_allocations, 0);
  if (result != 0 && result != -1) fail("result", result, -1);
  if (result == -1 && !is_known_error(error)) fail("last error after -1", error, -1);
  if (result == 0 && error < 0) fail("negative last error after 0", error, 0);
  if (error != 0 && !is_known_error(error)) fail("unknown last error", error, 0);

  for (std::size_t i = kUsedWorkBytes; i < qelto::gif::kWorkAreaBytes; ++i) {
    if (f.work[i] != kSentinel) fail("work area byte past the used part changed", static_cast<long>(i), -1);
  }

  // The parameter checks come before anything else, in this order.
  const bool bad_layout = s.display_layout > 2;
  const bool bad_method = s.palette_method > 1 ||
                          (s.palette_method == 0 && s.display_layout != qelto::gif::kPlanar16);
  const window w = normalised(s);
  if (bad_layout || bad_method || w.misses) {
    const std::int16_t want = bad_layout ? qelto::gif::kBadLayout
                              : bad_method ? qelto::gif::kBadPaletteMethod
                                           : qelto::gif::kNoError;
    if (error != want) fail("last error of a call refused before the file", error, want);
    if (result != (want == 0 ? 0 : -1)) fail("result of a call refused before the file", result, want == 0 ? 0 : -1);
    if (colour_count != kUntouchedCount) fail("colour count written before the file", colour_count, kUntouchedCount);
  }

  if (colour_count != kUntouchedCount && !is_colour_count(colour_count)) {
    fail("colour count", colour_count, 256);
  }
  const int copied = colour_count != kUntouchedCount && colour_count > 0 ? colour_count * 3 : 0;
  for (int i = copied; i < 768; ++i) {
    if (f.copy[i] != kSentinel) fail("colour copy byte beyond the table changed", i, -1);
  }
  if (!s.copy_colours) {
    for (int i = 0; i < copied; ++i) {
      if (f.copy[i] != kSentinel) fail("colour copy written without a buffer", i, -1);
    }
  }

  // The palette: nothing with keep-palette, only the DAC with method 1, only the
  // EGA registers with method 0, nothing past the colour count, nothing above 63.
  const bool keep = (s.keep_palette & 0xFF) != 0;
  const int loaded = colour_count > 0 && colour_count != kUntouchedCount ? colour_count : 0;
  for (int i = 0; i < qelto::platform::kPaletteEntries; ++i) {
    const auto& have = screen.palette[i];
    if (have.red > 63 || have.green > 63 || have.blue > 63) fail("palette component above 63", i, -1);
    const bool may_change = !keep && s.palette_method == qelto::gif::kColourDac && i < loaded;
    if (!may_change && !(have == f.before->palette[i])) fail("palette entry changed", i, -1);
  }
  for (int i = 0; i < 16; ++i) {
    const bool may_change = !keep && s.palette_method == qelto::gif::kPaletteRegisters && i < loaded;
    const std::uint8_t have = screen.ega_palette_registers[i];
    if (have > 63) fail("EGA palette value above 63", have, 63);
    if (!may_change && have != f.before->ega_palette_registers[i]) fail("EGA register changed", i, -1);
  }

  // Display memory: a refused call writes nothing; each layout writes only its
  // own memory (the linear block, or the four planes), and there only the
  // bytes of the clip window's rows between its left and right edge. Those
  // bytes are taken over from the result into the memory as it was; what then
  // still differs lies outside the window.
  const bool refused = bad_layout || bad_method || w.misses;
  const long cells = refused ? 0 : long{w.right - w.left + 1} * (w.bottom - w.top + 1);
  if (cells > (1L << 22)) return;  // too many rows to go through for each input
  const bool linear = !refused && s.display_layout == qelto::gif::kLinear256;
  const bool planar = !refused && !linear;
  check_window_bytes(s, w, linear, 1, f.before->memory.data(), screen.memory.data(), "linear memory");
  const int pixels_per_byte = s.display_layout == qelto::gif::kPlanar16 ? 8 : 4;
  for (int p = 0; p < qelto::platform::kPlaneCount; ++p) {
    check_window_bytes(s, w, planar, pixels_per_byte, f.before->planes.plane[p].data(),
                       screen.planes.plane[p].data(), "plane memory");
  }
}

void remove_directory() {
  if (g_fixture == nullptr) return;
  ::unlink(g_fixture->path.c_str());
  ::rmdir(g_fixture->directory.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fixture f;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qelto-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("decode_gif_fuzzer: mkdtemp");
    std::exit(2);
  }
  f.directory = pattern;
  f.path = pattern + "/input.gif";
  g_fixture = &f;
  std::atexit(remove_directory);
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
  return 0;
}

// ---------------------------------------------------------------------------
// The fast loop against the plain one

void check_loops(const std::string& path) {
  using qelto::gif::lzw_loop;
  const qelto::test::lzw_loop_run fast = qelto::test::run_lzw_loop(path, lzw_loop::fastest);
  const qelto::test::lzw_loop_run plain = qelto::test::run_lzw_loop(path, lzw_loop::plain);
  if (fast.decoded != plain.decoded) fail("fast loop decoded", fast.decoded, plain.decoded);
  if (!fast.decoded) return;
  if (fast.result != plain.result) {
    fail("fast loop result", static_cast<long>(fast.result), static_cast<long>(plain.result));
  }
  for (std::size_t i = 0; i < fast.surface.size(); ++i) {
    if (fast.surface[i] != plain.surface[i]) fail("fast loop pixel at", static_cast<long>(i), plain.surface[i]);
  }
  const long differs = qelto::test::first_work_area_difference(fast, plain, false);
  if (differs >= 0) fail("fast loop work-area byte", differs, plain.work[static_cast<std::size_t>(differs)]);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fixture& f = *g_fixture;
  const int fd = ::open(f.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror("decode_gif_fuzzer: open");
    std::exit(2);
  }
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) {
      std::perror("decode_gif_fuzzer: write");
      std::exit(2);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);

  qelto::platform::display_binding binding(*f.screen);
  check_call(f, settings{});

  std::array<std::uint8_t, 9> control{};
  constexpr std::array<std::size_t, 9> kIgnored = {3, 4, 5, 6, 7, 8, 9, 11, 12};
  for (std::size_t i = 0; i < kIgnored.size(); ++i) {
    control[i] = kIgnored[i] < size ? data[kIgnored[i]] : 0x38;
  }
  check_call(f, settings_from(control));
  check_loops(f.path);
  return 0;
}
