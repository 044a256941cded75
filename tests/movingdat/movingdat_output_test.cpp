// movingdat's files on disk: outputs replace their targets whole (through a
// temporary beside them), never through a symlink, never in part on a full
// disk; FIFOs and other special files are refused, not waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/palette_table.h"
#include "support/file_bytes.h"
#include "support/child_process.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qelto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bytes = std::vector<std::uint8_t>;
using test::random_bytes;
using test::read_file;
using test::write_file;

// One picture of 320 x 200 pixels at 4 bits each: 320 * 200 / 2 = 32000 bytes. The tests size
// their data files in whole records, and unpack makes one picture-N.gif of each, counting from 1.
constexpr std::size_t kRecord = 32000;

test::program_result movingdat(const fs::path& cwd, const std::vector<std::string>& args) {
  // Short: a run that waits on a FIFO shows as timed out instead of hanging the test.
  return test::run_program(QELTO_MOVINGDAT, "", cwd, args, 20s);
}

// Looks at the signature only and decodes nothing. The size is compared first, so that begin() + 6
// stays inside a short or empty file.
bool is_gif(const fs::path& path) {
  const bytes b = read_file(path);
  return b.size() > 6 && std::string(b.begin(), b.begin() + 6) == "GIF89a";
}

// A set, because directory_iterator gives no fixed order. It lists dangling symlinks and dot files
// too, so comparing the whole set also catches a temporary left behind, whatever its name.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Four bytes that is_gif() turns down, so a target still as the test left it can be told from one
// that was replaced.
const bytes kMine = {'m', 'i', 'n', 'e'};

// ---------------------------------------------------------------------------
// unpack's GIFs

TEST(MovingdatOutput, ForceReplacesASymlinkAtTheTargetAndLeavesWhatItPointedTo) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(kRecord, 1));
  fs::create_directories(dir / "out");
  write_file(dir / "outside.gif", kMine);
  // A relative link is resolved from the directory that holds it: out/../outside.gif is
  // outside.gif in the test's directory.
  fs::create_symlink("../outside.gif", dir / "out" / "picture-1.gif");

  // The refused run comes first and must leave the link in place, since the forced run below
  // starts from the same directory.
  const auto refused = movingdat(dir.path(), {"unpack", "MOVING.DAT", "-o", "out"});
  EXPECT_EQ(refused.exit_status, 1) << refused.err;
  EXPECT_NE(refused.err.find("not overwriting out/picture-1.gif (use --force to replace)"),
            std::string::npos)
      << refused.err;

  const auto forced = movingdat(dir.path(), {"unpack", "MOVING.DAT", "-o", "out", "--force"});
  EXPECT_EQ(forced.exit_status, 0) << forced.err;
  EXPECT_EQ(read_file(dir / "outside.gif"), kMine) << "written through the symlink";
  // is_gif() opens the path and would follow a link, so the name itself has to be looked at
  // separately.
  EXPECT_FALSE(fs::is_symlink(dir / "out" / "picture-1.gif"));
  EXPECT_TRUE(is_gif(dir / "out" / "picture-1.gif"));
  EXPECT_EQ(names_in(dir / "out"), (std::set<std::string>{"picture-1.gif"}));
}

TEST(MovingdatOutput, ADanglingSymlinkCountsAsAnExistingFile) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(kRecord, 2));
  fs::create_directories(dir / "out");
  // The link's target lies in a directory that does not exist. A check that follows links would
  // find nothing here and take the name as free.
  fs::create_symlink("nowhere/picture.gif", dir / "out" / "picture-1.gif");
  const auto r = movingdat(dir.path(), {"unpack", "MOVING.DAT", "-o", "out"});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_NE(r.err.find("not overwriting out/picture-1.gif"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "out" / "picture-1.gif"));
  // A write through the link would have needed this directory, so it must not have been created
  // either.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(MovingdatOutput, NewFilesGetTheUmasksModeNotAPrivateOne) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(kRecord, 3));
  // The mask belongs to the whole process and the child inherits it. It is put back before the
  // first ASSERT, which returns from the test on failure and would otherwise leave the mask set
  // for the tests after it.
  const mode_t saved = ::umask(027);
  const auto r = movingdat(dir.path(), {"unpack", "MOVING.DAT"});
  ::umask(saved);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "picture-1.gif").c_str(), &st), 0);
  // An ordinary new file asks for 0666, and 0666 & ~0027 = 0640. A temporary made with mode 0600
  // and only renamed would fail here.
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "have " << std::oct << (st.st_mode & 0777);
}

