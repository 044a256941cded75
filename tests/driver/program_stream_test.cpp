// The whole program run as a child with its answers on standard input and its
// standard output going to a pipe (the stream console).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/gif_codes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qelto::test {
namespace {

namespace fs = std::filesystem;

// The run prints this first and, after a bell, once more at its end, so dialogue_of and
// full_run_of both build on it.
constexpr std::string_view kTitle = "Qelto (Vendrake Moving.dat editor) By Brannewick";
// One picture takes 200 rows of 160 bytes, and each row holds four planes of 40 bytes.
constexpr std::size_t kRecordBytes = 32000;

// Kept in the order in which the program asks. The .dat name is no member because the dialogue
// shows Moving.dat without taking a line of input for it.
struct answers {
  std::string save_path, load_path, gif1, gif2, gif3;
};

// Every answer gets a line end, the last one too, so an empty string still counts as an answer
// instead of vanishing.
std::string input_of(const answers& a, std::string_view line_end) {
  std::string text;
  for (const auto* s : {&a.save_path, &a.load_path, &a.gif1, &a.gif2, &a.gif3}) {
    text += *s;
    text += line_end;
  }
  return text;
}

// Standard output of the dialogue up to and including the third answer.
std::string dialogue_of(const answers& a) {
  // The output uses CR LF whatever line end the input had, so one expected text serves all input
  // variants.
  std::string out(kTitle);
  out += "\r\n\r\n";
  out += "Save-path: " + a.save_path + "\r\n";
  out += "Load-Path: " + a.load_path + "\r\n";
  out += ".dat file(? .dat): Moving.dat\r\n";
  out += "Gif-file to load: " + a.gif1 + "\r\n";
  out += "Gif-file to load 2: " + a.gif2 + "\r\n";
  out += "Gif-file to load 3: " + a.gif3 + "\r\n";
  return out;
}

// The whole standard output of a run that reaches its end.
std::string full_run_of(const answers& a) { return dialogue_of(a) + "\a" + std::string(kTitle) + "\r\n"; }

// A file that cannot be opened gives an empty vector, so tests assert the size before they index
// into the result.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Paths are relative to the root, which keeps the temporary directory's own name out of
// comparisons. Directories are listed as well as files.
std::set<fs::path> tree_of(const fs::path& root) {
  std::set<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) paths.insert(fs::relative(entry.path(), root));
  return paths;
}

