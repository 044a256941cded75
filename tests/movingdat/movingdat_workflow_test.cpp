// The modder's whole job through movingdat: batches, one picture replaced,
// the standard streams, the notes and summaries each run prints, and the
// preview of a GIF and of an image on a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <stdexcept>
#include <chrono>
#include <string>
#include <vector>

#include "gif/gif_writer.h"
#include "pictures/fixed_colours.h"
#include "platform/surface_renderer.h"
#include "support/file_bytes.h"
#include "support/image_fixtures.h"
#include "support/pty.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace qelto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bytes = std::vector<std::uint8_t>;
using test::read_file;
using test::write_file;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::size_t kRecord = 32000;

test::program_result movingdat(const fs::path& cwd, const std::vector<std::string>& args,
                               std::string_view input = "") {
  return test::run_program(QELTO_MOVINGDAT, input, cwd, args);
}

// A 320 x 200 GIF in the fixed colours, indices from `seed` (0..15).
void save_screen_gif(const fs::path& path, std::uint32_t seed) {
  bytes indices = test::random_bytes(std::size_t{kWidth} * kHeight, seed);
  for (auto& i : indices) i &= 15;
  gif::save_gif(path, gif::make_gif_image(kWidth, kHeight, pictures::fixed_colours(), indices));
}

// A binary PPM of a smooth ramp: read by movingdat's own reader.
bytes ramp_ppm(int width, int height) {
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  bytes file(header.begin(), header.end());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      file.insert(file.end(), {std::uint8_t(x * 255 / width), std::uint8_t(y * 255 / height), 90});
  return file;
}