// A file replaced keeps its permissions: a private data file edited by
// replace, or a GIF written over with --force, stays private.
TEST(MovingdatOutput, AReplacedFileKeepsItsPermissions) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(3 * kRecord, 4));
  write_file(dir / "picture-1.gif", kMine);
  // A binary PGM: the header says 2 x 2 pixels with a maximum of 255, and four grey samples
  // follow.
  write_file(dir / "image.pgm", {'P', '5', ' ', '2', ' ', '2', ' ', '2', '5', '5', '\n', 0, 80, 160, 255});
  ASSERT_EQ(::chmod((dir / "MOVING.DAT").c_str(), 0600), 0);
  // 0604 is a mode that neither a new file under umask 022 (0644) nor a private temporary (0600)
  // would have, so it can only come from the file being replaced. chmod sets it exactly, whatever
  // the umask.
  ASSERT_EQ(::chmod((dir / "picture-1.gif").c_str(), 0604), 0);
  const mode_t saved = ::umask(022);
  const auto replaced = movingdat(dir.path(), {"replace", "MOVING.DAT", "2", "image.pgm"});
  const auto unpacked = movingdat(dir.path(), {"unpack", "MOVING.DAT", "--force"});
  ::umask(saved);
  ASSERT_EQ(replaced.exit_status, 0) << replaced.err;
  ASSERT_EQ(unpacked.exit_status, 0) << unpacked.err;
  // picture-2.gif did not exist before the run. It shows that a new file beside the replaced ones
  // still follows the umask: 0666 & ~0022 = 0644.
  const struct {
    const char* name;
    mode_t want;
  } cases[] = {{"MOVING.DAT", 0600}, {"picture-1.gif", 0604}, {"picture-2.gif", 0644}};
  for (const auto& c : cases) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / c.name).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, c.want)
        << c.name << ": have " << std::oct << (st.st_mode & 0777) << ", want " << c.want;
  }
}

// A full disk while the second GIF is written: the first one's temporary is
// complete by then, so only an all-or-nothing write leaves the first old GIF.
TEST(MovingdatOutput, AFullDiskLeavesTheOldGifsAndNoTemporaries) {
  test::temp_dir dir;
  // Picture 1 all colour 0 (a GIF of a few kilobytes), pictures 2 and 3 noise
  // (some 40 kilobytes each).
  bytes data(3 * kRecord, 0);
  const bytes noise = random_bytes(2 * kRecord, 4);
  // The noise fills bytes 32000 to 95999 and leaves the first record all zero, which keeps GIF 1
  // small and makes GIF 2 the first one over the limit.
  std::copy(noise.begin(), noise.end(), data.begin() + kRecord);
  write_file(dir / "MOVING.DAT", data);
  fs::create_directories(dir / "out");
  const std::set<std::string> old_names = {"picture-1.gif", "picture-2.gif", "picture-3.gif"};
  for (const auto& name : old_names) write_file(dir / "out" / name, kMine);

  test::child_limits limits;
  // The limit stands for the full disk. It lies between the sizes of the GIFs: picture 1 at a few
  // kilobytes fits, picture 2 at about 40 does not.
  limits.file_size = 20000;
  // By default SIGXFSZ ends a process that writes past its file size limit. With the signal
  // ignored the write fails with an error instead, and the program's own handling of that error is
  // what gets tested.
  limits.ignore_sigxfsz = true;
  const auto status =
      test::run_program({QELTO_MOVINGDAT, "unpack", (dir / "MOVING.DAT").string(), "-o",
                         (dir / "out").string(), "--force"},
                        limits);
  ASSERT_TRUE(status.exited) << "signal " << status.signal;
  EXPECT_EQ(status.exit_code, 1);
  // This includes picture-1.gif, whose new version was written in full under the limit and still
  // must not have taken its place.
  for (const auto& name : old_names) EXPECT_EQ(read_file(dir / "out" / name), kMine) << name;
  EXPECT_EQ(names_in(dir / "out"), old_names);

  // With room the same run replaces all three.
  limits.file_size.reset();
  // The counterpart run: the same data and arguments succeed once the limit is gone, so the
  // failure above came from the limit and not from the input.
  const auto roomy =
      test::run_program({QELTO_MOVINGDAT, "unpack", (dir / "MOVING.DAT").string(), "-o",
                         (dir / "out").string(), "--force"},
                        limits);
  EXPECT_EQ(roomy.exit_code, 0);
  for (const auto& name : old_names) EXPECT_TRUE(is_gif(dir / "out" / name)) << name;
  EXPECT_EQ(names_in(dir / "out"), old_names);
}

