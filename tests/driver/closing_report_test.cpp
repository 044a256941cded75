// The converter's closing report on standard error and its exit status, run
// as a program in stream mode on real files: what the game will show of each
// picture, the notes on answers that put files somewhere odd, and where the
// data file went.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "driver/palette_table.h"
#include "driver/program.h"
#include "support/child_process.h"
#include "support/gif_codes.h"
#include "support/run_program.h"
#include "support/syscall_fault.h"
#include "support/temp_dir.h"

namespace qelto::test {
namespace {

namespace fs = std::filesystem;

// The game's sixteen colours as a GIF colour table (6-bit components times 4).
std::vector<std::uint8_t> fixed_colours() {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 16; ++i) {
    const std::int32_t entry = driver::palette_entries()[i];  // 0x00BBGGRR
    for (int shift : {0, 8, 16}) rgb.push_back(static_cast<std::uint8_t>(((entry >> shift) & 63) * 4));
  }
  return rgb;
}

// A GIF in the fixed colours (or `colours`) whose pixels cycle through 0..15.
std::vector<std::uint8_t> sixteen_colour_gif(std::uint16_t width, std::uint16_t height,
                                             std::vector<std::uint8_t> colours = fixed_colours()) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 16);
  return gif_fixture().header().screen(width, height, 0x83).colour_table(colours).image(0, 0, width, height)
      .pixels(4, pixels).trailer().bytes();
}

// 320 x 200 pixels cycling through 0..255, in the test colour table.
std::vector<std::uint8_t> full_colour_gif() {
  std::vector<std::uint8_t> pixels(320 * 200);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 256);
  return simple_gif(320, 200, pixels, 8);
}

// Beside the answers' own directories: gifs/ holds exact.gif, full.gif
// (256 colours), wide.gif (400 x 250), other.gif (index 3 is magenta),
// cut.gif (exact.gif cut in half) and the directory folder.gif; out/ is empty.
void make_files(const fs::path& dir) {
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "gifs");
  fs::create_directory(dir / "gifs" / "folder.gif");
  const auto exact = sixteen_colour_gif(320, 200);
  write_file(dir / "gifs" / "exact.gif", exact);
  write_file(dir / "gifs" / "full.gif", full_colour_gif());
  write_file(dir / "gifs" / "wide.gif", sixteen_colour_gif(400, 250));
  auto magenta = fixed_colours();
  magenta[9] = 255, magenta[10] = 0, magenta[11] = 255;
  write_file(dir / "gifs" / "other.gif", sixteen_colour_gif(320, 200, magenta));
  write_file(dir / "gifs" / "cut.gif", std::vector<std::uint8_t>(exact.begin(), exact.begin() + exact.size() / 2));
}

struct report_case {
  const char* name;
  std::vector<std::string> answers;  // save path, load path, three GIF names
  std::function<void(const fs::path&)> prepare;  // beyond make_files
  int exit_status;
  std::string err;         // standard error, exactly
  const char* data_file;   // where the 96,000 bytes are
};

const std::string kWrote = "Wrote out/MOVING.DAT (3 pictures, 96,000 bytes)\n";