// The files every case below may use.
void make_inputs(const fs::path& dir) {
  save_screen_gif(dir / "a.gif", 1);
  save_screen_gif(dir / "b.gif", 2);
  save_screen_gif(dir / "c.gif", 3);
  write_file(dir / "wide.ppm", ramp_ppm(640, 360));  // 16:9 on the 4:3 screen
  write_file(dir / "bad.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  std::vector<gif::rgb8> thirty_two = pictures::fixed_colours();
  thirty_two.resize(32, gif::rgb8{200, 100, 50});
  bytes high(std::size_t{kWidth} * kHeight, 20);
  gif::save_gif(dir / "high.gif", gif::make_gif_image(kWidth, kHeight, thirty_two, high));
  write_file(dir / "one.dat", bytes(kRecord, 0));
}

// A command line, its exit status, and the words standard output and standard
// error must carry, in this order; `not_said` must be in neither.
struct words_case {
  std::vector<std::string> args;
  int status;
  std::vector<std::string> out;
  std::vector<std::string> err;
  std::vector<std::string> not_said = {};
};

void expect_in_order(const std::string& text, const std::vector<std::string>& words) {
  std::size_t at = 0;
  for (const std::string& w : words) {
    const std::size_t found = text.find(w, at);
    EXPECT_NE(found, std::string::npos) << "want \"" << w << "\" in\n" << text;
    if (found != std::string::npos) at = found + w.size();
  }
}

TEST(MovingdatWorkflow, EachRunSaysWhatItDidAndTheWayOut) {
  const words_case cases[] = {
      // The crop note names the way to keep everything.
      {{"prepare", "wide.ppm", "-o", "w.gif"}, 0, {"wrote w.gif (320 x 200 from wide.ppm"},
       {"movingdat: wide.ppm: cropped 25 % from the left and right (keep everything with --fit "
        "fit, or choose the part with --crop)\n"}},
      {{"prepare", "wide.ppm", "-o", "w.gif", "--fit", "fit"}, 0, {"fit, centre, 4:3"}, {},
       {"cropped"}},
      {{"prepare", "wide.ppm", "-o", "w.gif", "--crop", "center"}, 0, {"fill, centre, 4:3"}, {}},
      // A batch: each image on its own line, a bad one among them, a summary.
      {{"prepare", "a.gif", "bad.png", "b.gif", "-o", "batch/"}, 1,
       {"wrote batch/a.gif (320 x 200 from a.gif", "wrote batch/b.gif (320 x 200 from b.gif"},
       {"movingdat: bad.png: not an image", "movingdat: prepared 2 of 3 images; failed: bad.png\n"}},
      {{"prepare", "a.gif", "b.gif", "-o", "two/"}, 0,
       {"wrote two/a.gif", "wrote two/b.gif", "prepared 2 images into two/\n"}, {}},
      // -q keeps the errors only.
      {{"prepare", "a.gif", "bad.png", "-o", "quiet/", "-q"}, 1, {},
       {"movingdat: bad.png: ", "failed: bad.png"}, {"wrote"}},
      {{"palette", "-o", "p.gpl", "-q"}, 0, {}, {}, {"wrote"}},
      {{"unpack", "one.dat", "-o", "u/", "-q"}, 0, {}, {}, {"wrote"}},
      {{"check", "-q", "a.gif", "high.gif", "bad.png"}, 1,
       {"high.gif: converts with loss: colour indices above 15",
        "bad.png: does not convert: not a GIF file (-3)\n"},
       {}, {"a.gif:", "decoder:"}},
      {{"check", "one.dat"}, 1,
       {"one.dat: does not convert: not a GIF file (-3); if it is the game's data file, see its "
        "pictures with: movingdat view one.dat\n"},
       {}},
      {{"check", "a.gif", "nothere.gif", "."}, 1,
       {"a.gif: converts without loss\n", "nothere.gif: does not convert: file not found (102)\n",
        ".: does not convert: is a directory (105)\n"},
       {}},
      // An existing target is refused before any image is read.
      {{"prepare", "bad.png", "-o", "a.gif"}, 1, {}, {"not overwriting a.gif"}, {"bad.png:"}},
      {{"pack", "a.gif", "bad.png", "c.gif", "-o", "one.dat"}, 1, {}, {"not overwriting one.dat"},
       {"bad.png:"}},
      // replace wants the game's whole file.
      {{"replace", "one.dat", "1", "a.gif"}, 1, {},
       {"movingdat: one.dat: holds 1 picture (32,000 bytes), want the game's three (96,000 "
        "bytes): make one with movingdat pack\n"}},
      {{"replace", "nothere.dat", "1", "a.gif"}, 1, {}, {"nothere.dat: cannot open"}},
  };
  for (const words_case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    test::temp_dir dir;
    make_inputs(dir.path());
    const auto r = movingdat(dir.path(), c.args);
    EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
    expect_in_order(r.out, c.out);
    expect_in_order(r.err, c.err);
    for (const std::string& w : c.not_said)
      EXPECT_EQ((r.out + r.err).find(w), std::string::npos) << "\"" << w << "\" in\n"
                                                             << r.out << r.err;
  }
}

// The bad image in the middle of a batch costs only its own GIF; the
// directory named with its "/" is made.
TEST(MovingdatWorkflow, ABatchGoesOnPastABadImage) {
  test::temp_dir dir;
  make_inputs(dir.path());
  const auto r = movingdat(dir.path(), {"prepare", "a.gif", "bad.png", "wide.ppm", "-o", "new/sub/"});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "new/sub/a.gif"));
  EXPECT_TRUE(fs::is_regular_file(dir / "new/sub/wide.gif"));
  EXPECT_FALSE(fs::exists(dir / "new/sub/bad.gif"));
  // Each the same bytes as prepared alone.
  ASSERT_EQ(movingdat(dir.path(), {"prepare", "wide.ppm", "-o", "alone.gif"}).exit_status, 0);
  EXPECT_EQ(read_file(dir / "new/sub/wide.gif"), read_file(dir / "alone.gif"));
  // Again: every existing GIF is refused before anything is read.
  const auto again = movingdat(dir.path(), {"prepare", "a.gif", "wide.ppm", "-o", "new/sub/"});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_NE(again.err.find("not overwriting new/sub/a.gif, new/sub/wide.gif"), std::string::npos)
      << again.err;
}