// A directory the user cannot write to (run as nobody when the test runs as root).
TEST(MovingdatOutput, ATemporaryThatCannotBeCreatedReplacesNothing) {
  test::temp_dir dir;
  write_file(dir / "MOVING.DAT", random_bytes(kRecord, 5));
  fs::create_directories(dir / "out");
  write_file(dir / "out" / "picture-1.gif", kMine);
  // 0777 without group and others write is 0755, so that another user can still pass through this
  // directory to the data file and to out.
  fs::permissions(dir.path(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  // Mode 0555: the directory can be listed and entered, but creating, renaming or removing an
  // entry needs write permission on it. The mode of picture-1.gif itself plays no part in that.
  fs::permissions(dir / "out", fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  test::child_limits limits;
  // Root is not held back by permission bits, and the run would succeed. A test running as root
  // therefore has to give the child another user.
  limits.unprivileged = test::running_as_root();
  const auto status =
      test::run_program({QELTO_MOVINGDAT, "unpack", (dir / "MOVING.DAT").string(), "-o",
                         (dir / "out").string(), "--force"},
                        limits);
  // Removing entries needs write permission on the directory again, so it is restored before any
  // check and before the test's directory goes out of scope.
  fs::permissions(dir / "out", fs::perms::owner_all);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.exit_code, 1);
  EXPECT_EQ(read_file(dir / "out" / "picture-1.gif"), kMine);
  EXPECT_EQ(names_in(dir / "out"), (std::set<std::string>{"picture-1.gif"}));
}

// Targets that are not regular files are refused with or without --force,
// before any GIF is written, and without waiting on a FIFO.
TEST(MovingdatOutput, SpecialFilesAtATargetAreRefused) {
  struct target_case {
    const char* name;
    void (*make)(const fs::path&);
    const char* says;
  };
  // Lambdas without captures convert to the plain function pointer in target_case. A failing
  // ASSERT inside one returns from the lambda only, not from the test.
  const target_case cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "is a FIFO"},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, "is a directory"},
  };
  for (const target_case& c : cases) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (force ? " with --force" : ""));
      // A fresh directory for each combination, so that nothing a run without --force leaves can
      // affect the run with it.
      test::temp_dir dir;
      write_file(dir / "MOVING.DAT", random_bytes(2 * kRecord, 6));
      fs::create_directories(dir / "out");
      // The obstacle sits at the second picture's name while the first name is free. A program
      // that looked at each target only when its turn came would have written picture-1.gif by
      // then.
      c.make(dir / "out" / "picture-2.gif");
      std::vector<std::string> args = {"unpack", "MOVING.DAT", "-o", "out"};
      if (force) args.push_back("--force");
      const auto r = movingdat(dir.path(), args);
      // Opening a FIFO for writing blocks until a reader opens it. Such a wait ends at the time
      // limit in movingdat() and is reported here.
      EXPECT_FALSE(r.timed_out) << "waited on the target";
      EXPECT_EQ(r.exit_status, 1) << r.err;
      EXPECT_NE(r.err.find(std::string("out/picture-2.gif: ") + c.says), std::string::npos)
          << r.err;
      EXPECT_EQ(names_in(dir / "out"), (std::set<std::string>{"picture-2.gif"}));
    }
  }
}

