#include "platform/terminal_view.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/escape_sequences.h"

namespace qelto::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kHalfBlock = 0x2580;

// A terminal emulator behind a fake port: every write goes to libvterm and is
// kept; the size and the clock are the test's.
class fake_terminal {
 public:
  explicit fake_terminal(terminal_size size) : size_(size) {
    vt_ = vterm_new(size.rows, size.columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &fake_terminal::on_property;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~fake_terminal() { vterm_free(vt_); }
  fake_terminal(const fake_terminal&) = delete;
  fake_terminal& operator=(const fake_terminal&) = delete;

  terminal_port port() {
    return {[this](std::string_view bytes) {
              writes.emplace_back(bytes);
              marked_at_write.push_back(marked);
              vterm_input_write(vt_, bytes.data(), bytes.size());
            },
            [this] { return size_; },
            [this] { return clock; },
            [this](terminal_port::time_point t) {
              slept += t - clock;
              clock = t;
            },
            [this](bool active) { marked = active; }};
  }

  void resize(terminal_size size) {
    size_ = size;
    vterm_set_size(vt_, size.rows, size.columns);
  }

  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
    return c;
  }

  std::string row_text(int row, int columns) const {
    std::string text;
    for (int c = 0; c < columns; ++c) {
      const std::uint32_t ch = cell(row, c).chars[0];
      text.push_back(ch == 0 ? ' ' : static_cast<char>(ch));
    }
    return text;
  }

  void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  std::vector<std::string> writes;
  std::vector<bool> marked_at_write;  // the alternate-screen mark as each write went out
  bool marked = false;                // the mark the terminal's give-back goes by
  bool altscreen = false;
  bool cursor_visible = true;
  std::chrono::steady_clock::time_point clock{};
  std::chrono::steady_clock::duration slept{};

 private:
  static int on_property(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<fake_terminal*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) self->altscreen = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean != 0;
    return 1;
  }

  terminal_size size_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
};

rgb8 rgb_of(const VTermColor& c) {
  EXPECT_TRUE(VTERM_COLOR_IS_RGB(&c));
  return {c.rgb.red, c.rgb.green, c.rgb.blue};
}

// A display with the view attached, as the interactive console sets it up.
struct rig {
  explicit rig(terminal_size size) : term(size), view(term.port(), colour_depth::direct) {
    screen.observer = &view;
  }
  fake_terminal term;
  terminal_view view;
  display screen;
};

TEST(TerminalView, GraphicsModeUsesTheAlternateScreenAndGivesTheNormalOneBack) {
  rig r({320, 100});
  r.term.feed("Save-path: out/");
  enter_graphics_mode(r.screen);
  EXPECT_TRUE(r.term.altscreen);
  EXPECT_FALSE(r.term.cursor_visible);
  EXPECT_TRUE(r.view.showing_graphics());
  ASSERT_EQ(r.term.writes.size(), 1u) << "entering shows the blank surface in the same write";
  EXPECT_EQ(r.term.cell(0, 0).chars[0], kHalfBlock);
  EXPECT_EQ(rgb_of(r.term.cell(0, 0).fg), (rgb8{0, 0, 0}));

  // A decoded picture shows when the decode returns; its palette at once.
  surface(r.screen)[320 * 10 + 5] = 1;
  const std::uint8_t blue[] = {0, 0, 63};
  set_palette_block(r.screen, 1, 1, blue);
  EXPECT_EQ(r.term.writes.size(), 2u);
  EXPECT_EQ(rgb_of(r.term.cell(5, 5).fg), (rgb8{0, 0, 255}));
  surface(r.screen)[320 * 11 + 6] = 1;
  notify(r.screen, display_event::picture_done);
  EXPECT_EQ(r.term.writes.size(), 3u);
  EXPECT_EQ(rgb_of(r.term.cell(5, 6).bg), (rgb8{0, 0, 255}));

  enter_text_mode(r.screen);
  EXPECT_FALSE(r.term.altscreen);
  EXPECT_FALSE(r.view.showing_graphics());
  EXPECT_EQ(r.term.row_text(0, 15), "Save-path: out/");
  const VTermScreenCell after = r.term.cell(0, 20);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&after.bg));

  // Text mode events after that send nothing.
  const std::size_t writes = r.term.writes.size();
  set_text_width(r.screen, 80);
  notify(r.screen, display_event::palette_loaded);
  EXPECT_EQ(r.term.writes.size(), writes);
}

// A signal may come in the middle of any frame, the first one included: the
// terminal's give-back must know by then that the alternate screen is on.
TEST(TerminalView, TheAlternateScreenIsMarkedBeforeItIsEnteredAndUntilItIsLeft) {
  rig r({320, 100});
  enter_graphics_mode(r.screen);
  notify(r.screen, display_event::picture_done);
  r.view.redraw(r.screen);  // after a stop: entered again
  ASSERT_EQ(r.term.writes.size(), r.term.marked_at_write.size());
  int entered = 0;
  for (std::size_t i = 0; i < r.term.writes.size(); ++i) {
    if (r.term.writes[i].find(kEnterAlternateScreen) != std::string::npos) ++entered;
    EXPECT_TRUE(r.term.marked_at_write[i]) << "write " << i << " went out unmarked";
  }
  EXPECT_EQ(entered, 2);

  enter_text_mode(r.screen);
  EXPECT_FALSE(r.term.altscreen);
  EXPECT_NE(r.term.writes.back().find(kLeaveAlternateScreen), std::string::npos);
  EXPECT_FALSE(r.term.marked) << "the normal screen is back: nothing to leave";
}

