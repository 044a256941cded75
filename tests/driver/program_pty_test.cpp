// The whole program run interactively on a real pseudo-terminal: a test
// types the answers as key sequences and reads the screen through libvterm.
//
// The program runs under a small shell script that notes the terminal's
// settings before and after (stty -g) and then reads, without waiting, what
// is left in the terminal's input queue: the key that ended the final wait.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/palette_table.h"
#include "platform/surface_renderer.h"
#include "support/gif_codes.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace qelto::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kTitle = "Qelto (Vendrake Moving.dat editor) By Brannewick";

// $1: the program. Prints "status=<exit status> same=<yes|no> key=[<queued bytes>]".
constexpr const char* kWrapper = R"(
ulimit -c 0
before=$(stty -g)
sh -c 'echo $$ > qelto.pid; exec "$0"' "$1"
status=$?
after=$(stty -g)
if [ "$before" = "$after" ]; then same=yes; else same=no; fi
stty -icanon -echo min 0 time 0
key=$(dd bs=64 count=1 2>/dev/null)
stty "$before"
printf 'status=%s same=%s key=[%s]\r\n' "$status" "$same" "$key"
)";

class ProgramPty : public ::testing::Test {
 protected:
  // A fresh run on a terminal of the given size (the emulator cleared).
  void start(int rows = 25, int columns = 80) {
    std::error_code ignored;
    fs::remove(dir_ / "qelto.pid", ignored);
    screen_.resize(rows, columns);
    screen_.feed("\x1b[H\x1b[2J");
    raw_.clear();
    child_.emplace(std::vector<std::string>{"/bin/sh", "-c", kWrapper, "sh", QELTO_BINARY}, dir_.path(), rows,
                   columns);
  }
  // The answers of a run that reaches its final wait; the GIFs need not exist.
  void answer_all(std::string_view save_path = "out/") {
    ASSERT_TRUE(wait_for_row(3, "Save-path:"));
    child_->type(std::string(save_path) + "\rgifs/\r");
    ASSERT_TRUE(wait_for_row(6, "Gif-file to load:"));
    child_->type("a.gif\rb.gif\rc.gif\r");
  }
  // The wrapper's "status=..." line, on whichever row it lands.
  bool wait_for_status_line() {
    return wait_until([](const vterm_screen& s) {
      for (int row = 1; row <= s.rows(); ++row) {
        if (s.row_trimmed(row).find("status=") != std::string::npos) return true;
      }
      return false;
    });
  }
  std::size_t count_in_raw(std::string_view what) const {
    std::size_t n = 0;
    for (auto at = raw_.find(what); at != std::string::npos; at = raw_.find(what, at + what.size())) ++n;
    return n;
  }
  bool wait_until(const std::function<bool(const vterm_screen&)>& done, std::chrono::milliseconds timeout = 10s) {
    const bool seen = wait_for_screen(
        screen_,
        [this] {
          std::string bytes = child_->take_output();
          raw_ += bytes;
          return bytes;
        },
        done, timeout);
    if (!seen) dump();
    return seen;
  }
  bool wait_for_row(int row, const std::string& text) {
    return wait_until([&](const vterm_screen& s) { return s.row_trimmed(row) == text; });
  }
  // Feeds the emulator until no byte has come for 100 ms: for a program that
  // is stopped, everything it wrote (the reader thread takes the terminal's
  // output on its own time).
  void take_until_quiet() {
    for (int quiet = 0; quiet < 5;) {
      std::this_thread::sleep_for(20ms);
      std::string bytes = child_->take_output();
      quiet = bytes.empty() ? quiet + 1 : 0;
      raw_ += bytes;
      screen_.feed(bytes);
    }
  }
  void dump() const {
    for (int row = 1; row <= 25; ++row) std::cerr << row << "|" << screen_.row_trimmed(row) << "\n";
  }
  pid_t program_pid() const {
    for (int tries = 0; tries < 500; ++tries) {
      std::ifstream in(dir_ / "qelto.pid");
      pid_t pid = 0;
      if (in >> pid && pid > 0) return pid;
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  temp_dir dir_;
  vterm_screen screen_{25, 80};
  std::string raw_;  // every byte the terminal got, since start()
  std::optional<pty_child> child_;
};

TEST_F(ProgramPty, TypedDialogueConvertsWaitsForAKeyAndGivesTheTerminalBack) {
  fs::create_directory(dir_ / "out");
  fs::create_directory(dir_ / "gifs");
  std::vector<std::uint8_t> pixels(16 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 16);
  // In the game's own sixteen colours: a picture the game shows as converted.
  std::vector<std::uint8_t> fixed_colours;
  for (int i = 0; i < 16; ++i) {
    const std::int32_t entry = common::palette_entries()[i];  // 0x00BBGGRR, 6 bits each
    for (int shift : {0, 8, 16}) fixed_colours.push_back(static_cast<std::uint8_t>(((entry >> shift) & 63) * 4));
  }
  write_file(dir_ / "gifs" / "pic.gif",
             gif_fixture().header().screen(16, 4, 0x83).colour_table(fixed_colours).image(0, 0, 16, 4).pixels(4, pixels).trailer().bytes());
  start();

  ASSERT_TRUE(wait_for_row(3, "Save-path:"));
  EXPECT_EQ(screen_.row_trimmed(1), kTitle);
  EXPECT_EQ(screen_.row_trimmed(2), "");
  EXPECT_TRUE(screen_.cursor_visible());
  EXPECT_EQ(screen_.cursor_column(), 12);
  child_->type("out/\r");
  ASSERT_TRUE(wait_for_row(4, "Load-Path:"));
  // "gfs/", three times Left, Insert, "i": "gifs/".
  child_->type("gfs/\x1b[D\x1b[D\x1b[D\x1b[2~i");
  ASSERT_TRUE(wait_for_row(4, "Load-Path: gifs/"));
  EXPECT_EQ(screen_.cursor_column(), 14);
  EXPECT_EQ(screen_.cursor_shape(), 1) << "block cursor in insert mode";
  child_->type("\r");
  ASSERT_TRUE(wait_for_row(5, ".dat file(? .dat): Moving.dat"));
  ASSERT_TRUE(wait_for_row(6, "Gif-file to load:"));
  child_->type("pic.gif, more\r");
  ASSERT_TRUE(wait_for_row(9, "Gif-file to load:"));
  EXPECT_EQ(screen_.row_trimmed(6), "Gif-file to load: pic.gif, more");
  EXPECT_EQ(screen_.row_trimmed(7), "");
  EXPECT_EQ(screen_.row_trimmed(8), "Redo from start");
  child_->type("pic.gif\r");
  ASSERT_TRUE(wait_for_row(10, "Gif-file to load 2:"));
  child_->type("missing.gif\r");
  ASSERT_TRUE(wait_for_row(11, "Gif-file to load 3:"));
  child_->type("pic.gif\r");

  // The beep comes with the final wait; the program must not end by itself.
  ASSERT_TRUE(wait_until([](const vterm_screen& s) { return s.bells() >= 1; }));
  EXPECT_EQ(screen_.titles(), (std::vector<std::string>{"qelto: picture 1 of 3 (pic.gif)",
                                                        "qelto: picture 2 of 3 (missing.gif)",
                                                        "qelto: picture 3 of 3 (pic.gif)",
                                                        "qelto: MOVING.DAT written, press a key"}));
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(child_->running());
  EXPECT_FALSE(screen_.row_trimmed(3).starts_with("Save-path:")) << "the dialogue is gone with the switch to graphics";

  child_->type("z");
  ASSERT_TRUE(wait_until([](const vterm_screen& s) { return s.row_trimmed(4).starts_with("status="); }));
  EXPECT_EQ(screen_.row_trimmed(1), kTitle);
  // Standard error is the terminal too.
  EXPECT_EQ(screen_.row_trimmed(2), "Picture 2 (gifs/missing.gif) was not loaded: file not found (102)");
  EXPECT_EQ(screen_.row_trimmed(3), "Wrote out/MOVING.DAT (3 pictures, 96,000 bytes)");
  EXPECT_EQ(screen_.row_trimmed(4), "status=1 same=yes key=[z]");
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(screen_.row_trimmed(row), "") << "row " << row;
  EXPECT_TRUE(screen_.cursor_visible());
  EXPECT_FALSE(screen_.alternate_screen());
  EXPECT_EQ(screen_.bells(), 1);
  ASSERT_TRUE(child_->wait_exit(5s).has_value());

  // Pictures 1 and 3 were drawn; picture 2 is blank.
  std::ifstream data(dir_ / "out" / "MOVING.DAT", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(data), std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes.size(), 96000u);
  EXPECT_NE(bytes.substr(0, 32000), std::string(32000, '\0'));
  EXPECT_EQ(bytes.substr(32000, 32000), std::string(32000, '\0'));
  EXPECT_EQ(bytes.substr(64000, 32000), bytes.substr(0, 32000));
}

// The terminal shows a picture as the game will (the fixed colour of each
// index's low four bits), not in the colours the GIF loads: indices 3 and 19,
// both magenta in the GIF, both the fixed colour 3 in the game.
TEST_F(ProgramPty, PicturesShowInTheColoursOfTheGame) {
  fs::create_directory(dir_ / "out");
  fs::create_directory(dir_ / "gifs");
  std::vector<std::uint8_t> colours;
  for (int i = 0; i < 32; ++i) {
    const std::int32_t entry = common::palette_entries()[i % 16];  // 0x00BBGGRR, 6 bits each
    for (int shift : {0, 8, 16}) colours.push_back(static_cast<std::uint8_t>(((entry >> shift) & 63) * 4));
  }
  for (int index : {3, 19}) colours[3 * index] = 255, colours[3 * index + 1] = 0, colours[3 * index + 2] = 255;
  // 320 x 200 of index 3, then of index 19, at 4 by 4 cells each.
  for (const auto& [name, index] : {std::pair{"three.gif", 3}, std::pair{"nineteen.gif", 19}}) {
    const std::vector<std::uint8_t> pixels(320 * 200, static_cast<std::uint8_t>(index));
    write_file(dir_ / "gifs" / name,
               gif_fixture().header().screen(320, 200, 0x84).colour_table(colours).image(0, 0, 320, 200)
                   .pixels(8, pixels).trailer().bytes());
  }
  // The colours as the renderer sends them (libvterm's own 256 colours are not
  // xterm's, so the sequence is looked for, not the cell's colour).
  const bool direct = platform::colour_depth_from_colorterm(std::getenv("COLORTERM")) == platform::colour_depth::direct;
  const auto sent_as = [&](platform::rgb8 c) {
    return direct ? ";2;" + std::to_string(c.red) + ";" + std::to_string(c.green) + ";" + std::to_string(c.blue)
                  : ";5;" + std::to_string(platform::nearest_xterm_colour(c));
  };
  const auto count_sent = [&](platform::rgb8 c) { return count_in_raw(sent_as(c) + "m") + count_in_raw(sent_as(c) + ";"); };
  start();
  ASSERT_TRUE(wait_for_row(3, "Save-path:"));
  child_->type("out/\rgifs/\r");
  ASSERT_TRUE(wait_for_row(6, "Gif-file to load:"));
  child_->type("three.gif\rnineteen.gif\rthree.gif\r");
  ASSERT_TRUE(wait_until([](const vterm_screen& s) { return s.bells() >= 1; }));
  EXPECT_GT(count_sent(platform::to_rgb8({0, 32, 20})), 0u) << "the game's colour 3";
  EXPECT_EQ(count_sent({255, 0, 255}), 0u) << "the GIF's own colour";
  child_->type("z");
  ASSERT_TRUE(wait_for_status_line());
}

// The model is 80 x 25; a smaller terminal shows the rows and columns that
// hold the cursor, and all of it again once the terminal is large enough.
TEST_F(ProgramPty, SmallTerminalShowsThePartOfTheScreenThatHoldsTheCursor) {
  struct size_case {
    int rows;
    int columns;
  };
  for (const size_case c : {size_case{20, 80}, size_case{20, 60}}) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    start(c.rows, c.columns);
    ASSERT_TRUE(wait_for_row(3, "Save-path:"));
    // Six rejected answers, three rows each: the seventh prompt is on row 21.
    for (int i = 0; i < 6; ++i) child_->type("a,b\r");
    ASSERT_TRUE(wait_until([&](const vterm_screen& s) {
      return s.row_trimmed(c.rows) == "Save-path:" && s.row_trimmed(c.rows - 1) == "Redo from start";
    }));
    EXPECT_EQ(screen_.row_trimmed(c.rows - 2), "");
    EXPECT_EQ(screen_.row_trimmed(c.rows - 3), "Save-path: a,b");
    EXPECT_EQ(screen_.cursor_row(), c.rows);
    EXPECT_EQ(screen_.cursor_column(), 12);

    // 60 characters: the cursor in column 72 of the model.
    const std::string answer(60, 'x');
    child_->type(answer);
    const std::string model_row = "Save-path: " + answer + std::string(80 - 71, ' ');
    const int first_column = std::max(1, 72 - c.columns + 1);
    const std::string want = model_row.substr(static_cast<std::size_t>(first_column - 1),
                                              static_cast<std::size_t>(c.columns));
    ASSERT_TRUE(wait_until([&](const vterm_screen& s) { return s.row_text(c.rows) == want; }));
    EXPECT_EQ(screen_.cursor_column(), 72 - first_column + 1);

    // Large enough again: the whole model, redrawn.
    child_->resize(25, 80);
    screen_.resize(25, 80);
    ASSERT_TRUE(wait_until([&](const vterm_screen& s) {
      return s.row_trimmed(21) == "Save-path: " + answer && s.row_trimmed(1) == kTitle;
    }));
    EXPECT_EQ(screen_.row_trimmed(3), "Save-path: a,b");
    EXPECT_EQ(screen_.cursor_row(), 21);
    EXPECT_EQ(screen_.cursor_column(), 72);
  }
}

// The terminal's own title is pushed before the first picture's and popped
// on every way out after it.
TEST_F(ProgramPty, WindowTitleIsGivenBackOnEveryWayOut) {
  struct exit_case {
    const char* name;
    int signal;  // sent at the final wait; 0: a key ends it
  };
  fs::create_directory(dir_ / "out");
  for (const exit_case c : {exit_case{"Key", 0}, exit_case{"SIGTERM", SIGTERM}, exit_case{"SIGHUP", SIGHUP}}) {
    SCOPED_TRACE(c.name);
    start();
    const int bells = screen_.bells();
    answer_all();
    ASSERT_TRUE(wait_until([&](const vterm_screen& s) { return s.bells() > bells; }));
    EXPECT_EQ(screen_.titles().back(), "qelto: MOVING.DAT written, press a key");
    EXPECT_EQ(count_in_raw("\x1b[22;0t"), 1u);
    EXPECT_EQ(count_in_raw("\x1b[23;0t"), 0u);
    if (c.signal == 0) {
      child_->type("k");
    } else {
      const pid_t pid = program_pid();
      ASSERT_GT(pid, 0);
      ASSERT_EQ(::kill(pid, c.signal), 0);
    }
    ASSERT_TRUE(wait_for_status_line());
    EXPECT_EQ(count_in_raw("\x1b[23;0t"), 1u);
    EXPECT_GT(raw_.rfind("\x1b[23;0t"), raw_.rfind("\x1b]2;")) << "popped after the last title";
    ASSERT_TRUE(child_->wait_exit(5s).has_value());
  }
}

// A stop from outside: the shell gets the terminal as it was, and after the
// continue the program has it raw again and shows everything anew: the
// dialogue, and at the final wait the picture screen and the title.
TEST_F(ProgramPty, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  fs::create_directory(dir_ / "out");
  child_.emplace(std::vector<std::string>{QELTO_BINARY}, dir_.path(), 25, 80, nullptr, /*own_group=*/true);
  const pid_t pid = child_->program_pid();
  ASSERT_GT(pid, 0);
  const auto cooked = [this] {
    const auto t = child_->settings();
    return t && (t->c_lflag & ICANON) != 0 && (t->c_lflag & ECHO) != 0;
  };
  const auto raw = [this] {
    const auto t = child_->settings();
    return t && (t->c_lflag & (ICANON | ECHO | ISIG)) == 0;
  };
  // Stops the program, checks what the shell would get, continues it.
  const auto stop_and_continue = [&] {
    ASSERT_TRUE(raw());
    ASSERT_EQ(::kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(
        wait_until([&](const vterm_screen&) { return cooked() && test::process_stopped(pid); }));
    take_until_quiet();  // the bytes written before the settings went back
    EXPECT_FALSE(screen_.alternate_screen());
    EXPECT_TRUE(screen_.cursor_visible());
    EXPECT_EQ(count_in_raw("\x1b[22;0t"), count_in_raw("\x1b[23;0t")) << "the title stack is as it was";
    screen_.feed("\x1b[H\x1b[2J$ fg\r\n");  // what a shell may leave
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
  };

  ASSERT_TRUE(wait_for_row(3, "Save-path:"));
  child_->type("out");
  ASSERT_TRUE(wait_for_row(3, "Save-path: out"));
  stop_and_continue();
  ASSERT_TRUE(wait_until([&](const vterm_screen& s) {
    return raw() && s.row_trimmed(1) == kTitle && s.row_trimmed(3) == "Save-path: out";
  }));
  EXPECT_EQ(screen_.cursor_column(), 15);
  child_->type("/\rgifs/\ra\rb\rc\r");  // the editor goes on where it was
  ASSERT_TRUE(wait_until([](const vterm_screen& s) { return s.bells() >= 1; }));
  ASSERT_TRUE(screen_.alternate_screen());

  const std::size_t titles_before = screen_.titles().size();
  stop_and_continue();
  ASSERT_TRUE(wait_until([&](const vterm_screen& s) {
    return raw() && s.alternate_screen() && s.titles().size() > titles_before;
  }));
  EXPECT_EQ(screen_.titles().back(), "qelto: MOVING.DAT written, press a key");
  EXPECT_FALSE(screen_.cursor_visible());
  child_->type("k");
  const auto status = child_->wait_exit(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "a normal end without GIFs: " << *status;
  EXPECT_EQ(fs::file_size(dir_ / "out" / "MOVING.DAT"), 96000u);
}

TEST_F(ProgramPty, CtrlCBreaksWithExitStatus130) {
  start();
  ASSERT_TRUE(wait_for_row(3, "Save-path:"));
  child_->type("out/\x1b[H\x03");
  ASSERT_TRUE(wait_for_row(4, "Hit any key to return to system"));
  EXPECT_EQ(screen_.row_trimmed(3), "Save-path: out/*Break*");
  std::this_thread::sleep_for(400ms);
  child_->type("q");
  ASSERT_TRUE(wait_until([](const vterm_screen& s) { return s.row_trimmed(5).starts_with("status="); }));
  EXPECT_EQ(screen_.row_trimmed(5), "status=130 same=yes key=[]") << "the key was read";
  EXPECT_FALSE(fs::exists(dir_ / "outMOVING.DAT"));
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(ProgramPty, FatalErrorShowsTheReportAndWaitsForAKey) {
  start();
  ASSERT_TRUE(wait_for_row(3, "Save-path:"));
  child_->type("nodir/\r\r");
  ASSERT_TRUE(wait_for_row(6, "Gif-file to load:"));
  child_->type("a\rb\rc\r");
  // On the graphics mode's 40-column grid (over the picture when the
  // terminal shows it): a line end, the error line wrapping onto a second
  // row, an empty row, then the prompt.
  const auto grid_row = [](const vterm_screen& s, int row) { return s.row_text(row).substr(0, 40); };
  ASSERT_TRUE(wait_until([&](const vterm_screen& s) {
    return grid_row(s, 5).starts_with("Hit any key to return to system");
  }));
  EXPECT_EQ(grid_row(screen_, 2), "Path not found in module QELTO    at add");
  EXPECT_TRUE(grid_row(screen_, 3).starts_with("ress ")) << grid_row(screen_, 3);
  std::this_thread::sleep_for(400ms);
  child_->type("\x1b[B");
  ASSERT_TRUE(wait_until([](const vterm_screen& s) { return s.row_trimmed(2).starts_with("status="); }));
  EXPECT_EQ(screen_.row_trimmed(1), "qelto: cannot create nodir/MOVING.DAT: Path not found (76)")
      << "the start's screen returns blank, then the error stays in plain text";
  EXPECT_EQ(screen_.row_trimmed(2), "status=76 same=yes key=[]");
  EXPECT_TRUE(screen_.cursor_visible());
  EXPECT_FALSE(fs::exists(dir_ / "nodir"));
}

TEST_F(ProgramPty, TerminalIsGivenBackWhenTheProgramIsKilled) {
  struct kill_case {
    const char* name;
    int signal;
  };
  for (const kill_case c : {kill_case{"SIGTERM", SIGTERM}, kill_case{"SIGHUP", SIGHUP}, kill_case{"SIGQUIT", SIGQUIT}}) {
    SCOPED_TRACE(c.name);
    start();
    ASSERT_TRUE(wait_for_row(3, "Save-path:"));
    child_->type("half an answer\x1b[2~");
    ASSERT_TRUE(wait_for_row(3, "Save-path: half an answer"));
    const pid_t pid = program_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, c.signal), 0);
    ASSERT_TRUE(wait_for_status_line());
    bool restored = false;
    for (int row = 1; row <= 25; ++row) {
      const auto text = screen_.row_trimmed(row);
      if (text.find("status=") != std::string::npos) {
        EXPECT_NE(text.find("status=" + std::to_string(128 + c.signal) + " same=yes"), std::string::npos) << text;
        restored = true;
      }
    }
    EXPECT_TRUE(restored);
    EXPECT_TRUE(screen_.cursor_visible());
    ASSERT_TRUE(child_->wait_exit(5s).has_value());
  }
}

}  // namespace
}  // namespace qelto::test