// ---------------------------------------------------------------------------
// Inputs

// Each command refuses an input that is not a regular file at once, with exit
// status 1, instead of waiting for a writer to open the FIFO.
TEST(MovingdatInput, SpecialFilesAreRefusedNotWaitedOn) {
  struct input_case {
    std::vector<std::string> args;
    const char* says;
  };
  // The cases through "link" show that a symlinked input is judged by what it points to but named
  // as the user typed it. /dev/zero has no end, so reading it to the end would not finish. The
  // leading newline in the good.gif case asks that the line for fifo is not the first output: one
  // refused file does not stop check from reporting on the others.
  const input_case cases[] = {
      {{"unpack", "fifo"}, "fifo: is a FIFO, want a data file"},
      {{"view", "fifo"}, "fifo: is a FIFO, want a data file"},
      // check gives its verdict line for each, on standard output.
      {{"check", "fifo"}, "fifo: not checked: is a FIFO; check reads regular files only\n"},
      {{"check", "link"}, "link: not checked: is a FIFO; check reads regular files only\n"},
      {{"check", "good.gif", "fifo"}, "\nfifo: not checked: is a FIFO; check reads regular"},
      {{"unpack", "link"}, "link: is a FIFO, want a data file"},
      {{"unpack", "/dev/zero"}, "/dev/zero: is a device, want a data file"},
      {{"check", "sub"}, "sub: does not convert: is a directory (105)\n"},
  };
  test::temp_dir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink("fifo", dir / "link");
  fs::create_directory(dir / "sub");
  // Just the first three letters of a signature. The case using this file looks for fifo's verdict
  // after it and does not test what is said of good.gif.
  write_file(dir / "good.gif", {'G', 'I', 'F'});
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const auto r = movingdat(dir.path(), c.args);
    EXPECT_FALSE(r.timed_out) << "waited on the input";
    EXPECT_EQ(r.exit_status, 1) << r.err;
    // check reports its verdicts on standard output even for files it refuses; the other commands
    // put the refusal on standard error and must leave standard output empty.
    const std::string& said = c.args[0] == "check" ? r.out : r.err;
    EXPECT_NE(said.find(c.says), std::string::npos) << r.out << r.err;
    if (c.args[0] != "check") {
      EXPECT_EQ(r.out, "");
    }
  }
}

// ---------------------------------------------------------------------------
// palette

using colour = std::array<int, 3>;

// The sixteen colours from the converter's digit table: 4 x digit on the
// display's 6-bit scale, then round(v * 255 / 63) as paint programs take them.
std::vector<colour> fixed_colours() {
  std::vector<colour> colours;
  for (int c = 0; c < 16; ++c) {
    colour rgb{};
    for (int k = 0; k < 3; ++k) {
      // Each colour takes four characters in the table, of which the first three are its red,
      // green and blue digits; the fourth is skipped.
      const char digit = common::kPaletteDigitTable[4 * c + k];
      const int v = 4 * (digit <= '9' ? digit - '0' : digit - 'A' + 10);
      // Adding 31, half of 63 rounded down, turns the integer division into rounding to nearest;
      // 63 is odd, so there are no ties. Digit 'F' gives v = 60 and (15300 + 31) / 63 = 243; digit
      // 'B' gives v = 44 and (11220 + 31) / 63 = 178.
      rgb[k] = (v * 255 + 31) / 63;
    }
    colours.push_back(rgb);
  }
  return colours;
}

// n separators give n + 1 parts, empty ones included: "a\nb\n" becomes "a", "b" and "". The
// readers rely on this to see whether a file ends in a line end, and on there being at least one
// part even for empty text. The separator must not be empty, or the search would stay at the same
// place for ever.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::size_t next; (next = text.find(separator, at)) != std::string::npos;
       at = next + separator.size())
    parts.push_back(text.substr(at, next - at));
  parts.push_back(text.substr(at));
  return parts;
}