TEST(TerminalView, SurfaceUpdatesAreLimitedToThirtyFramesASecond) {
  rig r({160, 50});
  enter_graphics_mode(r.screen);
  const std::size_t after_enter = r.term.writes.size();

  std::size_t frames = 0;
  // One second of surface updates every 5 ms.
  for (int ms = 0; ms < 1000; ms += 5) {
    r.term.clock = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(ms);
    surface(r.screen)[static_cast<std::size_t>(ms) * 37 % kSurfaceBytes] = 15;
    const std::size_t before = r.term.writes.size();
    notify(r.screen, display_event::surface_drawn);
    frames += r.term.writes.size() - before;
  }
  EXPECT_LE(frames, 30u);
  EXPECT_GE(frames, 25u) << "updates are held back, not dropped for good";
  EXPECT_GT(r.term.writes.size(), after_enter);

  // picture_done shows what was held back, whatever the clock says.
  for (std::size_t i : {0, 1, 320, 321}) surface(r.screen)[i] = 9;  // the pixels of cell 0, 0
  notify(r.screen, display_event::picture_done);
  EXPECT_EQ(rgb_of(r.term.cell(0, 0).fg), to_rgb8(r.screen.palette[9]));
}

TEST(TerminalView, ResizeRedrawsForTheNewSize) {
  rig r({320, 100});
  enter_graphics_mode(r.screen);
  surface(r.screen).data()[0] = 12;
  notify(r.screen, display_event::picture_done);

  const std::size_t writes = r.term.writes.size();
  r.view.check_size(r.screen);
  EXPECT_EQ(r.term.writes.size(), writes) << "same size: nothing to send";

  r.term.resize({80, 24});
  r.view.interrupted(r.screen);  // the console's wait saw SIGWINCH
  ASSERT_EQ(r.term.writes.size(), writes + 1);
  // 80 x 24 holds a 76 x 24 picture from column 2.
  EXPECT_EQ(r.term.cell(0, 1).chars[0], 0u);
  EXPECT_EQ(r.term.cell(0, 2).chars[0], kHalfBlock);
  EXPECT_EQ(r.term.cell(23, 77).chars[0], kHalfBlock);
  EXPECT_EQ(r.term.cell(23, 78).chars[0], 0u);
}

TEST(TerminalView, TextGridShowsOverThePicture) {
  rig r({320, 100});
  enter_graphics_mode(r.screen);
  text_screen grid(40);
  grid.reset(40, 0);  // the graphics text grid: nothing written
  grid.line_end();
  grid.write("Disk full");
  r.view.show_text_grid(r.screen, grid);
  EXPECT_EQ(r.term.row_text(1, 9), "Disk full");
  EXPECT_EQ(r.term.cell(0, 0).chars[0], kHalfBlock);
  EXPECT_EQ(r.term.cell(1, 9).chars[0], kHalfBlock);

  // The grid belongs to that graphics mode only.
  enter_text_mode(r.screen);
  enter_graphics_mode(r.screen);
  EXPECT_EQ(r.term.cell(1, 0).chars[0], kHalfBlock);
}

TEST(TerminalView, AFinishedPictureStaysInView) {
  rig r({320, 100});
  enter_graphics_mode(r.screen);
  // A failed decode leaves the surface blank: nothing to hold.
  notify(r.screen, display_event::picture_done);
  surface(r.screen)[0] = 1;
  notify(r.screen, display_event::picture_done);
  EXPECT_EQ(r.term.slept, std::chrono::steady_clock::duration{});

  // The picture is shown; blanking it waits until it has been in view for the hold.
  surface(r.screen)[0] = 0;
  const std::size_t writes = r.term.writes.size();
  notify(r.screen, display_event::surface_drawn);
  EXPECT_EQ(r.term.writes.size(), writes);  // within 1/30 s of the last frame: held back
  r.term.clock += 200ms;
  notify(r.screen, display_event::picture_done);
  EXPECT_EQ(r.term.writes.size(), writes + 1);
  EXPECT_EQ(r.term.slept, terminal_view::kPictureHold - 200ms);
  EXPECT_EQ(r.term.cell(0, 0).fg.rgb.red, 0);

  // A blank surface is not held: the next frame goes out at once.
  surface(r.screen)[5] = 2;
  notify(r.screen, display_event::palette_loaded);
  EXPECT_EQ(r.term.slept, terminal_view::kPictureHold - 200ms);
}

TEST(TerminalView, HoldCountsFromTheFrameThatShowedThePicture) {
  rig r({320, 100});
  enter_graphics_mode(r.screen);
  r.term.clock += 1s;
  // A decode: its palette, then its rows shown by a surface update...
  const std::uint8_t red[] = {63, 0, 0};
  set_palette_block(r.screen, 1, 1, red);
  r.term.clock += 50ms;
  surface(r.screen)[0] = 1;
  notify(r.screen, display_event::surface_drawn);
  EXPECT_EQ(r.term.cell(0, 0).fg.rgb.red, 255);
  // ... before the decode returns, which has nothing new to send.
  r.term.clock += 300ms;
  const std::size_t writes = r.term.writes.size();
  notify(r.screen, display_event::picture_done);
  EXPECT_EQ(r.term.writes.size(), writes);
  // The encoder blanks it: shown once the picture was in view for the hold.
  surface(r.screen)[0] = 0;
  notify(r.screen, display_event::picture_done);
  EXPECT_EQ(r.term.slept, terminal_view::kPictureHold - 300ms);
  EXPECT_EQ(r.term.cell(0, 0).fg.rgb.red, 0);
}

}  // namespace
}  // namespace qelto::platform
