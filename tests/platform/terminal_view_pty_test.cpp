// The converter on a real pseudo-terminal, seen through a terminal emulator
// (libvterm): the pictures are shown on the alternate screen, a failure in the
// graphics mode is reported over the picture, and the terminal is back on its
// normal screen when the program has ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>

#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"
#include "support/corpus.h"

namespace qelto::test {
namespace {

constexpr std::uint32_t kHalfBlock = 0x2580;
constexpr std::string_view kTitle = "Qelto (Vendrake Moving.dat editor) By Brannewick";
constexpr int kRows = 40, kColumns = 120;  // a 120 x 37 picture from row 2 (1-based)

bool holds(const vterm_screen& screen, std::string_view text) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// A half-block cell in a colour other than black: a picture is in view.
bool shows_picture(const vterm_screen& screen) {
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int column = 1; column <= screen.columns(); ++column) {
      if (screen.character(row, column) != kHalfBlock) continue;
      const rgb fg = screen.foreground(row, column);
      if (fg.red + fg.green + fg.blue != 0) return true;
    }
  }
  return false;
}

class converter_on_pty {
 public:
  // colorterm null: COLORTERM unset, the 256-colour view.
  converter_on_pty(const std::filesystem::path& dir, const char* colorterm)
      : screen_(kRows, kColumns), child_(start(dir, colorterm)) {}

  bool wait(const std::function<bool(const vterm_screen&)>& done,
            std::chrono::milliseconds timeout = 20000ms) {
    return wait_for_screen(
        screen_, [this] { return child_->take_output(); },
        [&](const vterm_screen& s) {
          if (s.alternate_screen() && !saw_picture_) saw_picture_ = shows_picture(s);
          return done(s);
        },
        timeout);
  }

  // Answers the dialogue: save path, load path (the corpus), three GIF names.
  void answer_dialogue(const std::string& save_path) {
    const std::pair<const char*, std::string> answers[] = {
        {"Save-path: ", save_path},
        {"Load-Path: ", std::string(QELTO_CORPUS_DIR) + "/"},
        {"Gif-file to load: ", "giflib-porsche.gif"},
        {"Gif-file to load 2: ", "pil-hopper.gif"},
        {"Gif-file to load 3: ", "giflib-wedge.gif"},
    };
    for (const auto& prompt_and_answer : answers) {
      const char* prompt = prompt_and_answer.first;
      ASSERT_TRUE(wait([&](const vterm_screen& s) { return holds(s, prompt); }))
          << "no prompt " << prompt;
      child_->type(prompt_and_answer.second + "\r");
    }
  }

  // The exit status once the program ended (and its last output is shown), -1 otherwise.
  int exit_status() {
    const auto status = child_->wait_exit(20000ms);
    screen_.feed(child_->take_output());
    if (!status || !WIFEXITED(*status)) return -1;
    return WEXITSTATUS(*status);
  }

  void type(std::string_view keys) { child_->type(keys); }
  const vterm_screen& screen() const { return screen_; }
  bool saw_picture() const { return saw_picture_; }

 private:
  static std::unique_ptr<pty_child> start(const std::filesystem::path& dir, const char* colorterm) {
    // The child inherits this process's environment.
    if (colorterm != nullptr) {
      setenv("COLORTERM", colorterm, 1);
    } else {
      unsetenv("COLORTERM");
    }
    return std::make_unique<pty_child>(std::vector<std::string>{QELTO_BINARY}, dir, kRows,
                                       kColumns);
  }

  vterm_screen screen_;
  std::unique_ptr<pty_child> child_;
  bool saw_picture_ = false;
};

TEST(TerminalViewPty, PicturesShowOnTheAlternateScreenAndTheNormalScreenComesBack) {
  QELTO_SKIP_WITHOUT_CORPUS();
  for (const char* colorterm : {"truecolor", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(colorterm != nullptr ? colorterm : "COLORTERM unset");
    temp_dir dir;
    converter_on_pty run(dir.path(), colorterm);
    run.answer_dialogue("");
    if (HasFatalFailure()) return;

    // The beep of the ending comes on the alternate screen, the display blank.
    ASSERT_TRUE(run.wait([](const vterm_screen& s) { return s.bells() > 0; })) << "no beep";
    EXPECT_TRUE(run.screen().alternate_screen());
    EXPECT_TRUE(run.saw_picture()) << "no coloured cell was ever in view";
    for (const auto& [row, column] : {std::pair{2, 1}, std::pair{20, 60}, std::pair{38, 120}}) {
      EXPECT_EQ(run.screen().character(row, column), kHalfBlock) << row << "," << column;
      EXPECT_EQ(run.screen().foreground(row, column), (rgb{0, 0, 0, false})) << row << "," << column;
    }
    EXPECT_EQ(run.screen().character(1, 1), 0u) << "row 1 is outside the picture";

    std::this_thread::sleep_for(100ms);
    run.type("x");
    EXPECT_EQ(run.exit_status(), 0);
    EXPECT_FALSE(run.screen().alternate_screen());
    EXPECT_TRUE(run.screen().alternate_screen_seen());
    EXPECT_EQ(run.screen().row_trimmed(1), kTitle);
    EXPECT_EQ(std::filesystem::file_size(dir / "MOVING.DAT"), 96000u);
  }
}

TEST(TerminalViewPty, FailureInGraphicsModeIsReportedOverThePicture) {
  temp_dir dir;
  converter_on_pty run(dir.path(), "truecolor");
  run.answer_dialogue("missing/");  // no such directory: error 76 when the data file is made
  if (HasFatalFailure()) return;

  // On the graphics mode's 40-column text grid, from the picture's top left
  // (row 2): a line end, the error line wrapped at 40, a line end, an empty
  // row, the prompt.
  ASSERT_TRUE(run.wait([](const vterm_screen& s) {
    return holds(s, "Hit any key to return to system");
  })) << "no prompt for a key";
  const vterm_screen& screen = run.screen();
  EXPECT_TRUE(screen.alternate_screen());
  EXPECT_EQ(screen.row_text(3).substr(0, 40), "Path not found in module QELTO    at add");
  EXPECT_EQ(screen.row_text(4).substr(0, 5), "ress ");
  EXPECT_EQ(screen.row_text(6).substr(0, 31), "Hit any key to return to system");
  // Where nothing was written, the picture's cells.
  EXPECT_EQ(screen.character(2, 1), kHalfBlock);
  EXPECT_EQ(screen.character(3, 41), kHalfBlock);

  // The report pauses and empties the keyboard queue before it waits.
  std::this_thread::sleep_for(600ms);
  run.type("x");
  EXPECT_EQ(run.exit_status(), 76);
  EXPECT_FALSE(run.screen().alternate_screen());
  EXPECT_TRUE(run.screen().alternate_screen_seen());
}

}  // namespace
}  // namespace qelto::test