// "R G B" (and maybe a name after), each 0..255; nullopt for anything else.
std::optional<colour> parse_components(const std::string& line) {
  std::istringstream in(line);
  colour c{};
  // Extraction skips spaces and tabs, so aligned columns are read too. It fails on a missing
  // number, on letters and on a number too big for int. Whatever follows the third number is left
  // unread.
  if (!(in >> c[0] >> c[1] >> c[2])) return std::nullopt;
  for (const int v : c)
    if (v < 0 || v > 255) return std::nullopt;
  return c;
}

// Each reader returns the colours it finds, or adds a failure and returns none.
std::vector<colour> read_gpl(const bytes& file) {
  const auto lines = split(std::string(file.begin(), file.end()), "\n");
  std::vector<colour> colours;
  EXPECT_EQ(lines.at(0), "GIMP Palette");
  EXPECT_EQ(lines.back(), "") << "the last line ends in a newline";
  // Starts after the heading and stops before the last part, which is empty when the file ends in
  // a newline as checked above.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.starts_with("Name: ") || l.starts_with("Columns: ") || l.starts_with("#")) continue;
    EXPECT_NE(l.find('\t'), std::string::npos) << "a colour line names its colour: " << l;
    const auto c = parse_components(l);
    EXPECT_TRUE(c) << "line " << i << ": " << l;
    if (c) colours.push_back(*c);
  }
  return colours;
}

std::vector<colour> read_jasc(const bytes& file) {
  const std::string text(file.begin(), file.end());
  const auto lines = split(text, "\r\n");
  // Equal counts rule out a lone LF or CR beside proper pairs, which splitting on the pair would
  // leave hidden inside a line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'))
      << "every line ends in CR LF";
  EXPECT_GE(lines.size(), 4u);
  // EXPECT_GE records a failure but goes on. Without this return, lines[2] could lie past the end
  // and size() - 4 would wrap round.
  if (lines.size() < 4) return {};
  EXPECT_EQ(lines[0], "JASC-PAL");
  EXPECT_EQ(lines[1], "0100");
  // Three heading lines and the empty last part make four parts that are not colours: a file of 16
  // colours splits into 20 parts and must say "16".
  EXPECT_EQ(lines[2], std::to_string(lines.size() - 4)) << "the count";
  EXPECT_EQ(lines.back(), "");
  std::vector<colour> colours;
  for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
    const auto c = parse_components(lines[i]);
    EXPECT_TRUE(c) << lines[i];
    if (c) colours.push_back(*c);
  }
  return colours;
}

// The 772-byte form: 256 entries, then the count and the transparent index
// (u16 big-endian); the count tells how many entries are colours.
std::vector<colour> read_act(const bytes& file) {
  EXPECT_EQ(file.size(), 772u);
  // The fixed offsets below are valid only for a file of exactly this size, and the EXPECT above
  // does not stop the function.
  if (file.size() != 772) return {};
  // High byte first: 0x00 0x10 is 16. The shift binds tighter than the |.
  const std::size_t count = std::size_t{file[768]} << 8 | file[769];
  EXPECT_EQ(count, 16u) << "the colour count";
  EXPECT_EQ(file[770], 0xFF) << "the transparent index: none";
  EXPECT_EQ(file[771], 0xFF) << "the transparent index: none";
  std::vector<colour> colours;
  // The bound of 256 keeps a wrong count from reading beyond the table into the trailing fields.
  for (std::size_t i = 0; i < count && i < 256; ++i)
    colours.push_back({file[3 * i], file[3 * i + 1], file[3 * i + 2]});
  // The unused entries must be zero: with 16 colours these are bytes 48 to 767.
  for (std::size_t i = 3 * count; i < 768; ++i) EXPECT_EQ(file[i], 0) << "byte " << i;
  return colours;
}