// replace gives the bytes pack gives for the three pictures, and keeps the
// other two records of any data file byte for byte.
TEST(MovingdatWorkflow, ReplaceIsPackOfTheThree) {
  test::temp_dir dir;
  make_inputs(dir.path());
  ASSERT_EQ(movingdat(dir.path(), {"pack", "a.gif", "b.gif", "c.gif", "-o", "M.DAT"}).exit_status, 0);
  ASSERT_EQ(movingdat(dir.path(), {"pack", "a.gif", "wide.ppm", "c.gif", "-o", "want.dat"}).exit_status,
            0);
  const auto r = movingdat(dir.path(), {"replace", "M.DAT", "2", "wide.ppm"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "wrote M.DAT (picture 2 from wide.ppm, the other two kept; fill, centre, 4:3, "
                   "diffusion)\n");
  EXPECT_EQ(read_file(dir / "M.DAT"), read_file(dir / "want.dat"));

  // Records that no pack would write (any bytes) stay as they are.
  const bytes noise = test::random_bytes(3 * kRecord, 9);
  write_file(dir / "noise.dat", noise);
  fs::create_symlink("noise.dat", dir / "link.dat");
  const bytes wanted = read_file(dir / "want.dat");  // record 2 is wide.ppm's
  for (const int n : {1, 3}) {
    const bytes before = read_file(dir / "noise.dat");
    ASSERT_EQ(movingdat(dir.path(), {"replace", "link.dat", std::to_string(n), "wide.ppm"}).exit_status,
              0);
    const bytes after = read_file(dir / "noise.dat");
    ASSERT_EQ(after.size(), 3 * kRecord);
    for (int p = 1; p <= 3; ++p) {
      const auto expected = p == n ? wanted.begin() + kRecord : before.begin() + (p - 1) * kRecord;
      EXPECT_TRUE(std::equal(after.begin() + (p - 1) * kRecord, after.begin() + p * kRecord, expected))
          << "replace " << n << ", record " << p;
    }
  }
  const bytes last = read_file(dir / "noise.dat");
  EXPECT_TRUE(std::equal(last.begin() + kRecord, last.begin() + 2 * kRecord, noise.begin() + kRecord));
  EXPECT_TRUE(fs::is_symlink(dir / "link.dat")) << "the link is kept, the file it names replaced";
  // No temporary left beside it.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// "-" reads an image from the standard input and writes the output to the
// standard output; the report goes to standard error then.
TEST(MovingdatWorkflow, StandardInputAndOutput) {
  test::temp_dir dir;
  make_inputs(dir.path());
  ASSERT_EQ(movingdat(dir.path(), {"prepare", "wide.ppm", "-o", "file.gif"}).exit_status, 0);
  const bytes ppm = read_file(dir / "wide.ppm");
  const std::string input(ppm.begin(), ppm.end());
  const auto gif = movingdat(dir.path(), {"prepare", "-", "-o", "-"}, input);
  ASSERT_EQ(gif.exit_status, 0) << gif.err;
  const bytes want = read_file(dir / "file.gif");
  EXPECT_EQ(bytes(gif.out.begin(), gif.out.end()), want);
  EXPECT_NE(gif.err.find("wrote the standard output (320 x 200 from standard input, 640 x 360"),
            std::string::npos)
      << gif.err;
  EXPECT_NE(gif.err.find("movingdat: standard input: cropped 25 %"), std::string::npos) << gif.err;

  ASSERT_EQ(movingdat(dir.path(), {"pack", "a.gif", "wide.ppm", "c.gif", "-o", "file.dat"}).exit_status,
            0);
  const auto data = movingdat(dir.path(), {"pack", "a.gif", "-", "c.gif", "-o", "-"}, input);
  ASSERT_EQ(data.exit_status, 0) << data.err;
  EXPECT_EQ(bytes(data.out.begin(), data.out.end()), read_file(dir / "file.dat"));

  const auto garbage = movingdat(dir.path(), {"prepare", "-", "-o", "x.gif"}, "hello\n");
  EXPECT_EQ(garbage.exit_status, 1);
  EXPECT_NE(garbage.err.find("movingdat: standard input: "), std::string::npos) << garbage.err;
  EXPECT_FALSE(fs::exists(dir / "x.gif"));
}

// A HEIC whose turn is in its EXIF alone (some phones wrote them so) is not
// turned, as HEIF readers do, but the note says so; a JPEG with the same EXIF
// is turned.
TEST(MovingdatWorkflow, AHeicTurnedOnlyByItsExifIsToldNotTurned) {
  test::temp_dir dir;
  const pictures::vips_image_ptr picture = test::gradient_picture(64, 32);
  VipsImage* copied = nullptr;
  ASSERT_EQ(vips_copy(picture.get(), &copied, nullptr), 0);
  const pictures::vips_image_ptr turned(copied);
  // EXIF: a TIFF header and IFD0 with one entry, orientation (0x0112) 6.
  const bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,  0x12, 0x01,
                      3,   0,   1,   0,   0, 0, 6,   0,   0,  0, 0, 0, 0, 0, 0, 0};
  vips_image_set_blob_copy(turned.get(), VIPS_META_EXIF_NAME, exif.data(), exif.size());
  vips_image_set_int(turned.get(), VIPS_META_ORIENTATION, 6);
  for (const char* suffix : {".heic", ".jpg"}) {
    SCOPED_TRACE(suffix);
    bytes file;
    try {
      file = test::encode_as(turned.get(), suffix);
    } catch (const std::runtime_error& e) {
      GTEST_SKIP() << "libvips cannot write " << suffix << ": " << e.what();
    }
    write_file(dir / (std::string("turned") + suffix), file);
    const auto r = movingdat(dir.path(), {"prepare", std::string("turned") + suffix, "-o",
                                          std::string("out") + suffix + ".gif"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const bool heic = std::string(suffix) == ".heic";
    EXPECT_NE(r.out.find(heic ? ", 64 x 32, " : ", 32 x 64, "), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("not turned by its EXIF orientation (6), which HEIF files hold for "
                         "information only; if it shows sideways, turn it upright before "
                         "preparing it\n") != std::string::npos,
              heic)
        << r.err;
  }
}

// On a terminal, -o - is refused: a GIF's bytes would drive it.
TEST(MovingdatWorkflow, BinaryOutputIsNotWrittenToATerminal) {
  test::temp_dir dir;
  make_inputs(dir.path());
  test::pty_child child({QELTO_MOVINGDAT, "prepare", "a.gif", "-o", "-"}, dir.path(), 25, 100);
  test::vterm_screen screen(25, 100);
  const auto status = child.wait_exit(10000ms);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2);
  screen.feed(child.take_output());
  EXPECT_NE(screen.row_text(1).find("not writing binary data to a terminal"), std::string::npos)
      << screen.row_text(1);
}

// view of a GIF shows it as the converter converts it; of an image, as
// prepare makes it; both in the 4:3 shape of the game's screen.
TEST(MovingdatWorkflow, ViewShowsAGifAndAnImageAsTheGameWill) {
  test::temp_dir dir;
  make_inputs(dir.path());
  // Index 17 everywhere: the game shows fixed colour 1 (its low four bits).
  std::vector<gif::rgb8> colours = pictures::fixed_colours();
  colours.resize(32, gif::rgb8{250, 0, 0});
  gif::save_gif(dir / "seventeen.gif",
                gif::make_gif_image(kWidth, kHeight, colours, bytes(std::size_t{kWidth} * kHeight, 17)));
  constexpr int kRows = 30, kColumns = 120;
  const platform::picture_area area =
      platform::place_picture({kColumns, kRows - 1}, platform::picture_shape::four_three);
  ASSERT_EQ(area.height, kRows - 1);
  ASSERT_EQ(area.width, (kRows - 1) * 8 / 3) << "4:3 with cells twice as high as wide";
  struct view_case {
    const char* file;
    const char* caption;
  };
  for (const view_case& c : {view_case{"seventeen.gif", "seventeen.gif: converts with loss"},
                             view_case{"wide.ppm", "wide.ppm as prepare makes it (fill, centre"}}) {
    SCOPED_TRACE(c.file);
    test::pty_child child({QELTO_MOVINGDAT, "view", c.file}, dir.path(), kRows, kColumns);
    test::vterm_screen screen(kRows, kColumns);
    ASSERT_TRUE(test::wait_for_screen(screen, [&] { return child.take_output(); },
                                      [&](const test::vterm_screen& s) {
                                        return s.row_text(s.rows()).find("(any key: end)") !=
                                               std::string::npos;
                                      }))
        << screen.row_text(kRows);
    EXPECT_NE(screen.row_text(kRows).find(c.caption), std::string::npos) << screen.row_text(kRows);
    // The picture fills its 4:3 area, and nothing stands beside it.
    EXPECT_EQ(screen.character(1, area.left + 1), 0x2580u);
    EXPECT_EQ(screen.character(1, area.left + area.width), 0x2580u);
    EXPECT_NE(screen.character(1, area.left + area.width + 1), 0x2580u);
    EXPECT_NE(screen.character(1, area.left), 0x2580u);
    if (std::string(c.file) == "seventeen.gif") {
      // Fixed colour 1 (60, 60, 60 of 63), not the GIF's red for index 17.
      const auto fg = screen.foreground(area.height / 2, area.left + area.width / 2);
      EXPECT_EQ(fg.red, fg.green);
      EXPECT_EQ(fg.green, fg.blue);
      EXPECT_GT(fg.red, 200);
    }
    child.type("q");
    const auto status = child.wait_exit(5000ms);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }
}

}  // namespace
}  // namespace qelto
