/*
 * Drives an interactive_console on the slave side of a pseudo-terminal and checks what the user
 * would see and which bytes stay queued. Tests type through pty_, call the console, then move its
 * output into screen_ and compare rows, cursor and bells. Output reaches the emulator only when a
 * test feeds it, so the screen checks come after settle() or a wait. Since input_line blocks until
 * its keys arrive, a test either types them beforehand or runs the call in std::async and types
 * meanwhile.
 */
#include "platform/interactive_console.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <thread>

#include "support/pty.h"
#include "support/vterm_screen.h"

namespace qelto::platform {
namespace {

using namespace std::chrono_literals;
using test::pty_pair;
using test::vterm_screen;

// The interactive back-end on a real pseudo-terminal, seen through libvterm.

constexpr std::string_view kUp = "\x1b[A", kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H",
                           kEnd = "\x1bOF", kInsert = "\x1b[2~", kDelete = "\x1b[3~";

class InteractiveConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before terminal::take switches the settings; read later, it would hold the raw ones and
    // the give-back test would compare against those.
    ASSERT_EQ(::tcgetattr(pty_.slave(), &before_), 0);
    auto term = terminal::take(pty_.slave(), pty_.slave());
    ASSERT_NE(term, nullptr);
    console_ = std::make_unique<interactive_console>(std::move(term), display_);
  }

  // Feeds the emulator until `done` holds.
  bool wait_until(const std::function<bool(const vterm_screen&)>& done) {
    return test::wait_for_screen(screen_, [this] { return pty_.take_output(); }, done);
  }
  // The row is compared without its trailing blanks, so the prompt "P: " with nothing typed is
  // awaited as "P:".
  bool wait_for_row(int row, const std::string& text) {
    return wait_until([&](const vterm_screen& s) { return s.row_trimmed(row) == text; });
  }
  // For checks with no single state to wait for, such as rows that must stay blank: one pause,
  // then one feed.
  void settle() {
    std::this_thread::sleep_for(50ms);
    screen_.feed(pty_.take_output());
  }

  pty_pair pty_{25, 80};
  vterm_screen screen_{25, 80};
  termios before_{};
  display display_{};
  // Declared last so that it is destroyed first, while pty_ and display_ still exist.
  std::unique_ptr<interactive_console> console_;
};

TEST_F(InteractiveConsole, DialogueShowsAtTheTopLeft) {
  screen_.feed("old text on the terminal\r\n");  // the clear takes it away
  // The second answer is mended by its keys: "gfs", Home and Right put the cursor at 1, Insert and
  // "i" give "gifs", End and "/" give "gifs/". The two blanks before "out/" show on the screen but
  // are missing from the returned answer.
  pty_.type(std::string("  out/\r") + "gfs" + std::string(kHome) + std::string(kRight) +
            std::string(kInsert) + "i" + std::string(kEnd) + "/\r");
  console_->clear_screen();
  console_->print_line("Qelto (Vendrake Moving.dat editor) By Brannewick");
  console_->print_line("");
  EXPECT_EQ(console_->input_line("Save-path: "), "out/");
  EXPECT_EQ(console_->input_line("Load-Path: "), "gifs/");
  console_->print_line(".dat file(? .dat): Moving.dat");
  settle();
  EXPECT_EQ(screen_.row_trimmed(1), "Qelto (Vendrake Moving.dat editor) By Brannewick");
  EXPECT_EQ(screen_.row_trimmed(2), "");
  EXPECT_EQ(screen_.row_trimmed(3), "Save-path:   out/");
  EXPECT_EQ(screen_.row_trimmed(4), "Load-Path: gifs/");
  EXPECT_EQ(screen_.row_trimmed(5), ".dat file(? .dat): Moving.dat");
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(screen_.row_trimmed(row), "") << "row " << row;
  EXPECT_EQ(screen_.cursor_row(), 6);
  EXPECT_EQ(screen_.cursor_column(), 1);
  EXPECT_FALSE(screen_.cursor_visible()) << "the cursor shows only while an answer is edited";
}

