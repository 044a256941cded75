// The converter killed in the middle of an interactive run gives the terminal
// back: its settings exactly as they were, the cursor visible in the
// terminal's own shape, the normal screen instead of the alternate one, and
// the terminal's input left alone. Then the signal ends the process as it
// would have ended it without the program's handler.
//
// The program runs on a pseudo-terminal of this test (forkpty), so the test
// sees the terminal's settings from the master side and feeds everything the
// program writes into a real terminal emulator (libvterm). Killed while an
// answer is edited (raw input, underline cursor) and while the last blank
// picture waits for a key (graphics on the alternate screen, cursor hidden);
// and the terminal hung up, after which the program must end rather than spin
// on a terminal that is gone.
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace qelto::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRows = 25;
constexpr int kColumns = 80;

// Terminal settings as a user's shell might leave them, with a few choices a
// fresh terminal does not have, so that "given back" cannot be "reset".
termios users_settings() {
  int master = -1, slave = -1;
  termios settings{};
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(slave, &settings);
    ::close(master);
    ::close(slave);
  }
  settings.c_cc[VERASE] = 0x08;
  settings.c_cc[VKILL] = 0x15;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON);
  settings.c_lflag |= ECHOCTL | ECHOKE;
  return settings;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The converter on a terminal of its own, started in `cwd` with `settings`.
class converter_on_pty {
 public:
  converter_on_pty(const std::filesystem::path& cwd, const termios& settings)
      : child_({QELTO_BINARY}, cwd, kRows, kColumns, &settings) {}

  pid_t pid() const { return child_.pid(); }
  void type(std::string_view keys) const { child_.type(keys); }
  std::optional<termios> settings() const { return child_.settings(); }
  void hang_up() { child_.hang_up(); }
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) { return child_.wait_exit(timeout); }

  bool wait_for(vterm_screen& screen, const std::function<bool(const vterm_screen&)>& done,
                std::chrono::milliseconds timeout = 10s) {
    return wait_for_screen(screen, [this] { return child_.take_output(); }, done, timeout);
  }
  void drain_into(vterm_screen& screen) { screen.feed(child_.take_output()); }

 private:
  pty_child child_;
};

bool row_is(const vterm_screen& s, int row, const std::string& text) { return s.row_trimmed(row) == text; }

enum class moment { editing_an_answer, waiting_after_the_pictures };

struct kill_case {
  const char* name;
  int signal;
  moment when;
};

void PrintTo(const kill_case& c, std::ostream* os) { *os << c.name; }

class SignalRestore : public testing::TestWithParam<kill_case> {};

TEST_P(SignalRestore, TerminalIsGivenBackAndTheSignalEndsTheProgram) {
  const kill_case& c = GetParam();
  temp_dir dir;
  const termios before = users_settings();
  converter_on_pty program(dir.path(), before);
  vterm_screen screen(kRows, kColumns);

  ASSERT_TRUE(program.wait_for(screen, [](const vterm_screen& s) { return row_is(s, 3, "Save-path:"); }));
  const auto raw = program.settings();
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->c_lflag & (ISIG | ICANON | ECHO), 0u) << "input is not raw while an answer is edited";

  if (c.when == moment::editing_an_answer) {
    program.type("half an answer\x1b[D");
    ASSERT_TRUE(program.wait_for(screen, [](const vterm_screen& s) {
      return row_is(s, 3, "Save-path: half an answer") && s.cursor_visible() && s.cursor_shape() == 2;
    })) << "no underline cursor while an answer is edited";
  } else {
    program.type("\r\r1.gif\r2.gif\r3.gif\r");
    ASSERT_TRUE(program.wait_for(screen, [](const vterm_screen& s) { return s.bells() > 0; }))
        << "no beep after the pictures";
    std::this_thread::sleep_for(100ms);  // into the wait for a key
    program.drain_into(screen);
    ASSERT_TRUE(screen.alternate_screen()) << "the last picture is not on the alternate screen";
    EXPECT_FALSE(screen.cursor_visible());
  }
  ASSERT_EQ(::kill(program.pid(), c.signal), 0);
  const auto status = program.wait_exit(10s);
  ASSERT_TRUE(status.has_value()) << "the program did not end after the signal";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal)
      << "have wait status " << *status << ", want death by signal " << c.signal;

  program.drain_into(screen);
  const auto after = program.settings();
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(same_settings(*after, before)) << "terminal settings not given back exactly";
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_shape(), 1) << "the terminal's default cursor shape is not back";
  EXPECT_FALSE(screen.alternate_screen());
}

INSTANTIATE_TEST_SUITE_P(
    Pty, SignalRestore,
    testing::Values(kill_case{"SIGTERMWhileEditing", SIGTERM, moment::editing_an_answer},
                    kill_case{"SIGHUPWhileEditing", SIGHUP, moment::editing_an_answer},
                    kill_case{"SIGTERMWhileWaitingAfterThePictures", SIGTERM, moment::waiting_after_the_pictures},
                    kill_case{"SIGHUPWhileWaitingAfterThePictures", SIGHUP, moment::waiting_after_the_pictures}),
    [](const testing::TestParamInfo<kill_case>& killing) { return killing.param.name; });

// The terminal goes away (the window is closed): the program must end, and
// promptly, not spin reading a terminal that will never send a key again.
TEST(SignalRestoreHangUp, ProgramEndsWhenItsTerminalHangsUp) {
  for (const bool after_pictures : {false, true}) {
    SCOPED_TRACE(after_pictures ? "waiting after the pictures" : "editing an answer");
    temp_dir dir;
    converter_on_pty program(dir.path(), users_settings());
      vterm_screen screen(kRows, kColumns);
    ASSERT_TRUE(program.wait_for(screen, [](const vterm_screen& s) { return row_is(s, 3, "Save-path:"); }));
    if (after_pictures) {
      program.type("\r\r1.gif\r2.gif\r3.gif\r");
      ASSERT_TRUE(program.wait_for(screen, [](const vterm_screen& s) { return s.bells() > 0; }));
    } else {
      program.type("half");
      ASSERT_TRUE(program.wait_for(screen, [](const vterm_screen& s) { return row_is(s, 3, "Save-path: half"); }));
    }
    program.hang_up();
    const auto status = program.wait_exit(5s);
    ASSERT_TRUE(status.has_value()) << "the program still runs after its terminal hung up";
    EXPECT_TRUE(WIFSIGNALED(*status) ? WTERMSIG(*status) == SIGHUP : WEXITSTATUS(*status) != 0)
        << "have wait status " << *status << ", want an end by SIGHUP (or a failure status)";
  }
}

}  // namespace
}  // namespace qelto::test
