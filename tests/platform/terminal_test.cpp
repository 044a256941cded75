#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/escape_sequences.h"
#include "support/pty.h"
#include "support/vterm_screen.h"

namespace qelto::platform {
namespace {

using namespace std::chrono_literals;

// A picture frame that a signal cut short: the alternate screen is on and the
// pen still holds the picture's colours.
std::string cut_frame() {
  std::string bytes(kEnterAlternateScreen);
  append_colours(bytes, {true, true, 0xC00000, 0x0000C0}, colour_depth::direct);
  bytes += "\xE2\x96\x80";
  return bytes;
}

// Both ways back to the normal screen (the view ending the graphics mode, and
// the terminal given back on a signal or at the end) leave the alternate
// screen with the default pen, and the normal screen then shows its own
// content in default colours.
TEST(Terminal, LeavesTheAlternateScreenInDefaultColours) {
  struct way_out {
    const char* name;
    std::function<void(terminal&)> leave;
  };
  const way_out ways[] = {
      {"the leave sequence", [](terminal& term) { term.write(kLeaveAlternateScreen); }},
      {"restore", [](terminal& term) { term.restore(); }},
  };
  for (const way_out& way : ways) {
    SCOPED_TRACE(way.name);
    test::pty_pair pty(25, 80);
    test::vterm_screen screen(25, 80);
    screen.feed("shell prompt $ ");
    auto term = terminal::take(pty.slave(), pty.slave());
    ASSERT_NE(term, nullptr);
    term->write(cut_frame());
    term->set_alternate_screen(true);
    way.leave(*term);
    ASSERT_TRUE(test::wait_for_screen(
        screen, [&] { return pty.take_output(); },
        [](const test::vterm_screen& s) {
          return s.alternate_screen_seen() && !s.alternate_screen();
        }));
    EXPECT_EQ(screen.coloured_leaves(), 0)
        << "have the picture's pen while switching, want the default";
    EXPECT_EQ(screen.row_trimmed(1), "shell prompt $");
    EXPECT_TRUE(screen.background(1, 1).is_default);
    term.reset();
  }
}

}  // namespace
}  // namespace qelto::platform
