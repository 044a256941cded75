// The converter's closing report on standard error and its exit status, run
// as a program in stream mode on real files: what the game will show of each
// picture, the notes on answers that put files somewhere odd, and where the
// data file went.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/palette_table.h"
#include "driver/program.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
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
    const std::int32_t entry = common::palette_entries()[i];  // 0x00BBGGRR
    for (int shift : {0, 8, 16}) rgb.push_back(static_cast<std::uint8_t>(((entry >> shift) & 63) * 4));
  }
  return rgb;
}

std::vector<std::uint8_t> entries(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::vector<std::uint8_t> kMagenta = {255, 0, 255};

// The fixed colours with entry `index` magenta.
std::vector<std::uint8_t> fixed_but_magenta(int index) {
  auto colours = fixed_colours();
  std::copy(kMagenta.begin(), kMagenta.end(), colours.begin() + 3 * index);
  return colours;
}

// A GIF of one image at (left, top) in `colours` (a table of 2^(bits + 1)
// entries, announced by `packed`), its pixels cycling from `first` through
// `count` indices.
std::vector<std::uint8_t> cycling_gif(std::uint16_t width, std::uint16_t height, std::uint8_t packed,
                                      const std::vector<std::uint8_t>& colours, int first = 0, int count = 16,
                                      std::uint16_t top = 0) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(first + int(i % count));
  const std::uint8_t code_size = colours.size() > 3 * 16 ? 8 : 4;
  return gif_fixture().header().screen(width, height, packed).colour_table(colours).image(0, top, width, height)
      .pixels(code_size, pixels).trailer().bytes();
}

std::vector<std::uint8_t> sixteen_colour_gif(std::uint16_t width, std::uint16_t height,
                                             const std::vector<std::uint8_t>& colours = fixed_colours()) {
  return cycling_gif(width, height, 0x83, colours);
}

// Leaves palette entries the next picture must not read: in the fixed colours
// for every index it draws, magenta at index 5 (which it leaves out) and at
// 16..255. A picture the game shows as made, so it gets no line.
std::vector<std::uint8_t> filler_gif() {
  auto colours = fixed_but_magenta(5);
  for (int i = 16; i < 256; ++i) colours.insert(colours.end(), kMagenta.begin(), kMagenta.end());
  std::vector<std::uint8_t> pixels(320 * 200);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 16 == 5 ? 6 : i % 16);
  return gif_fixture().header().screen(320, 200, 0x87).colour_table(colours).image(0, 0, 320, 200)
      .pixels(8, pixels).trailer().bytes();
}

// 100 x 10 declared, with data for 8 rows more: 1,000 pixels of index 1,
// then 800 of index 200 below the image (entry 200 the fixed colour 8 that
// the game shows for it).
std::vector<std::uint8_t> drawn_past_height_gif() {
  std::vector<std::uint8_t> colours;
  for (int i = 0; i < 16; ++i) colours = entries({colours, fixed_colours()});
  std::vector<std::uint8_t> pixels(1000, 1);
  pixels.resize(1800, 200);
  return gif_fixture().header().screen(100, 10, 0x87).colour_table(colours).image(0, 0, 100, 10)
      .pixels(8, pixels).trailer().bytes();
}

