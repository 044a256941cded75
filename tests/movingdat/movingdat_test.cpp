// movingdat run as a program: its command line, unpack, check and view, and
// the round trips through the converter (stream mode).
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/palette_table.h"
#include "gif/gif_writer.h"
#include "platform/surface_renderer.h"
#include "support/file_bytes.h"
#include "support/pty.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"
#include "support/corpus.h"

namespace qelto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bytes = std::vector<std::uint8_t>;
using test::random_bytes;
using test::read_file;
using test::write_file;

// Picture size in pixels, used both for the GIFs built here and for the layout of a record in the
// data file.
constexpr int kWidth = 320;
constexpr int kHeight = 200;
// Bytes of one picture in MOVING.DAT: 320 pixels at one bit each are 40 bytes, four planes make
// 160 bytes a row, and 200 rows make 32,000. Offsets in the tests below are built from these same
// steps.
constexpr std::size_t kRecord = 32000;

// The converter's sixteen colours as the game's table lists them (6-bit), and
// as an unpacked GIF must carry them: round(v * 255 / 63).
constexpr std::array<std::array<int, 3>, 16> kFixed6 = {{{0, 0, 0},    {60, 60, 60}, {56, 56, 0},
                                                         {0, 32, 20},  {0, 44, 24},  {44, 44, 44},
                                                         {56, 4, 4},   {36, 36, 36}, {28, 36, 56},
                                                         {20, 20, 52}, {32, 16, 0},  {44, 0, 0},
                                                         {60, 36, 16}, {24, 24, 24}, {28, 28, 28},
                                                         {32, 32, 32}}};

// Adding 31, just under half of 63, before the integer division rounds to the nearest value. For
// 60 this is (15300 + 31) / 63 = 243, where plain truncation would give 242. As 63 is odd there
// are no exact halves to settle, and 63 itself still gives 255.
std::uint8_t scale(int v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }

// Keeps the table's order, since the position of a colour is its index in a picture. The vector is
// built anew on each call, so a test may change or extend its own copy without touching the
// others.
std::vector<gif::rgb8> fixed_rgb8() {
  std::vector<gif::rgb8> colours;
  for (const auto& c : kFixed6) colours.push_back({scale(c[0]), scale(c[1]), scale(c[2])});
  return colours;
}

// Runs the program with cwd as its working directory, so relative names in args refer to files in
// the test's own directory and the expected messages can quote bare names such as in.gif.
test::program_result movingdat(const fs::path& cwd, const std::vector<std::string>& args) {
  return test::run_program(QELTO_MOVINGDAT, "", cwd, args);
}