TEST_F(InteractiveConsole, CursorShowsWhileEditingAsUnderlineOrBlock) {
  console_->clear_screen();
  auto answer = std::async(std::launch::async, [&] { return console_->input_line("Gif-file to load: "); });
  pty_.type("ab");
  ASSERT_TRUE(wait_until([](const vterm_screen& s) { return s.row_trimmed(1) == "Gif-file to load: ab"; }));
  EXPECT_TRUE(screen_.cursor_visible());
  EXPECT_EQ(screen_.cursor_shape(), 2) << "underline in overwrite mode";
  // The prompt takes 18 columns and "ab" two more, so the cursor waits in column 21.
  EXPECT_EQ(screen_.cursor_column(), 21);
  pty_.type(std::string(kLeft) + std::string(kInsert));
  ASSERT_TRUE(wait_until([](const vterm_screen& s) { return s.cursor_shape() == 1; })) << "block in insert mode";
  EXPECT_EQ(screen_.cursor_column(), 20);
  // Insert mode puts X before the b under the cursor; Up changes nothing.
  pty_.type("X" + std::string(kUp) + "\r");
  EXPECT_EQ(answer.get(), "aXb");
  settle();
  EXPECT_FALSE(screen_.cursor_visible());
  EXPECT_EQ(screen_.cursor_row(), 2);
}

TEST_F(InteractiveConsole, RejectedAnswerSaysRedoFromStart) {
  // Three answers for one call: a comma outside quotes and text after a closing quote are each
  // refused, then "ok" is returned.
  pty_.type("a,b\r\"x\" y\rok\r");
  console_->clear_screen();
  console_->print_line("Title");
  EXPECT_EQ(console_->input_line("Save-path: "), "ok");
  settle();
  const char* want[] = {"Title",       "Save-path: a,b", "", "Redo from start", "Save-path: \"x\" y", "",
                        "Redo from start", "Save-path: ok", ""};
  for (int row = 1; row <= 9; ++row) EXPECT_EQ(screen_.row_trimmed(row), want[row - 1]) << "row " << row;
}

TEST_F(InteractiveConsole, EditingKeysAndTheLengthLimit) {
  // Escape alone erases the answer, once no byte follows it quickly.
  console_->clear_screen();
  auto answer = std::async(std::launch::async, [&] { return console_->input_line("P: "); });
  pty_.type("wrong");
  ASSERT_TRUE(wait_for_row(1, "P: wrong"));
  pty_.type("\x1b");
  // Seeing the erased row before typing on matters: a byte right behind the escape would be
  // decoded together with it.
  ASSERT_TRUE(wait_for_row(1, "P:"));
  // A quote keeps the blanks the Tab enters: "xac, Home, Right, Delete
  // leaves "ac; Insert, Tab from position 1 inserts 7 blanks; Backspace
  // takes one back.
  pty_.type("\"xac" + std::string(kHome) + std::string(kRight) + std::string(kDelete) +
            std::string(kInsert) + "\t" + "\x7f" + "\r");
  // The edited text opens with a quote that is never closed; the answer drops the quote and keeps
  // the six blanks.
  EXPECT_EQ(answer.get(), "      ac");

  // 255 characters fit, the 256th beeps and is dropped.
  pty_.type(std::string(256, 'n') + "\r");
  EXPECT_EQ(console_->input_line(""), std::string(255, 'n'));
  settle();
  EXPECT_EQ(screen_.bells(), 1);
}

TEST_F(InteractiveConsole, CtrlCWritesBreakAndWaitsForAKey) {
  // Home leaves the cursor on the "g", so the test also shows that *Break* goes behind the answer
  // and not over it. The bytes after Ctrl+C are still unread when the next prompt appears.
  pty_.type("gifs" + std::string(kHome) + "\x03" + "typed ahead");
  console_->clear_screen();
  EXPECT_THROW(console_->input_line("Load-Path: "), break_request);
  auto done = std::async(std::launch::async, [&] { console_->hit_any_key(); });
  ASSERT_TRUE(wait_for_row(2, "Hit any key to return to system"));
  EXPECT_EQ(screen_.row_trimmed(1), "Load-Path: gifs*Break*");
  std::this_thread::sleep_for(400ms);  // past the pause that empties the queue
  EXPECT_EQ(done.wait_for(0ms), std::future_status::timeout) << "keys typed before the prompt do not count";
  // One arrow key is three bytes. The queue must be empty afterwards, or "[A" would be left for
  // whoever reads the terminal next.
  pty_.type("\x1b[A");
  EXPECT_EQ(done.wait_for(3s), std::future_status::ready);
  int queued = -1;
  ::ioctl(pty_.slave(), FIONREAD, &queued);
  EXPECT_EQ(queued, 0) << "the whole key was read";
}