// Checks the half-open range from..to without a bounds check: the caller must know that `to` is
// within the size. An empty range counts as zero.
bool all_zero(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// The error line of the fatal error report as standard output carries it.
std::regex report_pattern(const std::string& text) {
  // Only the form of the address is fixed, as its digits are not predicted. The text enters the
  // pattern unescaped, so it must hold no regex special characters. With regex_match nothing may
  // follow the report, not even the closing bell and title.
  return std::regex("\r\n" + text + " in module QELTO    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
}

TEST(ProgramStream, MissingGifsGive96000ZeroBytesWithEitherLineEnd) {
  for (std::string_view line_end : {"\n", "\r\n", "\r"}) {
    // CR LF has to end one line, not two: an extra empty line after "out/" would be taken as the
    // load path and shift all later answers.
    SCOPED_TRACE(line_end == "\n" ? "LF" : line_end == "\r\n" ? "CR LF" : "CR");
    temp_dir dir;
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "gifs");
    const answers a{"out/", "gifs/", "a.gif", "b.gif", "c.gif"};
    const auto run = run_qelto(input_of(a, line_end), dir.path());
    EXPECT_EQ(run.exit_status, 1) << "pictures were not loaded";
    EXPECT_EQ(run.out, full_run_of(a));
    EXPECT_EQ(run.err,
              "Picture 1 (gifs/a.gif) was not loaded: file not found (102)\n"
              "Picture 2 (gifs/b.gif) was not loaded: file not found (102)\n"
              "Picture 3 (gifs/c.gif) was not loaded: file not found (102)\n"
              "Wrote out/MOVING.DAT (3 pictures, 96,000 bytes)\n");
    const auto data = read_bytes(dir / "out" / "MOVING.DAT");
    ASSERT_EQ(data.size(), 3 * kRecordBytes);
    EXPECT_TRUE(all_zero(data, 0, data.size()));
    // The exact tree also shows that the run leaves no temporary or additional file behind.
    EXPECT_EQ(tree_of(dir.path()), (std::set<fs::path>{"out", "out/MOVING.DAT", "gifs"}));
  }
}

TEST(ProgramStream, DecodedPictureLandsInItsRecordAndAnOldFileIsEmptied) {
  temp_dir dir;
  // An 8 x 2 picture: row 0 holds 0..7, row 1 holds 15..8.
  std::vector<std::uint8_t> pixels;
  // The sixteen values 0..15 cover every combination of the four plane bits, and the reversed
  // second row tells the rows apart.
  for (int i = 0; i < 8; ++i) pixels.push_back(static_cast<std::uint8_t>(i));
  for (int i = 0; i < 8; ++i) pixels.push_back(static_cast<std::uint8_t>(15 - i));
  write_file(dir / "pic.gif", simple_gif(8, 2, pixels, 4));
  // Something to be emptied first.
  write_file(dir / "MOVING.DAT", std::vector<std::uint8_t>(100000, 0xAA));

  // Empty save and load paths: both name the current directory.
  const answers a{"", "", "missing.gif", "pic.gif", "pic.gif"};
  const auto run = run_qelto(input_of(a, "\n"), dir.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, full_run_of(a));
  // The test colour table is not the game's: every index used shows otherwise.
  const std::string other_colours =
      ") will show other colours in the game: the GIF's colours differ from the fixed palette for indices "
      "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15; make it game-ready with: movingdat prepare pic.gif -o "
      "pic-game.gif\n";
  // The colour warning does not stop a picture from being stored: pictures 2 and 3 are checked
  // below, and the status 1 goes with the missing picture 1.
  EXPECT_EQ(run.err, "Picture 1 (missing.gif) was not loaded: file not found (102)\n"
                     "Picture 2 (pic.gif" + other_colours + "Picture 3 (pic.gif" + other_colours +
                     "Wrote MOVING.DAT (3 pictures, 96,000 bytes)\n");

  const auto data = read_bytes(dir / "MOVING.DAT");
  ASSERT_EQ(data.size(), 3 * kRecordBytes);
  EXPECT_TRUE(all_zero(data, 0, kRecordBytes)) << "picture 1 did not decode";
  // Counted from 0, so these are the second and third pictures, at offsets 32000 and 64000.
  for (std::size_t picture : {1u, 2u}) {
    SCOPED_TRACE(picture);
    const std::size_t record = picture * kRecordBytes;
    // Row r, plane j, byte 0 holds bit j of pixels 0..7 of row r, leftmost in bit 7.
    for (int row = 0; row < 2; ++row) {
      for (int plane = 0; plane < 4; ++plane) {
        std::uint8_t want = 0;
        for (int k = 0; k < 8; ++k) {
          // Pixel k sets bit 7 - k. In plane 0, row 0 (0, 1, ... 7) gives 0x55 and row 1 (15, 14,
          // ... 8) gives 0xAA; in plane 3 they give 0 and 0xFF.
          if ((pixels[static_cast<std::size_t>(row * 8 + k)] >> plane) & 1) want |= static_cast<std::uint8_t>(0x80 >> k);
        }
        EXPECT_EQ(data[record + 160 * row + 40 * plane], want) << "row " << row << " plane " << plane;
        // The picture is 8 pixels wide and fills one byte per plane row, so the other 39 must stay
        // zero.
        EXPECT_TRUE(all_zero(data, record + 160 * row + 40 * plane + 1, record + 160 * row + 40 * plane + 40));
      }
    }
    EXPECT_TRUE(all_zero(data, record + 320, record + kRecordBytes)) << "rows 2..199 are blank";
  }
}

TEST(ProgramStream, RejectedAnswerIsAskedAgainInTheRun) {
  temp_dir dir;
  // Six lines for five answers: the comma gets the first one rejected, and the save path is asked
  // for again. A pair of quotes is an empty answer, though the echo shows the quotes.
  const std::string input = "out,put\n\"\"\n\"\"\nx\ny\nz\n";
  const auto run = run_qelto(input, dir.path());
  EXPECT_EQ(run.exit_status, 1) << "x, y and z do not exist";
  const std::string want = std::string(kTitle) + "\r\n\r\n" +
                           "Save-path: out,put\r\n\r\nRedo from start\r\n"
                           "Save-path: \"\"\r\n"
                           "Load-Path: \"\"\r\n"
                           ".dat file(? .dat): Moving.dat\r\n"
                           "Gif-file to load: x\r\nGif-file to load 2: y\r\nGif-file to load 3: z\r\n\a" +
                           std::string(kTitle) + "\r\n";
  EXPECT_EQ(run.out, want);
  EXPECT_EQ(read_bytes(dir / "MOVING.DAT").size(), 3 * kRecordBytes);
}

TEST(ProgramStream, InputEndingAfterTwoAnswersIsError62AndTouchesNoFile) {
  // The second input stops inside the third answer, without a line end. That piece is neither
  // accepted nor echoed, so both inputs give the same output.
  for (std::string input : {"out/\ngifs/\n", "out/\ngifs/\na.gif"}) {
    SCOPED_TRACE(input);
    temp_dir dir;
    const auto run = run_qelto(input, dir.path());
    EXPECT_EQ(run.exit_status, 62);
    const std::string dialogue = std::string(kTitle) + "\r\n\r\nSave-path: out/\r\nLoad-Path: gifs/\r\n" +
                                 ".dat file(? .dat): Moving.dat\r\nGif-file to load: ";
    // This has to be an ASSERT: substr below throws if the output is shorter than the dialogue.
    ASSERT_TRUE(run.out.starts_with(dialogue)) << run.out;
    EXPECT_TRUE(std::regex_match(run.out.substr(dialogue.size()), report_pattern("Input past end of file")))
        << run.out.substr(dialogue.size());
    EXPECT_EQ(run.err, "qelto: Input past end of file (62)\n");
    EXPECT_TRUE(tree_of(dir.path()).empty());
  }
}

TEST(ProgramStream, FailingPlatformOperationEndsWithItsReportAndNumber) {
  struct failure_case {
    const char* name;
    std::string save_path;
    int want_status;
    const char* want_text;
    const char* want_err;
  };
  // The control byte is echoed raw on standard output, as dialogue_of expects, but is spelled \x01
  // on standard error.
  const failure_case cases[] = {
      {"save path in a missing directory", "nodir/", 76, "Path not found",
       "qelto: cannot create nodir/MOVING.DAT: Path not found (76)\n"},
      {"a byte below 20h in the name", "a\x01/", 64, "Bad file name",
       "qelto: cannot create a\\x01/MOVING.DAT: Bad file name (64)\n"},
      {"a directory named MOVING.DAT", "dirs/", 75, "Path/File access error",
       "qelto: cannot create dirs/MOVING.DAT: Path/File access error (75)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    // Made for every case, though only the third names it. A directory that already has the file's
    // name cannot be opened as a file.
    fs::create_directories(dir / "dirs" / "MOVING.DAT");
    const auto before = tree_of(dir.path());
    // The GIFs do not exist either, yet no picture message is expected: creating the data file
    // comes after the last answer and before the first picture.
    const answers a{c.save_path, "", "a.gif", "b.gif", "c.gif"};
    const auto run = run_qelto(input_of(a, "\n"), dir.path());
    EXPECT_EQ(run.exit_status, c.want_status);
    const std::string dialogue = dialogue_of(a);
    ASSERT_TRUE(run.out.starts_with(dialogue)) << run.out;
    EXPECT_TRUE(std::regex_match(run.out.substr(dialogue.size()), report_pattern(c.want_text)))
        << run.out.substr(dialogue.size());
    EXPECT_EQ(run.err, c.want_err) << "no picture was reached";
    EXPECT_EQ(tree_of(dir.path()), before) << "nothing else on disk";
  }
}

}  // namespace
}  // namespace qelto::test