// The converter in stream mode on in/picture-{1,2,3}.gif, writing out/MOVING.DAT.
bytes convert(const fs::path& dir, const fs::path& in, const fs::path& out) {
  // The output directory is made before the run; convert does not count on the converter to create
  // it.
  fs::create_directories(dir / out);
  // The answers go in the order the converter reads them: output directory, input directory, then
  // three file names. Both directories are written with a closing slash and are relative to dir.
  const auto r = test::run_qelto(out.string() + "/\n" + in.string() +
                                     "/\npicture-1.gif\npicture-2.gif\npicture-3.gif\n",
                                 dir);
  // EXPECT, not ASSERT, because gtest's ASSERT macros need a function returning void. After a
  // failed run the code goes on to read the file, so callers must still check what they get.
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  // If the file could not be opened the iterators are equal at once and the result is empty. That
  // is why the callers compare the size with the expected 96,000 bytes before the contents.
  std::ifstream file(dir / out / "MOVING.DAT", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A GIF read by giflib: its global colours and the first image's indices.
struct giflib_image {
  // Stays false when the file cannot be opened, does not decode, or holds no image; the other
  // fields then keep their defaults and mean nothing.
  bool ok = false;
  int width = 0, height = 0, screen_width = 0, screen_height = 0;
  std::vector<gif::rgb8> colours;
  bytes indices;
};

// Reads a GIF with a library independent of the project's own writer, so an error shared by the
// project's GIF code would not hide itself. The result owns copies of everything and outlives the
// giflib handle.
giflib_image giflib_read(const fs::path& path) {
  giflib_image g;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  // Without a handle there is nothing to close, so this is the one path that leaves before
  // DGifCloseFile.
  if (!gif) return g;
  // DGifSlurp decodes the entire file into memory. The image count is tested as well, because a
  // GIF with no image would leave SavedImages[0] without anything to refer to.
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    g.ok = true;
    g.screen_width = gif->SWidth;
    g.screen_height = gif->SHeight;
    const SavedImage& image = gif->SavedImages[0];
    g.width = image.ImageDesc.Width;
    g.height = image.ImageDesc.Height;
    // The indices are copied because the raster belongs to giflib and is freed by DGifCloseFile
    // below. The cast makes the product of width and height a size_t before it is added to the
    // pointer.
    g.indices.assign(image.RasterBits, image.RasterBits + std::size_t(g.width) * g.height);
    // The global colour map is optional in a GIF. Without one, colours stays empty, and a
    // comparison with the fixed palette fails instead of reading through a null pointer.
    if (gif->SColorMap)
      for (int i = 0; i < gif->SColorMap->ColorCount; ++i)
        g.colours.push_back({gif->SColorMap->Colors[i].Red, gif->SColorMap->Colors[i].Green,
                             gif->SColorMap->Colors[i].Blue});
  }
  // Reached after a failed decode too, so the handle is released on both paths; by now g holds its
  // own copies.
  DGifCloseFile(gif, &error);
  return g;
}

// ---------------------------------------------------------------------------
// Command line

// A command line, its exit status and the words standard error must carry,
// in this order. Every bad usage is status 2, prints nothing on standard
// output and points at the help.
struct usage_case {
  // The arguments after the program's name, as separate words, so one with a space in it such as
  // "my out.gif" needs no quoting here.
  std::vector<std::string> args;
  // Each text is searched for from where the one before it was found, so the order in this list is
  // part of the expectation.
  std::vector<std::string> says;
};

// Runs a table of wrong command lines in one shared directory. The checks common to all of them
// stand in the loop; the table holds just the words that tell one mistake from another.
TEST(MovingdatCommandLine, BadUsageNamesTheMistakeAndTheWayToWriteIt) {
  test::temp_dir dir;
  // Some cases depend on this file being there: as the last operand of prepare it must be taken
  // for an input, and "old.gif/" must be refused because it is no directory.
  write_file(dir / "old.gif", {'G', 'I', 'F'});
  // A text that ends in a newline also pins the end of the message line. "prepare needs -o
  // OUT.gif, or -o DIR/ for several\n" therefore fails if a hint such as "give the output with -o"
  // follows it.
  const usage_case cases[] = {
      {{}, {"no command given (want unpack, view, check, palette, prepare, pack or replace)",
            "Try 'movingdat --help'"}},
      {{"chek", "a.gif"}, {"unknown command 'chek'"}},
      {{"help", "check", "a.gif"}, {"help takes one command at most, have 2"}},
      {{"help", "chek"}, {"unknown command 'chek'"}},
      // The command not first.
      {{"a.gif", "check"}, {"'a.gif' is not a command; the command comes first: "
                            "movingdat check a.gif"}},
      {{"in.png", "prepare", "-o", "my out.gif"},
       {"the command comes first: movingdat prepare in.png -o 'my out.gif'"}},
      {{"in.png", "--output=my out.gif", "prepare"},
       {"the command comes first: movingdat prepare in.png --output='my out.gif'"}},
      // The output given as an operand.
      {{"prepare", "in.png", "out.gif"},
       {"prepare needs -o OUT.gif, or -o DIR/ for several: give the output with -o out.gif",
        "Try 'movingdat prepare --help'"}},
      // An existing file last is an input: no hint to write over it.
      {{"prepare", "out.gif", "old.gif"}, {"prepare needs -o OUT.gif, or -o DIR/ for several\n"}},
      {{"prepare", "a.png", "b.png"}, {"prepare needs -o OUT.gif, or -o DIR/ for several\n"}},
      {{"pack", "a.png", "b.png", "c.png", "MOVING.DAT"},
       {"pack takes exactly three images, have 4: give the output with -o MOVING.DAT"}},
      {{"pack", "a.png", "b.png"}, {"pack takes exactly three images, have 2\n"}},
      {{"pack", "a.png", "b.png", "c.png", "d.png"}, {"pack takes exactly three images, have 4\n"}},
      {{"unpack", "MOVING.DAT", "pictures"},
       {"unpack takes one data file, have 2: give the directory with -o pictures"}},
      {{"palette", "qelto.gpl"}, {"palette takes no operands, have 1: give the output with -o "
                                  "qelto.gpl"}},
      // An output of the wrong kind.
      {{"prepare", "in.png", "-o", "out.png"},
       {"-o out.png: prepare writes a GIF, and qelto reads GIF files only", "-o out.gif"}},
      {{"prepare", "in.png", "-o", "out"}, {"qelto reads GIF files only", "-o out.gif"}},
      {{"pack", "a", "b", "c", "-o", "m.gif"}, {"pack writes the game's data file, not a GIF"}},
      {{"prepare", "in.png", "-o", "old.gif/"}, {"-o old.gif/: no such directory"}},
      // Batches: a directory for several, each name once, the standard input once.
      {{"prepare", "a.png", "b.png", "-o", "x.gif"},
       {"prepare of 2 images writes each as DIR/NAME.gif: give -o DIR/, not -o x.gif"}},
      {{"prepare", "one/a.png", "two/a.jpg", "-o", "out/"},
       {"one/a.png and two/a.jpg would both be written as out/a.gif"}},
      {{"prepare", "a.png", "-", "-o", "out/"}, {"- (the standard input) has no name for -o out/"}},
      {{"pack", "-", "b.png", "-", "-o", "M.DAT"}, {"- (the standard input) given more than once"}},
      {{"replace", "M.DAT", "4", "a.png"}, {"replace: the picture number is 1, 2 or 3, not '4'"}},
      {{"replace", "M.DAT", "1"},
       {"replace takes a data file, a picture number and an image, have 2"}},
      {{"replace", "M.DAT", "1", "a.png", "-o", "x"}, {"-o belongs to"}},
      {{"view", "M.DAT", "-q"}, {"-q belongs to"}},
      {{"palette", "-o", "."}, {"give the palette file's name, e.g. -o ./qelto.gpl"}},
      {{"palette", "-o", "colours.txt"}, {"cannot tell the format of 'colours.txt'", ".gpl"}},
      // Missing pieces.
      {{"prepare", "in.png"}, {"prepare needs -o OUT.gif"}},
      {{"pack", "a", "b", "c"}, {"pack needs -o MOVING.DAT"}},
      {{"unpack"}, {"unpack takes one data file, have 0"}},
      {{"view"}, {"view takes one file (a data file, a GIF or an image), have 0",
                  "Try 'movingdat view --help'"}},
      {{"check"}, {"check takes one or more GIF files, have 0"}},
      {{"unpack", "MOVING.DAT", "-o"}, {"-o needs a file or directory"}},
      {{"prepare", "a.png", "-o", "x.gif", "--dither"}, {"--dither needs a value (diffusion, "}},
      // Options that do not belong, or are not known.
      {{"check", "a.gif", "--force"}, {"--force belongs to unpack, palette, prepare and pack, not to "
                                       "check"}},
      {{"check", "a.gif", "--dither", "none"}, {"--dither belongs to view, prepare, pack and "
                                               "replace, not to check"}},
      {{"view", "M.DAT", "-o", "x"}, {"-o belongs to"}},
      {{"unpack", "MOVING.DAT", "--colour"}, {"unknown option '--colour'"}},
      {{"prepare", "a.png", "-o", "x.gif", "--fit", "crop"},
       {"unknown --fit 'crop' (want fill, fit or stretch)"}},
      {{"prepare", "a.png", "-o", "x.gif", "--crop=middle"},
       {"unknown --crop 'middle' (want centre, attention, top, bottom, left or right)"}},
      {{"prepare", "a.png", "-o", "x.gif", "--aspect=16:9"}, {"unknown --aspect '16:9'"}},
      {{"prepare", "a.png", "-o", "x.gif", "--force=yes"}, {"--force takes no value"}},
      {{"prepare", "a.png", "-o", "x.gif", "-o", "y.gif"}, {"-o given twice"}},
      // Echoed words show control bytes escaped.
      {{"\x1b[2Jx"}, {"unknown command '\\x1B[2Jx'"}},
  };
  for (const usage_case& c : cases) {
    // The joined words are for the failure trace alone; the program gets c.args unjoined, so the
    // spaces added here cannot change what is tested.
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const auto r = movingdat(dir.path(), c.args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("movingdat: ")) << r.err;
    // The text starts inside the quoted command, so it matches both 'movingdat --help' and a
    // command's own form such as 'movingdat check --help'.
    EXPECT_NE(r.err.find("--help' for more information"), std::string::npos) << r.err;
    std::size_t at = 0;
    for (const std::string& text : c.says) {
      const std::size_t found = r.err.find(text, at);
      EXPECT_NE(found, std::string::npos) << "want \"" << text << "\" in\n" << r.err;
      // The search resumes at the start of the match, not past its end, so two expected texts may
      // overlap. A text that is missing leaves the position alone, and the ones after it are still
      // looked for.
      if (found != std::string::npos) at = found;
    }
  }
  // With the one file the test made removed, an empty directory proves that no refused command
  // line created an output, not even those naming out.gif or M.DAT.
  fs::remove(dir / "old.gif");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Options may stand before the command, and -o DIR puts the output in DIR
// under its usual name.
TEST(MovingdatCommandLine, OptionsBeforeTheCommandAndAnOutputDirectory) {
  test::temp_dir dir;
  fs::create_directory(dir / "out");
  // The option and its value stand before the command's name, so the parser has to know that p.gpl
  // belongs to -o and is not the command.
  const auto palette = movingdat(dir.path(), {"-o", "p.gpl", "palette"});
  EXPECT_EQ(palette.exit_status, 0) << palette.err;
  EXPECT_TRUE(fs::exists(dir / "p.gpl"));

  // A full-size picture of a single colour, index 3 in the fixed palette, which serves as the
  // input for prepare and later for pack.
  gif::save_gif(dir / "in.gif", gif::make_gif_image(kWidth, kHeight, fixed_rgb8(),
                                                    bytes(std::size_t{kWidth} * kHeight, 3)));
  // An existing directory must be recognised with and without the closing slash. The second pass
  // finds out/in.gif left by the first, which is why the command below carries --force.
  for (const char* output : {"out/", "out"}) {
    SCOPED_TRACE(output);
    const auto r =
        movingdat(dir.path(), {"--force", "prepare", "in.gif", "-o", output, "--crop=top"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("wrote out/in.gif"), std::string::npos) << r.out;
    // The summary names the settings in effect: top comes from --crop, while the others are what
    // prepare uses when no option sets them.
    EXPECT_NE(r.out.find("fill, top, 4:3, diffusion)"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir / "out" / "in.gif"));
  }
  // With "." as the directory the output would be ./in.gif, the input itself. Even --force does
  // not allow that, and the status is 2, that of a usage error, not 1.
  const auto itself = movingdat(dir.path(), {"prepare", "in.gif", "-o", ".", "--force"});
  EXPECT_EQ(itself.exit_status, 2);
  EXPECT_NE(itself.err.find("would replace in.gif itself"), std::string::npos) << itself.err;

  // The same file may be given three times; the result is still three records, 3 * 32,000 = 96,000
  // bytes, under the name MOVING.DAT in the directory given.
  const auto pack = movingdat(dir.path(), {"pack", "in.gif", "in.gif", "in.gif", "-o", "out"});
  EXPECT_EQ(pack.exit_status, 0) << pack.err;
  EXPECT_EQ(fs::file_size(dir / "out" / "MOVING.DAT"), 3 * kRecord);
}

// Each command has its own help; the general help names every command.
TEST(MovingdatCommandLine, HelpForEachCommandAndVersion) {
  test::temp_dir dir;
  const auto help = movingdat(dir.path(), {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  // The order of the commands in this usage line is fixed by the test, so a new command has to be
  // added here as well as to the table below.
  EXPECT_TRUE(help.out.starts_with(
      "Usage: movingdat {unpack|view|check|palette|prepare|pack|replace} ...\n"))
      << help.out;
  // For each command, the first text must open its help, and the rest may stand anywhere in it.
  // The usage line is thus pinned to the start, while the wording after it can move freely.
  const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
      {"unpack", {"Usage: movingdat unpack MOVING.DAT [-o DIR] [--force]", "picture-1.gif"}},
      {"view", {"Usage: movingdat view FILE [--fit F]", "Escape", "4:3"}},
      {"check", {"Usage: movingdat check GIF... [--quiet]\n", "game-ready", "Exit status: 0 when"}},
      {"palette", {"Usage: movingdat palette -o FILE [--force]", ".gpl", ".act"}},
      {"prepare", {"Usage: movingdat prepare IMAGE... -o OUT.gif", "--crop C", "attention"}},
      {"replace", {"Usage: movingdat replace MOVING.DAT N IMAGE [--fit F]", "byte for byte"}},
      {"pack", {"Usage: movingdat pack IMAGE1 IMAGE2 IMAGE3 -o MOVING.DAT", "96,000 bytes"}},
  };
  for (const auto& [command, says] : commands) {
    SCOPED_TRACE(command);
    // The newline and two spaces tie the match to the start of an indented line, so a command
    // merely mentioned in running text does not count as listed.
    EXPECT_NE(help.out.find("\n  movingdat " + command + " "), std::string::npos);
    // Three ways to ask for the same help: the option after the command, the short option before
    // it, and the help command. Each must answer with status 0 and on standard output.
    for (const auto& args : {std::vector<std::string>{command, "--help"},
                             std::vector<std::string>{"-h", command},
                             std::vector<std::string>{"help", command}}) {
      const auto r = movingdat(dir.path(), args);
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_TRUE(r.out.starts_with(says[0])) << r.out;
      for (const auto& word : says) EXPECT_NE(r.out.find(word), std::string::npos) << word;
      // Guards against a command's help falling back to the general one, which could also contain
      // some of the words looked for.
      EXPECT_NE(r.out, help.out);
      EXPECT_NE(r.out.find("Exit status"), std::string::npos);
    }
  }
  // No line of any help is wider than 80 columns.
  for (const std::string command : {"", "unpack", "check", "prepare", "pack"}) {
    const auto r = movingdat(dir.path(), command.empty() ? std::vector<std::string>{"--help"}
                                                         : std::vector<std::string>{command, "--help"});
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
  // The help command without an operand must print exactly what --help prints.
  EXPECT_EQ(movingdat(dir.path(), {"help"}).out, help.out);
  const auto version = movingdat(dir.path(), {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_TRUE(version.out.starts_with("movingdat ")) << version.out;
}

// ---------------------------------------------------------------------------
// unpack

TEST(MovingdatUnpack, RefusesSizesThatAreNotWholePictures) {
  // The sizes lie just beside the accepted ones, or break the rule in another way: 40,000 is more
  // than one record but no multiple of it, and 128,000 is four whole records, one more than a data
  // file may hold.
  test::temp_dir dir;
  for (const std::size_t size : {0u, 1u, 31999u, 32001u, 40000u, 96001u, 128000u}) {
    write_file(dir / "MOVING.DAT", bytes(size, 0x55));
    const auto r = movingdat(dir.path(), {"unpack", "MOVING.DAT", "-o", "out"});
    EXPECT_EQ(r.exit_status, 1) << size;
    // For an empty file just the accepted sizes are required in the message, not a count of the
    // bytes found.
    if (size != 0) {
      EXPECT_NE(r.err.find("have " + std::to_string(size) + " bytes"), std::string::npos)
          << size << ": " << r.err;
    }
    EXPECT_NE(r.err.find("want 32000, 64000 or 96000"), std::string::npos) << r.err;
    // The size has to be judged before anything is written; a file of 32,001 bytes does hold a
    // whole first picture, yet no picture-1.gif may appear.
    EXPECT_FALSE(fs::exists(dir / "out" / "picture-1.gif")) << size;
  }
  const auto missing = movingdat(dir.path(), {"unpack", "nothere.dat"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.err.find("nothere.dat: cannot open"), std::string::npos) << missing.err;
}

// A data file of one or two records is accepted, and each record in it gives one GIF, numbered
// from 1.
TEST(MovingdatUnpack, OneOrTwoPicturesFromShorterFiles) {
  for (const std::size_t pictures : {1u, 2u, 3u}) {
    // A new directory for each size, so that pictures left by one run cannot be taken for the
    // output of the next.
    test::temp_dir dir;
    write_file(dir / "MOVING.DAT", random_bytes(pictures * kRecord, 1));
    const auto r = movingdat(dir.path(), {"unpack", "MOVING.DAT", "-o", "out"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // Looks at all three possible names each time, so a surplus file is caught as well as a
    // missing one: with two pictures, picture-3.gif must not exist.
    for (std::size_t p = 1; p <= 3; ++p)
      EXPECT_EQ(fs::exists(dir / "out" / ("picture-" + std::to_string(p) + ".gif")), p <= pictures)
          << pictures << " pictures, file " << p;
  }
}

// The layout, pixel by pixel: single set bits land on the pixels and planes
// the record format puts them, and the table is the fixed palette.
TEST(MovingdatUnpack, PlanesBecomeIndicesWithTheFixedColours) {
  test::temp_dir dir;
  bytes data(kRecord, 0);
  // These are the first bytes of the four planes of row 0, and 0x80 is the leftmost pixel of a
  // byte. With its bit set in each plane the pixel gets 1 + 2 + 4 + 8 = 15.
  for (const int offset : {0, 40, 80, 120}) data[offset] = 0x80;  // colour 15 at (0, 0)
  // 31,879 is 199 * 160 + 39: the last row, first plane, last of its 40 bytes. The lowest bit is
  // the rightmost pixel, 39 * 8 + 7 = 319.
  data[31879] = 0x01;                                              // colour 1 at (319, 199)
  // Row 7 starts at 160 * 7, and 80 bytes on is the third plane, worth 4. Byte 2 covers pixels 16
  // to 23, and 0x10 is the fourth bit from the left, so the pixel is 16 + 3 = 19.
  data[160 * 7 + 80 + 2] = 0x10;                                   // colour 4 at (19, 7)
  write_file(dir / "MOVING.DAT", data);
  ASSERT_EQ(movingdat(dir.path(), {"unpack", "MOVING.DAT"}).exit_status, 0);

  const giflib_image g = giflib_read(dir / "picture-1.gif");
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.width, kWidth);
  EXPECT_EQ(g.height, kHeight);
  // The logical screen is checked apart from the image, since a GIF states the two sizes
  // separately and they need not agree.
  EXPECT_EQ(g.screen_width, kWidth);
  EXPECT_EQ(g.screen_height, kHeight);
  EXPECT_EQ(g.colours, fixed_rgb8());
  // Everything but the three pixels must be 0, so comparing the full picture also catches a bit
  // that lands in a second place.
  bytes want(kWidth * kHeight, 0);
  want[0] = 15;
  want[199 * kWidth + 319] = 1;
  want[7 * kWidth + 19] = 4;
  EXPECT_TRUE(g.indices == want);
}

TEST(MovingdatUnpack, KeepsExistingFilesUnlessForced) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(3 * kRecord, 2));
  fs::create_directories(dir / "out");
  write_file(dir / "out" / "picture-2.gif", {'m', 'i', 'n', 'e'});

  const auto refused = movingdat(dir.path(), {"unpack", "MOVING.DAT", "-o", "out"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("out/picture-2.gif"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  // The old content is compared byte for byte, as a refusal that had already truncated or replaced
  // the file would still leave one of that name.
  EXPECT_EQ(read_file(dir / "out" / "picture-2.gif"), (bytes{'m', 'i', 'n', 'e'}));
  EXPECT_FALSE(fs::exists(dir / "out" / "picture-1.gif")) << "nothing is written when refused";

  const auto forced = movingdat(dir.path(), {"unpack", "--force", "MOVING.DAT", "-o", "out"});
  EXPECT_EQ(forced.exit_status, 0) << forced.err;
  // The old content was four letters that are no GIF, so a file that giflib can read here must be
  // the newly written one.
  EXPECT_TRUE(giflib_read(dir / "out" / "picture-2.gif").ok);
  EXPECT_TRUE(giflib_read(dir / "out" / "picture-1.gif").ok);
}

// A regular file stands where the path needs a directory, so "file/sub" cannot be created. The
// program has to fail with status 1 and name the path.
TEST(MovingdatUnpack, ReportsAnOutputDirectoryItCannotUse) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(kRecord, 3));
  write_file(dir / "file", {'x'});
  const auto r = movingdat(dir.path(), {"unpack", "MOVING.DAT", "-o", "file/sub"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("file/sub"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------
// Round trips through the converter

// Any data file: unpack, convert, and the same 96,000 bytes come back.
TEST(MovingdatRoundTrip, RandomDataFilesComeBackByteForByte) {
  // Random data serves as a valid file because each combination of four plane bits is one of the
  // 16 colours; the data has no pattern that unpack could reject. Fixed seeds make a failure
  // repeatable.
  for (const std::uint32_t seed : {11u, 12u, 13u}) {
    test::temp_dir dir;
    const bytes data = random_bytes(3 * kRecord, seed);
    write_file(dir / "MOVING.DAT", data);
    ASSERT_EQ(movingdat(dir.path(), {"unpack", "MOVING.DAT", "-o", "in"}).exit_status, 0);
    const bytes again = convert(dir.path(), "in", "out");
    // The sizes come first and end the test if they differ, so an empty result from convert shows
    // up as a size and not as differing contents.
    ASSERT_EQ(again.size(), data.size()) << "seed " << seed;
    EXPECT_TRUE(again == data) << "seed " << seed;
  }
}

// Corpus GIFs that decode: converted, unpacked, converted again.
TEST(MovingdatRoundTrip, DataFilesMadeFromTheCorpusComeBackByteForByte) {
  // Needs a set of GIFs kept outside this test, and skips itself where that is not available.
  QELTO_SKIP_WITHOUT_CORPUS();
  std::ifstream manifest(fs::path(QELTO_CORPUS_DIR) / "MANIFEST.tsv");
  ASSERT_TRUE(manifest) << "no corpus manifest";
  std::vector<std::string> good;
  std::string line;
  // The first line names the columns and must be consumed here, or it would be read as an entry.
  std::getline(manifest, line);  // header
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string name, result;
    std::getline(fields, name, '\t');
    std::getline(fields, result, '\t');
    // The first two tab-separated fields are the file's name and its result; files whose result is
    // "0" are taken as ones that decode. The fields after these are ignored.
    if (result == "0") good.push_back(name);
  }
  // Six names give at least two groups of three. Without this the loop below could run no times at
  // all, and the test would pass without having compared anything.
  ASSERT_GE(good.size(), 6u);
  // Takes files in threes, at most nine of them, and drops an incomplete last group. With seven
  // good names the groups start at 0 and 3; the one at 6 would need nine names.
  for (std::size_t first = 0; first + 3 <= 9 && first + 3 <= good.size(); first += 3) {
    test::temp_dir dir;
    fs::create_directories(dir / "corpus");
    // The copies get the fixed names picture-1.gif to picture-3.gif, as those are the names
    // convert gives to the converter.
    for (int i = 0; i < 3; ++i)
      fs::copy_file(fs::path(QELTO_CORPUS_DIR) / good[first + i],
                    dir / "corpus" / ("picture-" + std::to_string(i + 1) + ".gif"));
    // The comparison starts from this data file and not from the corpus GIFs, which may hold
    // sizes, colours or indices that a record cannot. From here on the data consists of whole
    // records, and the second conversion must reproduce it.
    const bytes data = convert(dir.path(), "corpus", "first");
    ASSERT_EQ(data.size(), 3 * kRecord);
    ASSERT_EQ(movingdat(dir.path(), {"unpack", "first/MOVING.DAT", "-o", "unpacked"}).exit_status,
              0);
    const bytes again = convert(dir.path(), "unpacked", "second");
    EXPECT_TRUE(again == data) << good[first] << ", " << good[first + 1] << ", "
                               << good[first + 2];
  }
}

// A 16-colour 320 x 200 GIF with the fixed palette: converted and unpacked,
// the same indices come back.
TEST(MovingdatRoundTrip, FixedPaletteGifsKeepTheirIndices) {
  // Runs the other way from the tests above: it starts from GIFs, goes through a data file, and
  // compares the pictures themselves.
  test::temp_dir dir;
  fs::create_directories(dir / "in");
  std::vector<bytes> pictures;
  for (int p = 0; p < 3; ++p) {
    bytes indices = random_bytes(kWidth * kHeight, 20 + p);
    // Keeps the low four bits, as a pixel in a record has four planes and larger indices could not
    // come back.
    for (auto& i : indices) i &= 15;
    // The second picture has runs of 5,000 equal pixels, about 15 rows each, numbered from 0 to
    // 12, since 63,999 / 5,000 is 12. Random pixels have hardly any repetition, so this gives the
    // GIF coding a very different input.
    if (p == 1)  // large flat areas
      for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>((i / 5000) % 16);
    gif::save_gif(dir / "in" / ("picture-" + std::to_string(p + 1) + ".gif"),
                  gif::make_gif_image(kWidth, kHeight, fixed_rgb8(), indices));
    pictures.push_back(indices);
  }
  // The returned bytes are not used; it is the file convert leaves in out that unpack reads next.
  // A failed conversion is still reported inside convert.
  convert(dir.path(), "in", "out");
  ASSERT_EQ(movingdat(dir.path(), {"unpack", "out/MOVING.DAT", "-o", "back"}).exit_status, 0);
  for (int p = 0; p < 3; ++p) {
    const giflib_image g =
        giflib_read(dir / "back" / ("picture-" + std::to_string(p + 1) + ".gif"));
    ASSERT_TRUE(g.ok);
    EXPECT_TRUE(g.indices == pictures[p]) << "picture " << p + 1;
  }
}

// ---------------------------------------------------------------------------
// check

struct check_case {
  // Both the name of the file that check is run on and the label in a failure message.
  const char* name;
  // The expected exit status for this one file: 0 when the game will show the picture as it is, 1
  // for loss, other colours or no conversion.
  int status;
  std::vector<const char*> says;  // in the output, in this order
};

// Builds a picture of random pixels with indices from 0 to max_index. The seed is taken from the
// size, so the same call gives the same picture in each run.
gif::gif_image picture(std::uint16_t w, std::uint16_t h, std::vector<gif::rgb8> colours,
                       unsigned max_index) {
  bytes indices = random_bytes(std::size_t{w} * h, w + h);
  // The remainder keeps indices in range: a max_index of 15 gives i % 16, and 31 gives i % 32. The
  // limit is set apart from the number of colours, so a table of 32 can go with pixels that use
  // the first 16.
  for (auto& i : indices) i = static_cast<std::uint8_t>(i % (max_index + 1));
  return gif::make_gif_image(w, h, std::move(colours), std::move(indices));
}

// Writes one GIF for each kind of verdict, then runs check on each alone and on several together.
// The counts in the expected texts follow from the sizes and positions set here, so they have to
// be changed together.
TEST(MovingdatCheck, TellsWhatTheConverterMakesOfEachGif) {
  test::temp_dir dir;
  gif::save_gif(dir / "good.gif", picture(kWidth, kHeight, fixed_rgb8(), 15));
  // 400 x 250 is 100,000 pixels, of which 320 x 200 = 64,000 fit, so 36,000 are reported as lost.
  gif::save_gif(dir / "large.gif", picture(400, 250, fixed_rgb8(), 15));
  // Placed at (300, 190), a 40 x 20 image has 20 columns and 10 rows on the screen. That is 200 of
  // its 800 pixels, so 600 are lost.
  gif::gif_image corner = picture(40, 20, fixed_rgb8(), 15);
  corner.screen_width = 640;
  corner.screen_height = 480;
  corner.left = 300;
  corner.top = 190;
  gif::save_gif(dir / "corner.gif", corner);
  // The logical screen is too large but the image ends at column 300 and row 150, inside 320 x
  // 200. It shows that the screen's size alone is mentioned but is no loss.
  gif::gif_image inside = picture(100, 100, fixed_rgb8(), 15);
  inside.screen_width = 640;
  inside.screen_height = 480;
  inside.left = 200;
  inside.top = 50;
  gif::save_gif(dir / "big-screen.gif", inside);
  std::vector<gif::rgb8> thirty_two = fixed_rgb8();
  // The first 16 colours stay the fixed ones, and the 16 added are all one colour. Indices above
  // 15 are then valid in the GIF though the game has no place for them.
  thirty_two.resize(32, gif::rgb8{200, 100, 50});
  gif::save_gif(dir / "high.gif", picture(kWidth, kHeight, thirty_two, 31));
  gif::gif_image only_high = picture(kWidth, kHeight, thirty_two, 15);
  // Moves 0 to 15 up to 16 to 31, so no pixel is left that the converter keeps unchanged.
  for (auto& i : only_high.indices) i = static_cast<std::uint8_t>(i + 16);
  gif::save_gif(dir / "only-high.gif", only_high);
  // Above 15 only, in colours of the game's: the converter's report says
  // "in another order", and so does check.
  std::vector<gif::rgb8> high_fixed = fixed_rgb8();
  // Entries 16 to 31 get the fixed colours in reverse, so index 16 carries colour 15. The
  // converter keeps the low four bits, 0, and the game shows colour 0 there.
  for (int i = 0; i < 16; ++i) high_fixed.push_back(fixed_rgb8()[15 - i]);
  // Keeps the pixels of only_high, which lie between 16 and 31, and changes just what those
  // indices look like.
  only_high.colours = high_fixed;
  gif::save_gif(dir / "high-fixed.gif", only_high);
  gif::gif_image above = picture(10, 10, fixed_rgb8(), 15);
  // The position is a 16-bit field, and 65,535 read as signed is -1. One row of the ten is then
  // off the screen, which loses 10 of the 100 pixels.
  above.top = 65535;  // the row above the screen
  gif::save_gif(dir / "above.gif", above);
  // Two pixels at the last column of the last row: the first fits at 319 and the second falls on
  // column 320. A loss of one also tests the singular wording, "1 of its 2 pixels lies".
  gif::gif_image one_out = picture(2, 1, fixed_rgb8(), 15);
  one_out.screen_width = 400;
  one_out.left = 319;
  one_out.top = 199;
  gif::save_gif(dir / "one-out.gif", one_out);
  // Too large for the screen, and too wide for the decoder.
  gif::save_gif(dir / "huge.gif", gif::make_gif_image(1920, 1280, fixed_rgb8(),
                                                      bytes(std::size_t{1920} * 1280, 2)));
  std::vector<gif::rgb8> other = fixed_rgb8();
  // The two changed entries are what the expected "indices 3, 9" refers to; the other 14 colours
  // remain equal to the fixed palette.
  other[3] = {255, 0, 255};
  other[9] = {1, 1, 1};  // 0 on the display's 6 bits, where the game has 20, 20, 52
  gif::save_gif(dir / "other.gif", picture(kWidth, kHeight, other, 15));
  // The palette-order trap: exactly the game's 16 colours, in reverse order.
  std::vector<gif::rgb8> reversed = fixed_rgb8();
  // The set of colours is still the game's, just under other indices. Check must tell this from
  // foreign colours, because here prepare can put the indices in order.
  std::reverse(reversed.begin(), reversed.end());
  gif::save_gif(dir / "remapped.gif", picture(kWidth, kHeight, reversed, 15));
  // Neither a GIF nor an image prepare can read, so the expected headline ends right after the
  // reason, with no hint to run prepare.
  write_file(dir / "text.gif", {'h', 'e', 'l', 'l', 'o', '\n'});
  // A PNG given to check: not a GIF, but prepare reads it.
  ASSERT_EQ(movingdat(dir.path(), {"palette", "-o", "photo.png"}).exit_status, 0);
  bytes cut = gif::write_gif(picture(kWidth, kHeight, fixed_rgb8(), 15));
  // The first half keeps the GIF's start, so the file is recognised as a GIF and fails later,
  // while its picture is being decoded.
  cut.resize(cut.size() / 2);
  write_file(dir / "cut.gif", cut);

  // The first text of a case is the start of the headline, and those after it come later in the
  // output. Of the files here, good.gif and big-screen.gif alone earn status 0; a conversion
  // without loss still gives 1 when the colours would differ.
  const check_case cases[] = {
      {"good.gif", 0, {"good.gif: converts without loss", "decoder: ok", "inside 320 x 200",
                       "0 to 15 only", "as the fixed palette"}},
      {"large.gif", 1, {"large.gif: converts with loss: parts outside 320 x 200",
                        "; make it game-ready with: movingdat prepare large.gif -o "
                        "large-game.gif\n",
                        "image 400 x 250 at (0, 0): 36,000 of its 100,000 pixels lie outside "
                        "320 x 200 and are lost"}},
      {"huge.gif", 1, {"huge.gif: does not convert: 1920 x 1280 is larger than the game's "
                       "320 x 200 screen (-5)",
                       "; make it game-ready with: movingdat prepare huge.gif -o huge-game.gif\n"}},
      {"one-out.gif", 1, {"image 2 x 1 at (319, 199): 1 of its 2 pixels lies outside 320 x 200 "
                          "and is lost"}},
      {"corner.gif", 1, {"corner.gif: converts with loss: parts outside 320 x 200",
                         "; make it game-ready with: movingdat prepare corner.gif -o "
                         "corner-game.gif\n",
                         "logical screen 640 x 480 (larger than 320 x 200)",
                         "image 40 x 20 at (300, 190): 600 of its 800 pixels"}},
      {"big-screen.gif", 0, {"big-screen.gif: converts without loss",
                             "logical screen 640 x 480 (larger than 320 x 200)",
                             "image 100 x 100 at (200, 50): inside 320 x 200"}},
      {"high.gif", 1, {"high.gif: converts with loss: colour indices above 15",
                       "; make it game-ready with: movingdat prepare high.gif -o high-game.gif",
                       "pixels above 15 (highest 31); only their low 4 bits are kept"}},
      // No index below 16: what the game shows, not "all 0 indices".
      {"only-high.gif", 1, {"only-high.gif: converts with loss: colour indices above 15",
                            "colours: no index 0 to 15 is drawn; the game shows the fixed colours "
                            "of the low 4 bits kept"}},
      {"high-fixed.gif", 1, {"high-fixed.gif: converts with loss: colour indices above 15",
                             "colours: its colours are the game's 16 in another order"}},
      {"above.gif", 1, {"above.gif: converts with loss: parts outside 320 x 200 (10 of 100 "
                        "pixels)", "image 10 x 10 at (0, -1): 10 of its 100 pixels lie outside"}},
      {"other.gif", 1, {"other.gif: converts without loss, but the game shows other colours: "
                        "the GIF's colours differ from the fixed palette for indices 3, 9; make "
                        "it game-ready with: movingdat prepare other.gif -o other-game.gif\n",
                        "differ from the fixed palette for indices 3, 9;"}},
      {"remapped.gif", 1, {"remapped.gif: converts without loss, but the game shows other "
                           "colours: its colours are the game's 16 in another order: movingdat "
                           "prepare puts them in order; make it game-ready with: movingdat "
                           "prepare remapped.gif -o remapped-game.gif\n",
                           "colours: its colours are the game's 16 in another order: movingdat "
                           "prepare puts them in order\n"}},
      // No way out where prepare cannot read the file either.
      {"text.gif", 1, {"text.gif: does not convert: not a GIF file (-3)\n",
                       "writes a blank picture"}},
      {"photo.png", 1, {"photo.png: does not convert: not a GIF file (-3), but a PNG image; make "
                        "it game-ready with: movingdat prepare photo.png -o photo-game.gif\n"}},
      {"cut.gif", 1, {"cut.gif: does not convert:", "writes what was drawn before the failure"}},
      {"missing.gif", 1, {"missing.gif: does not convert: file not found (102)\n"}},
  };
  for (const check_case& c : cases) {
    const auto r = movingdat(dir.path(), {"check", c.name});
    EXPECT_EQ(r.exit_status, c.status) << c.name << "\n" << r.out << r.err;
    std::size_t at = 0;
    for (const char* text : c.says) {
      const std::size_t found = r.out.find(text, at);
      EXPECT_NE(found, std::string::npos) << c.name << ": want \"" << text << "\" in\n" << r.out;
      // As with the usage cases, the next search starts where this text was found, so the details
      // must come after the headline they explain.
      if (found != std::string::npos) at = found;
    }
  }

  // Several files: one headline each, in order; one bad file makes status 1.
  const auto all = movingdat(dir.path(), {"check", "good.gif", "other.gif", "high.gif"});
  EXPECT_EQ(all.exit_status, 1);
  std::vector<std::string> headlines;
  std::istringstream lines(all.out);
  // Headlines start at the margin and details are indented by two spaces. Cutting a headline at
  // its first colon leaves the file's name, which gives the order of the verdicts.
  for (std::string l; std::getline(lines, l);)
    if (!l.starts_with("  ")) headlines.push_back(l.substr(0, l.find(':')));
  EXPECT_EQ(headlines, (std::vector<std::string>{"good.gif", "other.gif", "high.gif"}));

  // A verdict for every argument, whatever it is, and on to the next one.
  fs::create_directory(dir / "adir");
  // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
  // does here. Check has to find out the kind of file first, or this run would hang.
  ASSERT_EQ(::mkfifo((dir / "fifo.gif").c_str(), 0600), 0);
  const auto mixed =
      movingdat(dir.path(), {"check", "good.gif", "adir", "missing.gif", "fifo.gif", "other.gif"});
  // The bad arguments stand between good.gif and other.gif, so the line expected for other.gif
  // shows that check carried on after each of them.
  EXPECT_EQ(mixed.exit_status, 1);
  for (const char* line : {"good.gif: converts without loss\n",
                           "adir: does not convert: is a directory (105)\n",
                           "missing.gif: does not convert: file not found (102)\n",
                           "fifo.gif: not checked: is a FIFO; check reads regular files only\n",
                           "other.gif: converts without loss, but the game shows other colours"})
    EXPECT_NE(mixed.out.find(line), std::string::npos) << "want " << line << " in\n" << mixed.out;
  // Verdicts are the output of check, even for a missing file, and so belong on standard output;
  // nothing may go to standard error.
  EXPECT_EQ(mixed.err, "");
  // The status covers all the files together: two good ones give 0, and one whose colours differ
  // is enough for 1.
  EXPECT_EQ(movingdat(dir.path(), {"check", "good.gif", "big-screen.gif"}).exit_status, 0);
  EXPECT_EQ(movingdat(dir.path(), {"check", "good.gif", "other.gif"}).exit_status, 1);
}

// What follows "not a GIF file (-3)" on a line of `text` about `name`: ", but
// a PNG image", up to the hint or the line's end; "(none)" when the line has
// no such reason, "" when it names no kind.
std::string kind_said(const std::string& text, const std::string& name) {
  const std::string reason = "not a GIF file (-3)";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(reason);
    // The name and the reason must stand on the same line, as the converter's report covers three
    // files at once and another file's reason must not be taken for this one's.
    if (line.find(name) == std::string::npos || at == std::string::npos) continue;
    const std::string rest = line.substr(at + reason.size());
    // Without a semicolon find gives npos, and substr then takes the rest of the line. "not a GIF
    // file (-3), but a PNG image; make it" gives ", but a PNG image".
    return rest.substr(0, rest.find(';'));
  }
  return "(none)";
}

// qelto's report and movingdat check name the kind of a file that is not a
// GIF alike, from the format table: its first bytes (or a TGA's footer).
TEST(MovingdatCheck, NamesTheKindOfAFileAsTheConverterDoes) {
  using namespace std::string_literals;  // the starts hold NUL bytes
  // The s suffix keeps the NUL bytes, at which a plain literal would end. Literals are split after
  // \x18 and \x1c because a hex escape takes in all the hex digits that follow, and the f of ftyp
  // would become part of it. An empty kind means the reason must stand alone.
  const struct {
    const char* name;
    std::string bytes;
    const char* kind;
  } cases[] = {
      {"a.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, ", but a PNG image"},
      {"a.jpg", "\xff\xd8\xff\xe0\0\x10JFIF\0"s, ", but a JPEG image"},
      {"a.webp", "RIFF\x10\0\0\0WEBPVP8 "s, ", but a WebP image"},
      {"a.tif", "II*\0\x08\0\0\0"s, ", but a TIFF image"},
      {"b.tif", "MM\0+\0\x08\0\0"s, ", but a BigTIFF image"},
      {"a.heic", "\0\0\0\x18" "ftypheic\0\0\0\0mif1heic"s, ", but a HEIC image"},
      {"b.heic", "\0\0\0\x18" "ftypmif1\0\0\0\0mif1avif"s, ", but an AVIF image"},  // AVIF by a compatible brand
      {"a.avif", "\0\0\0\x1c" "ftypavif\0\0\0\0"s, ", but an AVIF image"},
      {"a.bmp", "BM\x36\0\x0c\0\0\0"s, ", but a BMP image"},
      {"a.ppm", "P6\n2 2\n255\n", ", but a PNM image"},
      {"a.psd", "8BPS\0\x01"s, ", but a Photoshop document"},
      {"a.aseprite", "\x80\0\0\0\xe0\xa5\x01\0\x10\0\x10\0\x20\0"s, ", but an Aseprite sprite"},
      {"a.xcf", "gimp xcf v011\0"s, ", but a GIMP document"},
      {"a.pdf", "%PDF-1.7\n", ", but a PDF document"},
      {"footer.dat", "\0\0\x02"s + std::string(20, '\0') + "TRUEVISION-XFILE.\0"s, ", but a TGA image"},
      {"a.mp4", "\0\0\0\x18" "ftypisom\0\0\0\0"s, ""},
      {"notes.txt", "just some words\n", ""},
  };
  test::temp_dir dir;
  // All the files lie in one directory before the first run, so notes.txt, the last case, is also
  // there to fill up a group.
  for (const auto& c : cases) write_file(dir / c.name, bytes(c.bytes.begin(), c.bytes.end()));
  // The converter takes three pictures in a run, so its reports are made in groups of three, while
  // check is run on each file by itself.
  for (std::size_t i = 0; i < std::size(cases); i += 3) {
    std::string answers = "./\n./\n";
    // The 17 cases leave the last group one short: for k = 17 the name notes.txt is given again to
    // supply the third answer.
    for (std::size_t k = i; k < i + 3; ++k) answers += (k < std::size(cases) ? cases[k].name : "notes.txt") + "\n"s;
    const auto report = test::run_qelto(answers, dir.path());
    // Stops at the end of the table, so the name used as filling is not looked up as a case.
    for (std::size_t k = i; k < std::min(i + 3, std::size(cases)); ++k) {
      const auto& c = cases[k];
      SCOPED_TRACE(c.name);
      const auto check = movingdat(dir.path(), {"check", c.name});
      EXPECT_EQ(kind_said(report.err, c.name), c.kind) << report.err;
      EXPECT_EQ(kind_said(check.out, c.name), c.kind) << check.out;
    }
  }
}

// ---------------------------------------------------------------------------
// view

// Types `key`, which ends the view: exit status 0, the terminal given back.
void key_ends_the_view(test::pty_child& child, test::vterm_screen& screen, std::string_view key) {
  // A void helper, so its ASSERT on the exit ends just the helper; the calling test goes on. The
  // program must be on its last picture or the key must be one that quits, or the wait runs out.
  child.type(key);
  const auto status = child.wait_exit(5000ms);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // What the program wrote on its way out has to reach the emulator first. The sequences that
  // leave the alternate screen and show the cursor are among that last output.
  screen.feed(child.take_output());
  EXPECT_FALSE(screen.alternate_screen()) << "the terminal was not given back";
  EXPECT_TRUE(screen.cursor_visible());
}

// The run goes through movingdat(), which provides no terminal, so a valid file is refused with
// status 1. The missing file must be reported by name even so.
TEST(MovingdatView, NeedsATerminal) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(kRecord, 4));
  const auto r = movingdat(dir.path(), {"view", "MOVING.DAT"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("view needs a terminal"), std::string::npos) << r.err;
  const auto bad = movingdat(dir.path(), {"view", "nothere.dat"});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_NE(bad.err.find("nothere.dat"), std::string::npos) << bad.err;
}

TEST(MovingdatView, ShowsEachPictureWithItsOffsetUntilQ) {
  test::temp_dir dir;
  // Pictures 1 and 3 stay colour 0. In picture 2 the first 40 of each row's 160 bytes are set,
  // which is the plane worth 1, so all its pixels become colour 1.
  bytes data(3 * kRecord, 0);
  // Picture 2 is all colour 1 (plane 0 set): grey, 60 on the 6-bit scale.
  for (int r = 0; r < kHeight; ++r)
    std::fill_n(data.begin() + kRecord + r * 160, 40, 0xFF);
  write_file(dir / "MOVING.DAT", data);

  // Large enough for the picture and a line of text; the last of the 30 rows is the status line,
  // which leaves 29 for the picture.
  constexpr int kRows = 30, kColumns = 100;
  test::pty_child child({QELTO_MOVINGDAT, "view", "MOVING.DAT"}, dir.path(), kRows, kColumns);
  test::vterm_screen screen(kRows, kColumns);
  std::string sent;  // everything the program wrote
  // Hands new output to the emulator and also keeps the raw bytes, since taking it from the child
  // removes it there and the colour check below needs the sequences as sent.
  auto take = [&] {
    std::string output = child.take_output();
    sent += output;
    return output;
  };
  // The status line stands on the last row, below the picture.
  auto shows = [&](const std::string& text) {
    // The text is captured by value, so the returned function does not depend on the argument,
    // which is a temporary in the calls below.
    return [text](const test::vterm_screen& s) {
      // Rows and columns of the emulator count from 1, so row_text(rows()) is the last row.
      return s.row_text(s.rows()).find(text) != std::string::npos;
    };
  };
  ASSERT_TRUE(test::wait_for_screen(screen, take,
                                    shows("picture 1 of 3, offset 0  (any key: next, q: quit)")));
  EXPECT_TRUE(screen.alternate_screen());
  // Empties the record before the key is typed, so that the colour looked for later comes from
  // drawing picture 2 and not from the first one.
  sent.clear();
  child.type(" ");
  ASSERT_TRUE(test::wait_for_screen(screen, take, shows("picture 2 of 3, offset 32000")));
  // The picture is colour 1 of the fixed palette: 24-bit, or the nearest
  // of the xterm colours (the emulator's own 256-colour table differs from
  // xterm's, so the sequence is checked, not the cell's colour).
  const std::string direct = "38;2;" + std::to_string(scale(60)) + ";" +
                             std::to_string(scale(60)) + ";" + std::to_string(scale(60));
  // The program may use either form, depending on the colours it takes the terminal to have. The
  // direct form for this grey is 38;2;243;243;243, as scale(60) is 243.
  const std::string indexed =
      "38;5;" + std::to_string(platform::nearest_xterm_colour({scale(60), scale(60), scale(60)}));
  // The parameter has to be followed by a semicolon or the closing m. A plain search for 38;5;25
  // would also be satisfied by 38;5;255, which is another colour.
  auto sent_parameter = [&](const std::string& p) {
    return sent.find(p + ";") != std::string::npos || sent.find(p + "m") != std::string::npos;
  };
  EXPECT_TRUE(sent_parameter(direct) || sent_parameter(indexed))
      << "colour 1 of the fixed palette never sent";
  // Nothing is drawn over the picture: its top row is half blocks, all of
  // one colour, from its first column to its last.
  const platform::picture_area area = platform::place_picture({kColumns, kRows - 1}, platform::picture_shape::four_three);
  // With a width of 0 the loop below would have nothing to look at and the test would pass, so
  // this has to hold first.
  ASSERT_GT(area.width, 0);
  EXPECT_EQ(area.top, 0);
  // The area counts from 0 and the emulator from 1, hence the columns from left + 1 to left +
  // width, and screen row 1 for a top of 0.
  for (int column = area.left + 1; column <= area.left + area.width; ++column) {
    // U+2580 is the upper half block: the foreground colours the upper half of the cell and the
    // background the lower. A text drawn over the picture would show up as another character.
    EXPECT_EQ(screen.character(1, column), 0x2580u) << "column " << column;
    EXPECT_EQ(screen.foreground(1, column), screen.foreground(1, area.left + 1)) << column;
  }
  child.type(" ");
  ASSERT_TRUE(test::wait_for_screen(screen, take,
                                    shows("picture 3 of 3, offset 64000  (any key: end)")));
  key_ends_the_view(child, screen, "q");
}

// kill -TSTP gives the shell its screen; after fg the view is entered again
// and the picture drawn anew, as the converter does.
TEST(MovingdatView, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(kRecord, 6));
  test::pty_child child({QELTO_MOVINGDAT, "view", "MOVING.DAT"}, dir.path(), 30, 100, nullptr,
                        /*own_group=*/true);
  // Signals go to the program itself, so its own process id is needed; the ASSERT keeps a failed
  // lookup from being passed to kill, where 0 or a negative number addresses whole groups.
  const pid_t pid = child.program_pid();
  ASSERT_GT(pid, 0);
  test::vterm_screen screen(30, 100);
  const auto take = [&] { return child.take_output(); };
  // Asks for the alternate screen and the status text together, as the same condition is used
  // after the stop, when both have to be set up again.
  const auto status_shown = [](const test::vterm_screen& s) {
    return s.alternate_screen() &&
           s.row_text(s.rows()).find("picture 1 of 1, offset 0") != std::string::npos;
  };
  ASSERT_TRUE(test::wait_for_screen(screen, take, status_shown));

  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  // Waits until three things hold at once: the process is stopped, the alternate screen is left
  // and the cursor shows. The restoring output and the stop arrive separately, so a single look
  // could come too early.
  ASSERT_TRUE(test::wait_for_screen(screen, take, [&](const test::vterm_screen& s) {
    return test::process_stopped(pid) && !s.alternate_screen() && s.cursor_visible();
  })) << "the shell did not get its screen back";
  // Goes to the emulator alone, not to the program. Clearing the screen means that what is found
  // after the continue must have been drawn anew.
  screen.feed("\x1b[H\x1b[2J$ fg\r\n");  // what a shell may leave
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ASSERT_TRUE(test::wait_for_screen(screen, take, status_shown))
      << "the view was not entered again after the stop";
  // The cursor was visible during the stop, so finding it hidden shows that the program set up its
  // terminal state again and did not merely redraw.
  EXPECT_FALSE(screen.cursor_visible());
  // Worked out for 29 rows, one fewer than the terminal has, as the last is the status line. One
  // cell of the picture is enough, since the emulator's screen was cleared before.
  const platform::picture_area area = platform::place_picture({100, 29}, platform::picture_shape::four_three);
  EXPECT_EQ(screen.character(area.top + 1, area.left + 1), 0x2580u)
      << "the picture is not drawn again";

  // There is just one picture, so any key ends the view, and the terminal must be given back
  // properly after a stop as well.
  key_ends_the_view(child, screen, "x");
}

// One record makes the first picture also the last, so the status line offers "any key: end" and
// no next picture. A key other than q must then end the program with status 0.
TEST(MovingdatView, EndsAfterTheLastPicture) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(kRecord, 5));
  test::pty_child child({QELTO_MOVINGDAT, "view", "MOVING.DAT"}, dir.path(), 30, 100);
  test::vterm_screen screen(30, 100);
  ASSERT_TRUE(test::wait_for_screen(
      screen, [&] { return child.take_output(); }, [](const test::vterm_screen& s) {
        return s.row_text(s.rows()).find("picture 1 of 1, offset 0  (any key: end)") !=
               std::string::npos;
      }));
  // Typed after the status line has appeared, so the program is known to be showing the picture
  // when the key arrives.
  child.type("x");
  const auto status = child.wait_exit(5000ms);
  ASSERT_TRUE(status.has_value()) << "still running after a key on the last picture";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace qelto