TEST(ClosingReport, TellsWhatTheGameShowsAndWhereTheFileWent) {
  const report_case cases[] = {
      {"exact pictures get no line", {"out/", "gifs/", "exact.gif", "exact.gif", "exact.gif"}, {}, 0, kWrote,
       "out/MOVING.DAT"},
      {"each kind of line in picture order",
       {"out/", "gifs/", "full.gif", "wide.gif", "other.gif"}, {}, 0,
       "Picture 1 (gifs/full.gif) was converted with loss: colour indices above 15 (60,000 pixels)\n"
       "Picture 1 (gifs/full.gif) will show other colours in the game: the GIF's colours differ from the fixed "
       "palette for indices 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15\n"
       "Picture 2 (gifs/wide.gif) was converted with loss: parts outside 320 x 200 (36,000 of 100,000 pixels)\n"
       "Picture 3 (gifs/other.gif) will show other colours in the game: the GIF's colours differ from the fixed "
       "palette for index 3\n" + kWrote,
       "out/MOVING.DAT"},
      {"pictures not loaded make the status 1",
       {"out/", "gifs/", "cut.gif", "folder.gif", "missing.gif"}, {}, 1,
       "Picture 1 (gifs/cut.gif) was not loaded: end of data (-1)\n"
       "Picture 2 (gifs/folder.gif) was not loaded: is a directory (105)\n"
       "Picture 3 (gifs/missing.gif) was not loaded: file not found (102)\n" + kWrote,
       "out/MOVING.DAT"},
      {"a load path naming a directory without its separator",
       {"out/", "gifs", "exact.gif", "/exact.gif", "exact.gif"}, {}, 1,
       "Picture 1 (gifsexact.gif) was not loaded: file not found (102); the load path \"gifs\" is a directory, "
       "and the name was joined to it as \"gifsexact.gif\" (answer \"gifs/\" to read from inside it)\n"
       "Picture 3 (gifsexact.gif) was not loaded: file not found (102); the load path \"gifs\" is a directory, "
       "and the name was joined to it as \"gifsexact.gif\" (answer \"gifs/\" to read from inside it)\n" + kWrote,
       "out/MOVING.DAT"},
      {"a load path that is no directory gets no note",
       {"out/", "gifs/ex", "act.gif", "act.gif", "tra.gif"}, {}, 1,
       "Picture 3 (gifs/extra.gif) was not loaded: file not found (102)\n" + kWrote, "out/MOVING.DAT"},
      {"a save path naming a directory without its separator",
       {"out", "gifs/", "exact.gif", "exact.gif", "exact.gif"}, {}, 0,
       "Note: the save path \"out\" is a directory; the data file was written beside it as \"outMOVING.DAT\" "
       "(answer \"out/\" to write into the directory)\n"
       "Wrote outMOVING.DAT (3 pictures, 96,000 bytes)\n",
       "outMOVING.DAT"},
      {"a save path ending in the data file's name",
       {"out/MOVING.DAT", "gifs/", "exact.gif", "exact.gif", "exact.gif"}, {}, 0,
       "Note: the save path \"out/MOVING.DAT\" already ends in MOVING.DAT, and the data file's name was added "
       "to it: \"out/MOVING.DATMOVING.DAT\" (answer \"out/\" to write \"out/MOVING.DAT\")\n"
       "Wrote out/MOVING.DATMOVING.DAT (3 pictures, 96,000 bytes)\n",
       "out/MOVING.DATMOVING.DAT"},
      {"the data file's name alone, in small letters",
       {"moving.dat", "gifs/", "exact.gif", "exact.gif", "exact.gif"}, {}, 0,
       "Note: the save path \"moving.dat\" already ends in MOVING.DAT, and the data file's name was added "
       "to it: \"moving.datMOVING.DAT\" (answer an empty line to write \"MOVING.DAT\")\n"
       "Wrote moving.datMOVING.DAT (3 pictures, 96,000 bytes)\n",
       "moving.datMOVING.DAT"},
      {"a save path with its backslash, or empty, gets no note",
       {"out\\", "gifs/", "exact.gif", "exact.gif", "exact.gif"}, {}, 0,
       "Wrote out/MOVING.DAT (3 pictures, 96,000 bytes)\n", "out/MOVING.DAT"},
      {"an empty save path", {"", "gifs/", "exact.gif", "exact.gif", "exact.gif"}, {}, 0,
       "Wrote MOVING.DAT (3 pictures, 96,000 bytes)\n", "MOVING.DAT"},
      {"control bytes of the answers are shown escaped",
       {"out/\x7f", "gifs/", "\x1b]2;x\a.gif", "exact.gif", "exact.gif"}, {}, 1,
       "Picture 1 (gifs/\\x1B]2;x\\x07.gif) was not loaded: file not found (102)\n"
       "Wrote out/\\x7FMOVING.DAT (3 pictures, 96,000 bytes)\n",
       "out/\x7fMOVING.DAT"},
      {"a save path that names a file prefix", {"out/old", "gifs/", "exact.gif", "exact.gif", "exact.gif"},
       [](const fs::path& dir) { write_file(dir / "out" / "old", std::vector<std::uint8_t>{1}); }, 0,
       "Wrote out/oldMOVING.DAT (3 pictures, 96,000 bytes)\n", "out/oldMOVING.DAT"},
  };
  for (const report_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    make_files(dir.path());
    if (c.prepare) c.prepare(dir.path());
    std::string input;
    for (const std::string& answer : c.answers) input += answer + "\n";
    const auto run = run_qelto(input, dir.path());
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(run.out.ends_with("\aQelto (Vendrake Moving.dat editor) By Brannewick\r\n"))
        << "standard output carries the dialogue only";
    std::error_code ec;
    EXPECT_EQ(fs::file_size(dir / c.data_file, ec), 96000u) << c.data_file;
  }
}

// The run lets its data file go at the very end (the descriptor that holds
// the lock); a failure there is the run's, and no report says the file was
// written. The program runs in a child of the test, with every descriptor
// below kData taken, so that the data file gets kData and its hold the next.
TEST(ClosingReport, NoneWhenTheDataFileCannotBeLetGo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime opens pipes of its own during the run, so the descriptor cannot be known";
#endif
  constexpr int kData = 64;
  temp_dir dir;
  make_files(dir.path());
  std::ofstream(dir / "answers") << "out/\ngifs/\nexact.gif\nexact.gif\nexact.gif\n";
  const child_status status = run_in_child([&] {
    if (::chdir(dir.path().c_str()) != 0) return kChildSetupFailed;
    const int in = ::open("answers", O_RDONLY | O_CLOEXEC);
    const int out = ::open("stdout", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open("stderr", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0 || err < 0) return kChildSetupFailed;
    // Installed first: a sanitizer runtime may open and close descriptors
    // of its own while the filter goes in.
    if (!install_syscall_fault({SYS_close, EIO, std::pair{0u, std::uint32_t{kData + 1}}}))
      return kChildSetupFailed;
    for (int fd = ::open("/dev/null", O_RDONLY); fd < kData - 1; fd = ::open("/dev/null", O_RDONLY)) {
      if (fd < 0) return kChildSetupFailed;
    }
    if (::fcntl(kData, F_GETFD) != -1 || ::fcntl(kData + 1, F_GETFD) != -1) return kChildSetupFailed;
    return driver::run_program(in, out, err);
  });
  if (status.exit_code == kChildSetupFailed) GTEST_SKIP() << "no seccomp filter";
  EXPECT_EQ(status.exit_code, 57);
  std::ifstream err(dir / "stderr");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), "qelto: cannot close out/MOVING.DAT: Device I/O error (57)\n");
  EXPECT_EQ(fs::file_size(dir / "out" / "MOVING.DAT"), 96000u);
}

}  // namespace
}  // namespace qelto::test