// PIL (python3-pil), an independent PNG decoder, checks the CRCs and decodes
// the swatch: indexed, 16 x 1, pixel i colour index i.
std::vector<colour> read_png_with_pil(const fs::path& path) {
  // verify() leaves the image object unfit for decoding, so the script opens the file a second
  // time to read the pixels. It prints one line each for mode and size, palette, and pixel
  // indices.
  const auto r = test::run_program(
      "/usr/bin/python3", "", path.parent_path(),
      {"-c",
       "import sys\n"
       "from PIL import Image\n"
       "Image.open(sys.argv[1]).verify()\n"
       "im = Image.open(sys.argv[1])\n"
       "print(im.mode, *im.size)\n"
       "print(*im.getpalette())\n"
       "print(*im.getdata())\n",
       path.string()});
  EXPECT_EQ(r.exit_status, 0) << "python3-pil reads the PNG: " << r.err;
  const auto lines = split(r.out, "\n");
  // Too few lines means that Python or PIL failed, which the exit status check has already
  // recorded.
  if (lines.size() < 3) return {};
  EXPECT_EQ(lines[0], "P 16 1");
  EXPECT_EQ(lines[2], "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");
  // The palette comes as one flat run of numbers, taken three at a time until no full colour is
  // left.
  std::istringstream in(lines[1]);
  std::vector<colour> colours;
  for (colour c{}; in >> c[0] >> c[1] >> c[2];) colours.push_back(c);
  return colours;
}

TEST(MovingdatPalette, EachFormatHoldsTheFixedColoursAsAnIndependentReaderSeesThem) {
  struct format_case {
    const char* file;
    std::vector<colour> (*read)(const fs::path&);
  };
  // The PIL reader needs a path to hand to Python, while the others take the file's bytes and are
  // wrapped to fit the same pointer type.
  const format_case cases[] = {
      {"fixed.gpl", [](const fs::path& p) { return read_gpl(read_file(p)); }},
      {"fixed.pal", [](const fs::path& p) { return read_jasc(read_file(p)); }},
      {"fixed.act", [](const fs::path& p) { return read_act(read_file(p)); }},
      {"fixed.png", read_png_with_pil},
      // The extension's case does not matter.
      {"FIXED.GPL", [](const fs::path& p) { return read_gpl(read_file(p)); }},
      {"Fixed.Png", read_png_with_pil},
  };
  test::temp_dir dir;
  for (const format_case& c : cases) {
    SCOPED_TRACE(c.file);
    // No --force here: each case needs a name not yet in the directory, and on a case-sensitive
    // file system fixed.gpl and FIXED.GPL are two files.
    const auto r = movingdat(dir.path(), {"palette", "-o", c.file});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("wrote ") + c.file), std::string::npos) << r.out;
    // Comparing the vectors checks the number of colours and their order as well, so each colour
    // must keep its index.
    EXPECT_EQ(c.read(dir / c.file), fixed_colours());
  }
}

TEST(MovingdatPalette, AnotherExtensionIsBadUsageNamingTheFormats) {
  test::temp_dir dir;
  // The last extension decides, so "colours.gpl.bak" is not a GPL file; a GIF is refused as well,
  // although other commands write them.
  for (const char* name : {"colours.txt", "colours", "colours.gpl.bak", "colours.gif"}) {
    SCOPED_TRACE(name);
    const auto r = movingdat(dir.path(), {"palette", "-o", name});
    // Status 2 marks bad usage, as opposed to the 1 of a run that was understood but failed.
    EXPECT_EQ(r.exit_status, 2);
    for (const char* extension : {".gpl", ".pal", ".act", ".png"})
      EXPECT_NE(r.err.find(extension), std::string::npos) << r.err;
  }
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(MovingdatPalette, KeepsAnExistingFileUnlessForced) {
  test::temp_dir dir;
  write_file(dir / "p.act", kMine);
  const auto refused = movingdat(dir.path(), {"palette", "-o", "p.act"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("not overwriting p.act (use --force to replace)"), std::string::npos)
      << refused.err;
  EXPECT_EQ(read_file(dir / "p.act"), kMine);
  const auto forced = movingdat(dir.path(), {"palette", "--force", "-o", "p.act"});
  EXPECT_EQ(forced.exit_status, 0) << forced.err;
  // The full .act size shows that the four old bytes were replaced, not added to.
  EXPECT_EQ(read_file(dir / "p.act").size(), 772u);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"p.act"}));
}

}  // namespace
}  // namespace qelto