// gifs/ holds the pictures the cases name; out/ is empty.
void make_files(const fs::path& dir) {
  fs::create_directory(dir / "out");
  const fs::path gifs = dir / "gifs";
  fs::create_directories(gifs / "folder.gif");
  fs::create_directories(gifs / "sub");
  const auto fixed = fixed_colours();
  const auto exact = sixteen_colour_gif(320, 200);
  const auto wide = sixteen_colour_gif(400, 250);
  write_file(gifs / "exact.gif", exact);
  write_file(gifs / "sub" / "exact.gif", exact);
  write_file(gifs / "filler.gif", filler_gif());
  std::vector<std::uint8_t> all_indices(320 * 200);
  for (std::size_t i = 0; i < all_indices.size(); ++i) all_indices[i] = static_cast<std::uint8_t>(i % 256);
  write_file(gifs / "full.gif", simple_gif(320, 200, all_indices, 8));
  write_file(gifs / "wide.gif", wide);
  write_file(gifs / "my pic.gif", wide);
  write_file(gifs / "a\x01.gif", wide);
  write_file(gifs / "-dash.gif", wide);
  write_file(gifs / "it's.gif", wide);
  write_file(gifs / "other.gif", sixteen_colour_gif(320, 200, fixed_but_magenta(3)));
  write_file(gifs / "photo.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  write_file(gifs / "photo.jpg", {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0});
  write_file(gifs / "notes.txt", {'G', 'I', 'P', 'S', 'Y', '\n'});
  write_file(gifs / "cut.gif", std::vector<std::uint8_t>(exact.begin(), exact.begin() + exact.size() / 2));
  // A table of 4 entries (the fixed colours 0..3), pixels cycling 0..5.
  write_file(gifs / "short.gif",
             cycling_gif(64, 64, 0x81, std::vector<std::uint8_t>(fixed.begin(), fixed.begin() + 12), 0, 6));
  // 50 x 4 at top 65,535, row -1 to the decoder: 3 rows of 4 on the screen.
  write_file(gifs / "high.gif", cycling_gif(50, 4, 0x83, fixed_colours(), 1, 15, 65535));
  write_file(gifs / "long.gif", drawn_past_height_gif());
  // The fixed colours in reverse order.
  std::vector<std::uint8_t> reversed;
  for (int i = 15; i >= 0; --i) reversed.insert(reversed.end(), fixed.begin() + 3 * i, fixed.begin() + 3 * i + 3);
  write_file(gifs / "reversed.gif", sixteen_colour_gif(320, 200, reversed));
  // A table of 32: black, then the fixed colours, then black; pixels 1..16.
  write_file(gifs / "padded.gif", cycling_gif(320, 200, 0x84,
                                              entries({{0, 0, 0}, fixed_colours(), std::vector<std::uint8_t>(45, 0)}), 1, 16));
  write_file(gifs / "big.gif", gif_fixture().header().screen(1920, 1280, 0x83).colour_table(fixed_colours())
                                   .image(0, 0, 1920, 1280).pixels(4, std::vector<std::uint8_t>(64, 1)).trailer().bytes());
  write_file(gifs / "local.gif", gif_fixture().header().screen(320, 200, 0x83).colour_table(fixed_colours())
                                     .image(0, 0, 320, 200, 0x83).colour_table(fixed_colours())
                                     .pixels(4, std::vector<std::uint8_t>(64, 1)).trailer().bytes());
}

// What the report says of one picture, whichever slot it is in: the lines
// without their "Picture N " (the slot's number goes there).
struct picture_case {
  const char* name;            // the answer
  std::vector<std::string> lines;
  const char* fifo_of = nullptr;  // read through a FIFO fed with the bytes of this file of gifs/
};

const std::string kWrote = "Wrote out/MOVING.DAT (3 pictures, 96,000 bytes)\n";

// A FIFO that a writer fills with `bytes`, as `cat a.gif > fifo &` would.
// The test holds a reader of its own, so that the writer gets its end at
// once and what it wrote waits in the pipe for the converter; letting it go
// ends a writer still waiting for room (EPIPE).
class fed_fifo {
 public:
  fed_fifo(const fs::path& path, std::vector<std::uint8_t> bytes) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The writer's end is open before the converter starts: a FIFO without
    // one reads as ended, whenever the writer's thread would have come.
    const int fd = reader_ >= 0 ? ::open(path.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    writer_ = std::jthread([fd, bytes = std::move(bytes)] {
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      for (std::size_t at = 0; fd >= 0 && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += std::size_t(n);
      }
      if (fd >= 0) ::close(fd);
    });
  }
  ~fed_fifo() {
    if (reader_ >= 0) ::close(reader_);
  }
  fed_fifo(const fed_fifo&) = delete;
  fed_fifo& operator=(const fed_fifo&) = delete;
  bool made() const { return reader_ >= 0; }

 private:
  int reader_ = -1;
  std::jthread writer_;  // joined once the destructor has let the reader go
};

// Each picture's lines are the same in slot 1, after a blank display with the
// fixed palette, and in slot 3, after two pictures that left other colours in
// the palette entries it does not set.
TEST(ClosingReport, JudgesEachPictureAloneInEverySlot) {
  const std::string wide_loss = "was converted with loss: parts outside 320 x 200 (36,000 of 100,000 pixels); "
                                "make it game-ready with: movingdat prepare ";
  const std::string in_order = "will show other colours in the game: its colours are the game's 16 in another order: "
                               "movingdat prepare puts them in order; make it game-ready with: movingdat prepare ";
  const picture_case cases[] = {
      {"exact.gif", {}},
      {"full.gif",
       {"(gifs/full.gif) was converted with loss: colour indices above 15 (60,000 pixels); make it game-ready "
        "with: movingdat prepare gifs/full.gif -o full-game.gif",
        "(gifs/full.gif) will show other colours in the game: the GIF's colours differ from the fixed palette "
        "for indices 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15; make it game-ready with: movingdat "
        "prepare gifs/full.gif -o full-game.gif"}},
      {"wide.gif", {"(gifs/wide.gif) " + wide_loss + "gifs/wide.gif -o wide-game.gif"}},
      {"other.gif",
       {"(gifs/other.gif) will show other colours in the game: the GIF's colours differ from the fixed palette for "
        "index 3; make it game-ready with: movingdat prepare gifs/other.gif -o other-game.gif"}},
      // Indices 4 and 5 lie beyond its table: they have no colour of the GIF's.
      {"short.gif", {}},
      {"high.gif",
       {"(gifs/high.gif) was converted with loss: parts outside 320 x 200 (50 of 200 pixels); make it game-ready "
        "with: movingdat prepare gifs/high.gif -o high-game.gif"}},
      {"long.gif",
       {"(gifs/long.gif) was converted with loss: colour indices above 15 (800 pixels); make it game-ready with: "
        "movingdat prepare gifs/long.gif -o long-game.gif"}},
      // No way out: movingdat prepare reads regular files only.
      {"fifo.gif",
       {"(gifs/fifo.gif) was converted with loss: parts outside 320 x 200 (36,000 of 100,000 pixels)"}, "wide.gif"},
      {"reversed.gif", {"(gifs/reversed.gif) " + in_order + "gifs/reversed.gif -o reversed-game.gif"}},
      {"padded.gif",
       {"(gifs/padded.gif) was converted with loss: colour indices above 15 (4,000 pixels); make it game-ready "
        "with: movingdat prepare gifs/padded.gif -o padded-game.gif",
        "(gifs/padded.gif) " + in_order + "gifs/padded.gif -o padded-game.gif"}},
      {"big.gif",
       {"(gifs/big.gif) was not loaded: 1920 x 1280 is larger than the game's 320 x 200 screen (-5); make it "
        "game-ready with: movingdat prepare gifs/big.gif -o big-game.gif"}},
      {"local.gif",
       {"(gifs/local.gif) was not loaded: the image has a local colour table (-5); make it game-ready with: "
        "movingdat prepare gifs/local.gif -o local-game.gif"}},
      {"cut.gif", {"(gifs/cut.gif) was not loaded: end of data (-1)"}},
      // A picture of another kind: prepare reads it.
      {"photo.png",
       {"(gifs/photo.png) was not loaded: not a GIF file (-3), but a PNG image; make it game-ready with: "
        "movingdat prepare gifs/photo.png -o photo-game.gif"}},
      {"photo.jpg",
       {"(gifs/photo.jpg) was not loaded: not a GIF file (-3), but a JPEG image; make it game-ready with: "
        "movingdat prepare gifs/photo.jpg -o photo-game.gif"}},
      {"notes.txt", {"(gifs/notes.txt) was not loaded: not a GIF file (-3)"}},
      {"folder.gif", {"(gifs/folder.gif) was not loaded: is a directory (105)"}},
      {"missing.gif", {"(gifs/missing.gif) was not loaded: file not found (102)"}},
      // The names in the hint as the shell takes them, after the lookup.
      {"WIDE.GIF", {"(gifs/wide.gif) " + wide_loss + "gifs/wide.gif -o wide-game.gif"}},
      {"my pic.gif", {"(gifs/my pic.gif) " + wide_loss + "'gifs/my pic.gif' -o 'my pic-game.gif'"}},
      {"a\x01.gif", {"(gifs/a\\x01.gif) " + wide_loss + "$'gifs/a\\x01.gif' -o $'a\\x01-game.gif'"}},
      {"-dash.gif", {"(gifs/-dash.gif) " + wide_loss + "gifs/-dash.gif -o ./-dash-game.gif"}},
      {"it's.gif", {"(gifs/it's.gif) " + wide_loss + "'gifs/it'\\''s.gif' -o 'it'\\''s-game.gif'"}},
  };
  for (const picture_case& c : cases) {
    for (const int slot : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + " in slot " + std::to_string(slot));
      temp_dir dir;
      make_files(dir.path());
      std::optional<fed_fifo> fifo;
      if (c.fifo_of != nullptr) {
        fifo.emplace(dir / "gifs" / c.name, read_file(dir / "gifs" / c.fifo_of));
        ASSERT_TRUE(fifo->made());
      }
      const std::string names[3] = {slot == 1 ? c.name : "filler.gif", "filler.gif", slot == 3 ? c.name : "filler.gif"};
      const auto run = run_qelto("out/\ngifs/\n" + names[0] + "\n" + names[1] + "\n" + names[2] + "\n", dir.path());
      std::string err;
      bool not_loaded = false;
      for (const std::string& line : c.lines) {
        err += "Picture " + std::to_string(slot) + " " + line + "\n";
        not_loaded = not_loaded || line.find(") was not loaded: ") != std::string::npos;
      }
      EXPECT_EQ(run.err, err + kWrote);
      EXPECT_EQ(run.exit_status, not_loaded ? 1 : 0);
    }
  }
}