TEST_F(InteractiveConsole, WaitForKeyCountsOnlyNewKeysAndLeavesThemQueued) {
  pty_.type("q");  // queued before the wait
  // Gives "q" time to be queued; arriving after the wait began, it would count as a new key.
  std::this_thread::sleep_for(50ms);
  auto waited = std::async(std::launch::async, [&] { console_->wait_for_key(); });
  EXPECT_EQ(waited.wait_for(300ms), std::future_status::timeout);
  pty_.type("k");
  EXPECT_EQ(waited.wait_for(3s), std::future_status::ready);
  int queued = -1;
  ::ioctl(pty_.slave(), FIONREAD, &queued);
  EXPECT_EQ(queued, 2) << "both keys stay for the next reader";
  char bytes[2] = {};
  ASSERT_EQ(::read(pty_.slave(), bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 2), "qk");
}

TEST_F(InteractiveConsole, TerminalIsRawWhileTakenAndGivenBackAfter) {
  termios during{};
  ASSERT_EQ(::tcgetattr(pty_.slave(), &during), 0);
  // Without ISIG Ctrl+C arrives as byte 3 instead of raising a signal, without ICANON keys arrive
  // before Enter, and without ECHO only the console draws them.
  EXPECT_EQ(during.c_lflag & (ISIG | ICANON | ECHO), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);

  pty_.type("x\r");
  console_->clear_screen();
  console_->input_line("Save-path: ");
  console_->finish(display_);
  // The console owns the terminal object, so the settings are compared only after it is destroyed.
  console_.reset();
  termios after{};
  ASSERT_EQ(::tcgetattr(pty_.slave(), &after), 0);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
  EXPECT_EQ(after.c_cflag, before_.c_cflag);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  // Built with an explicit length because control characters may be zero, which would end a C
  // string early.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.c_cc), NCCS),
            std::string(reinterpret_cast<const char*>(before_.c_cc), NCCS));
  settle();
  EXPECT_TRUE(screen_.cursor_visible());
  EXPECT_EQ(screen_.row_trimmed(1), "Save-path: x") << "the last lines stay on the screen";
}

TEST_F(InteractiveConsole, FollowsTheDisplayBetweenTextAndGraphics) {
  console_->clear_screen();
  console_->print_line("Title");
  enter_graphics_mode(display_);
  ASSERT_TRUE(wait_for_row(1, ""));
  // A failure during the pictures shows on the 40-column grid.
  console_->write_error_report(kDiskFull, {0xBEEF, 0x0042});
  settle();
  EXPECT_EQ(screen_.row_trimmed(1), "");
  // This row is 39 characters long; a blank fills column 40 and the address wraps to row 3.
  EXPECT_EQ(screen_.row_trimmed(2), "Disk full in module QELTO    at address");
  EXPECT_EQ(screen_.row_trimmed(3), "BEEF:0042");

  enter_text_mode(display_);
  // Row 2 held the report, so its going blank proves the switch; row 1 was blank already.
  ASSERT_TRUE(wait_for_row(2, ""));
  // Returning to text keeps 40 columns until set_text_width changes them.
  EXPECT_EQ(console_->text().width(), 40);
  set_text_width(display_, 80);
  console_->print_line(std::string(60, 't'));
  settle();
  EXPECT_EQ(screen_.row_trimmed(1), std::string(60, 't')) << "60 characters fit the 80-column screen";
}

TEST_F(InteractiveConsole, FinishAwayFromTheStartScreenClearsIt) {
  console_->clear_screen();
  enter_graphics_mode(display_);
  console_->write_error_report(kDiskFull, {1, 2});
  // The display is still in graphics here, so nothing stays on the screen, unlike after a finish
  // in text mode.
  console_->finish(display_);
  settle();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen_.row_trimmed(row), "") << "row " << row;
  EXPECT_TRUE(screen_.cursor_visible());
}

TEST_F(InteractiveConsole, HighBytesShowAsThePcCharacterSet) {
  pty_.type("\x82\xB0\xE1\r");
  console_->clear_screen();
  // The answer keeps the typed bytes; only the screen shows them translated, 0x82 as U+00E9 for
  // instance.
  EXPECT_EQ(console_->input_line(""), "\x82\xB0\xE1");
  settle();
  EXPECT_EQ(screen_.row_trimmed(1), "\u00E9\u2591\u00DF");
}

}  // namespace
}  // namespace qelto::platform