// The notes on answers that put files somewhere odd, with the answers as the
// converter looks them up, and where the data file went.
struct answers_case {
  const char* name;
  std::vector<std::string> answers;  // save path, load path, three GIF names
  std::function<void(const fs::path&)> prepare;  // beyond make_files
  int exit_status;
  std::string err;         // standard error, exactly
  const char* data_file;   // where the 96,000 bytes are
};

TEST(ClosingReport, TellsWhereTheFilesWent) {
  const answers_case cases[] = {
      {"a load path naming a directory without its separator",
       {"out/", "gifs", "exact.gif", "/exact.gif", "exact.gif"}, {}, 1,
       "Picture 1 (gifsexact.gif) was not loaded: file not found (102); the load path \"gifs\" is a directory, "
       "and the name was joined to it as \"gifsexact.gif\" (answer \"gifs/\" to read from inside it)\n"
       "Picture 3 (gifsexact.gif) was not loaded: file not found (102); the load path \"gifs\" is a directory, "
       "and the name was joined to it as \"gifsexact.gif\" (answer \"gifs/\" to read from inside it)\n" + kWrote,
       "out/MOVING.DAT"},
      {"... in other letters, found as the directory", {"out/", "GIFS", "exact.gif", "/exact.gif", "/exact.gif"}, {}, 1,
       "Picture 1 (GIFSexact.gif) was not loaded: file not found (102); the load path \"GIFS\" is a directory, "
       "and the name was joined to it as \"GIFSexact.gif\" (answer \"GIFS/\" to read from inside it)\n" + kWrote,
       "out/MOVING.DAT"},
      {"... with its parts separated by backslashes", {"out/", "gifs\\sub", "exact.gif", "\\exact.gif", "\\exact.gif"},
       {}, 1,
       "Picture 1 (gifs/subexact.gif) was not loaded: file not found (102); the load path \"gifs\\sub\" is a "
       "directory, and the name was joined to it as \"gifs/subexact.gif\" (answer \"gifs\\sub\\\" to read from "
       "inside it)\n" + kWrote,
       "out/MOVING.DAT"},
      {"... read up to a NUL", {"out/", std::string("gifs\0/x", 7), "exact.gif", "exact.gif", "exact.gif"}, {}, 1,
       [] {
         std::string err;
         for (const char* n : {"1", "2", "3"})
           err += std::string("Picture ") + n + " (gifs) was not loaded: is a directory (105); the load path \"gifs\" "
                  "is a directory, and the name was joined to it as \"gifs\" (answer \"gifs/\" to read from inside it)\n";
         return err + kWrote;
       }(),
       "out/MOVING.DAT"},
      // The load path alone is a directory; the answer that was missing is the name.
      {"an empty GIF name", {"out/", "gifs", "/exact.gif", "", "/exact.gif"}, {}, 1,
       "Picture 2 (gifs) was not loaded: no GIF name was given (the answer was empty)\n" + kWrote,
       "out/MOVING.DAT"},
      {"a load path ending in a backslash gets no note", {"out/", "gifs\\", "exact.gif", "exact.gif", "nope.gif"}, {}, 1,
       "Picture 3 (gifs/nope.gif) was not loaded: file not found (102)\n" + kWrote, "out/MOVING.DAT"},
      {"a load path that is no directory gets no note",
       {"out/", "gifs/ex", "act.gif", "act.gif", "tra.gif"}, {}, 1,
       "Picture 3 (gifs/extra.gif) was not loaded: file not found (102)\n" + kWrote, "out/MOVING.DAT"},
      {"a save path naming a directory without its separator",
       {"out", "gifs/", "exact.gif", "exact.gif", "exact.gif"}, {}, 0,
       "Note: the save path \"out\" is a directory; the data file was written beside it as \"outMOVING.DAT\" "
       "(answer \"out/\" to write into the directory)\n"
       "Wrote outMOVING.DAT (3 pictures, 96,000 bytes)\n",
       "outMOVING.DAT"},
      {"... in other letters, found as the directory", {"OUT", "gifs/", "exact.gif", "exact.gif", "exact.gif"}, {}, 0,
       "Note: the save path \"OUT\" is a directory; the data file was written beside it as \"OUTMOVING.DAT\" "
       "(answer \"OUT/\" to write into the directory)\n"
       "Wrote OUTMOVING.DAT (3 pictures, 96,000 bytes)\n",
       "OUTMOVING.DAT"},
      {"... with its parts separated by backslashes", {"gifs\\sub", "gifs/", "exact.gif", "exact.gif", "exact.gif"}, {},
       0,
       "Note: the save path \"gifs\\sub\" is a directory; the data file was written beside it as "
       "\"gifs/subMOVING.DAT\" (answer \"gifs\\sub\\\" to write into the directory)\n"
       "Wrote gifs/subMOVING.DAT (3 pictures, 96,000 bytes)\n",
       "gifs/subMOVING.DAT"},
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
  for (const answers_case& c : cases) {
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
