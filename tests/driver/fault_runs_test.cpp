// The whole converter run in stream mode against faults of its surroundings:
// a disk that fills, paths that lead nowhere, files it may not touch, GIFs that
// cannot be read, and answers that are not what a path should be.
//
// Every run checks the exact exit status, the exact standard output (the
// dialogue as echoed and the fatal error line, whose call-site address is the
// one part matched by pattern), standard error (after a fatal error exactly
// one plain line naming the operation and the path), the exact bytes of the data
// file afterwards, and that nothing else in the run's directory was created
// or changed. The pictures are three 320 x 200 GIFs of 256 colours whose
// records are computed here from the pixels and the record layout (bit j of
// pixel (8c + k, r) at bit 7 - k of byte 32,000 p + 160 r + 40 j + c).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/gif_codes.h"
#include "support/syscall_fault.h"
#include "support/temp_dir.h"

namespace qelto::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::size_t kRecordBytes = 32000;
constexpr std::size_t kRowBytes = 160;

// ---------------------------------------------------------------------------
// The pictures and their records

std::vector<std::uint8_t> picture_pixels(int picture) {
  std::vector<std::uint8_t> pixels(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      pixels[y * kWidth + x] = static_cast<std::uint8_t>(x * (picture + 1) + y * 3 + picture * 17 + (x ^ y) / 8);
    }
  }
  return pixels;
}

// The record of a picture whose rows from `rows` on are blank (colour 0).
std::string record_of(const std::vector<std::uint8_t>& pixels, int rows = kHeight) {
  std::string record(kRecordBytes, '\0');
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kWidth / 8; ++c) {
      for (int k = 0; k < 8; ++k) {
        const std::uint8_t colour = pixels[r * kWidth + 8 * c + k];
        for (int j = 0; j < 4; ++j) {
          if (colour & (1u << j)) record[kRowBytes * r + 40 * j + c] |= static_cast<char>(0x80u >> k);
        }
      }
    }
  }
  return record;
}

struct pictures {
  std::vector<std::vector<std::uint8_t>> gifs;  // the three GIF files
  std::vector<std::vector<std::uint8_t>> pixels;
  std::vector<std::string> records;
};

const pictures& the_pictures() {
  static const pictures made = [] {
    pictures p;
    for (int i = 0; i < 3; ++i) {
      p.pixels.push_back(picture_pixels(i));
      p.gifs.push_back(simple_gif(kWidth, kHeight, p.pixels.back(), 8));
      p.records.push_back(record_of(p.pixels.back()));
    }
    return p;
  }();
  return made;
}

std::string all_records() {
  const auto& p = the_pictures();
  return p.records[0] + p.records[1] + p.records[2];
}

const std::string kBlankRecord(kRecordBytes, '\0');

// ---------------------------------------------------------------------------
// The run's directory, before and after

struct entry {
  fs::file_type type = fs::file_type::none;
  fs::perms permissions = fs::perms::none;
  std::string content;  // regular files
  friend bool operator==(const entry&, const entry&) = default;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, entry> snapshot(const fs::path& root) {
  std::map<std::string, entry> entries;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const auto status = item.symlink_status();
    entry e{status.type(), status.permissions(), {}};
    // Contents are read as root; a file made unreadable for the run is still readable here.
    if (status.type() == fs::file_type::regular) e.content = read_file(item.path());
    entries[fs::relative(item.path(), root).string()] = std::move(e);
  }
  return entries;
}

// ---------------------------------------------------------------------------
// Running the converter

struct run_result {
  child_status status;
  std::string out;
  std::string err;
};

int open_or_die(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string());
  return fd;
}

// Runs the converter in `cwd` with `input` on standard input, standard output
// and error going to files outside `cwd`, and `fault` in place when it has a
// system call.
run_result run_converter(const fs::path& cwd, std::string_view input, const child_limits& limits,
                         const syscall_fault& fault = {}) {
  temp_dir io;
  {
    std::ofstream(io / "stdin", std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  const int in = open_or_die(io / "stdin", O_RDONLY);
  const int out = open_or_die(io / "stdout", O_WRONLY | O_CREAT | O_TRUNC);
  const int err = open_or_die(io / "stderr", O_WRONLY | O_CREAT | O_TRUNC);
  const std::string program = QELTO_BINARY;
  run_result result;
  result.status = run_in_child(
      [&] {
        if (::chdir(cwd.c_str()) != 0) return kChildSetupFailed;
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) return kChildSetupFailed;
        if (fault.number >= 0 && !install_syscall_fault(fault)) return kChildSetupFailed;
        char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execv(program.c_str(), argv);
        return kChildExecFailed;
      },
      limits);
  ::close(in);
  ::close(out);
  ::close(err);
  result.out = read_file(io / "stdout");
  result.err = read_file(io / "stderr");
  return result;
}

// ---------------------------------------------------------------------------
// What standard output holds

const std::string kTitle = "Qelto (Vendrake Moving.dat editor) By Brannewick";

// The dialogue as echoed in stream mode, for the answers as read (their first
// 255 bytes), up to and including the prompt of answer number `answers` + 1.
std::string dialogue(const std::vector<std::string>& answers) {
  static const char* const kPrompts[] = {"Save-path: ", "Load-Path: ", "Gif-file to load: ",
                                         "Gif-file to load 2: ", "Gif-file to load 3: "};
  std::string out = kTitle + "\r\n\r\n";
  for (std::size_t i = 0; i < 5; ++i) {
    if (i == 2) out += ".dat file(? .dat): Moving.dat\r\n";
    out += kPrompts[i];
    if (i == answers.size()) break;
    out += answers[i].substr(0, 255) + "\r\n";
  }
  return out;
}

const std::string kNormalEnding = "\a" + kTitle + "\r\n";

// A fatal error report: a line end, the error line with the call site, a line end.
std::regex error_report(std::string_view text) {
  return std::regex("\r\n" + std::string(text) + " in module QELTO    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
}

// ---------------------------------------------------------------------------
// The cases

struct fault_case {
  const char* name = "";
  std::vector<std::string> answers{};  // each is followed by "\n" on standard input
  std::string extra_input{};           // after the answers
  std::function<void(const fs::path& dir)> prepare{};  // besides gifs/a.gif, b.gif, c.gif
  child_limits limits{};
  int exit_status = 0;
  const char* error_text = nullptr;           // the fatal error line's text; nullptr: the normal ending
  const char* data_file = "out/MOVING.DAT";   // nullptr: no data file afterwards
  std::function<std::string()> data{};        // its bytes; unset: as before the run
  std::string stderr_pattern{};               // regex for standard error; empty: nothing
  const char* stderr_line = nullptr;          // standard error exactly; instead of the pattern
  bool locked_by_another_run = false;         // out/MOVING.DAT is held (an OFD lock) during the run
  syscall_fault fault{};                      // a system call made to fail in the run
  // Picture 2's record is the picture's first rows and then blank (a GIF cut short).
  bool picture_2_cut_short = false;
};

void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string prefix(std::size_t length) { return all_records().substr(0, length); }

std::string input_of(const std::vector<std::string>& answers) {
  std::string input;
  for (const auto& a : answers) input += a + "\n";
  return input;
}

const std::vector<std::string> kStandardAnswers = {"out/", "gifs/", "a.gif", "b.gif", "c.gif"};

child_limits disk_of(rlim_t bytes) {
  child_limits limits;
  limits.file_size = bytes;
  limits.ignore_sigxfsz = true;
  return limits;
}

child_limits unprivileged() {
  child_limits limits;
  limits.unprivileged = true;
  return limits;
}

std::vector<fault_case> fault_cases() {
  const std::string picture_2_missing = [] {
    const auto& p = the_pictures();
    return p.records[0] + kBlankRecord + p.records[2];
  }();
  std::vector<fault_case> cases;

  // A disk that fills inside each picture (12,345 is not a multiple of the
  // 512-byte write-out: the failing write is cut short, its first bytes stay),
  // and one that is full exactly at a record's end.
  for (const auto& [name, room] : std::vector<std::pair<const char*, std::size_t>>{
           {"DiskFullInPicture1", 12345},
           {"DiskFullInPicture2", kRecordBytes + 12345},
           {"DiskFullInPicture3", 2 * kRecordBytes + 12345},
           {"DiskFullAtTheEndOfPicture2", 2 * kRecordBytes}}) {
    cases.push_back({.name = name, .answers = kStandardAnswers, .limits = disk_of(room), .exit_status = 61,
                     .error_text = "Disk full", .data = [room = room] { return prefix(room); },
                     .stderr_line = "qelto: cannot write to out/MOVING.DAT: Disk full (61)\n"});
  }

  cases.push_back({.name = "SavePathIntoMissingDirectory",
                   .answers = {"missing/dir/", "gifs/", "a.gif", "b.gif", "c.gif"},
                   .exit_status = 76, .error_text = "Path not found", .data_file = nullptr,
                   .stderr_line = "qelto: cannot create missing/dir/MOVING.DAT: Path not found (76)\n"});

  // A file without write permission is read-only for root too.
  const auto read_only_data_file = [](const fs::path& dir) {
    write_bytes(dir / "out/MOVING.DAT", "the records of an earlier run");
    fs::permissions(dir / "out/MOVING.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  };
  for (const auto& [name, limits] : {std::pair{"ReadOnlyDataFileAsUnprivilegedUser", unprivileged()},
                                     std::pair{"ReadOnlyDataFile", child_limits{}}}) {
    cases.push_back({.name = name, .answers = kStandardAnswers, .prepare = read_only_data_file, .limits = limits,
                     .exit_status = 75, .error_text = "Path/File access error",
                     .stderr_line = "qelto: cannot create out/MOVING.DAT: Path/File access error (75)\n"});
  }

  cases.push_back({.name = "DataFileHeldByAnotherRun",
                   .answers = kStandardAnswers,
                   .prepare = [](const fs::path& dir) { write_bytes(dir / "out/MOVING.DAT", "the other run's records"); },
                   .exit_status = 70, .error_text = "Permission denied",
                   .stderr_line = "qelto: cannot create out/MOVING.DAT: Permission denied (70)\n",
                   .locked_by_another_run = true});

  // The records are on the disk before the run says it is done; a disk
  // that cannot get them there fails the run before the beep.
  for (const auto& [name, os_error, number, line] :
       {std::tuple{"SyncFails", EIO, 57, "qelto: cannot sync out/MOVING.DAT: Device I/O error (57)\n"},
        std::tuple{"SyncFindsNoRoom", ENOSPC, 61, "qelto: cannot sync out/MOVING.DAT: Disk full (61)\n"}}) {
    cases.push_back({.name = name, .answers = kStandardAnswers, .exit_status = number,
                     .error_text = number == 57 ? "Device I/O error" : "Disk full",
                     .data = [] { return all_records(); }, .stderr_line = line,
                     .fault = {SYS_fdatasync, os_error}});
  }

  // Names as DOS users type them: another case, "\" between the parts.
  cases.push_back({.name = "DataFileInAnotherCase",
                   .answers = {"OUT\\", "gifs/", "a.gif", "b.gif", "c.gif"},
                   .prepare = [](const fs::path& dir) { write_bytes(dir / "out/moving.dat", "earlier"); },
                   .data_file = "out/moving.dat", .data = [] { return all_records(); }});
  cases.push_back({.name = "GifPathsInAnotherCaseWithBackslashes",
                   .answers = {"out/", "Gifs\\", "A.GIF", "b.Gif", "C.gif"},
                   .data = [] { return all_records(); }});
  cases.push_back({.name = "GifNameMatchingTwoFiles",
                   .answers = {"out/", "gifs\\", "a.gif", "B.GIF", "c.gif"},
                   .prepare = [](const fs::path& dir) { fs::copy_file(dir / "gifs/b.gif", dir / "gifs/B.gif"); },
                   .exit_status = 1,
                   .data = [picture_2_missing] { return picture_2_missing; },
                   .stderr_pattern = "Picture 2 \\(gifs/B\\.GIF\\) was not loaded: file not found \\(102\\)\n"});

  cases.push_back({.name = "DirectoryNamedLikeTheDataFile",
                   .answers = kStandardAnswers,
                   .prepare = [](const fs::path& dir) { fs::create_directory(dir / "out/MOVING.DAT"); },
                   .exit_status = 75, .error_text = "Path/File access error", .data_file = nullptr,
                   .stderr_line = "qelto: cannot create out/MOVING.DAT: Path/File access error (75)\n"});

  cases.push_back({.name = "MissingGif",
                   .answers = {"out/", "gifs/", "a.gif", "nothing.gif", "c.gif"}, .exit_status = 1,
                   .data = [picture_2_missing] { return picture_2_missing; },
                   .stderr_pattern = "Picture 2 \\(gifs/nothing\\.gif\\) was not loaded: file not found \\(102\\)\n"});

  cases.push_back({.name = "UnreadableGifAsUnprivilegedUser",
                   .answers = kStandardAnswers,
                   .prepare = [](const fs::path& dir) { fs::permissions(dir / "gifs/b.gif", fs::perms::none); },
                   .limits = unprivileged(), .exit_status = 1,
                   .data = [picture_2_missing] { return picture_2_missing; },
                   .stderr_pattern = "Picture 2 \\(gifs/b\\.gif\\) was not loaded: [^\n]*\\(105\\)\n"});

  cases.push_back({.name = "GifThatIsADirectory",
                   .answers = {"out/", "gifs/", "a.gif", "folder.gif", "c.gif"},
                   .prepare = [](const fs::path& dir) { fs::create_directory(dir / "gifs/folder.gif"); }, .exit_status = 1,
                   .data = [picture_2_missing] { return picture_2_missing; },
                   .stderr_pattern = "Picture 2 \\(gifs/folder\\.gif\\) was not loaded: [^\n]*\\(105\\)\n"});

  cases.push_back({.name = "TruncatedGif",
                   .answers = {"out/", "gifs/", "a.gif", "cut.gif", "c.gif"},
                   .prepare = [](const fs::path& dir) {
                     const auto& gif = the_pictures().gifs[1];
                     write_bytes(dir / "gifs/cut.gif",
                                 std::string_view(reinterpret_cast<const char*>(gif.data()), gif.size() / 2));
                   },
                   .exit_status = 1,
                   .stderr_pattern = "Picture 2 \\(gifs/cut\\.gif\\) was not loaded: [^\n]*\\(-1\\)\n",
                   .picture_2_cut_short = true});

  // A control byte in the save path makes a name the channel refuses; the
  // answers are echoed as read, the tab before the load path included.
  cases.push_back({.name = "ControlByteInSavePath",
                   .answers = {"o\x01ut/", "\tgifs/", "a.gif", "b.gif", "c.gif"},
                   .exit_status = 64, .error_text = "Bad file name", .data_file = nullptr,
                   .stderr_line = "qelto: cannot create o\\x01ut/MOVING.DAT: Bad file name (64)\n"});
  cases.push_back({.name = "EscapeSequenceInGifName",
                   .answers = {"out/", "gifs/", "a.gif", "b\x1b[2J\a.gif", "c.gif"}, .exit_status = 1,
                   .data = [picture_2_missing] { return picture_2_missing; },
                   .stderr_pattern = "Picture 2 \\(gifs/b\\\\x1B\\[2J\\\\x07\\.gif\\) was not loaded: file not found \\(102\\)\n"});

  cases.push_back({.name = "InputEndsAfterTwoAnswers",
                   .answers = {"out/", "gifs/"},
                   .exit_status = 62, .error_text = "Input past end of file", .data_file = nullptr,
                   .stderr_line = "qelto: Input past end of file (62)\n"});
  cases.push_back({.name = "InputEndsInsideTheThirdAnswer",
                   .answers = {"out/", "gifs/"}, .extra_input = "a.g",
                   .exit_status = 62, .error_text = "Input past end of file", .data_file = nullptr,
                   .stderr_line = "qelto: Input past end of file (62)\n"});
  return cases;
}

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

class FaultRun : public testing::TestWithParam<fault_case> {};

TEST_P(FaultRun, ExitStatusOutputAndFilesAreExact) {
  const fault_case& c = GetParam();
  if (c.limits.unprivileged && !running_as_root()) GTEST_SKIP() << "needs root to run the case as user 65534";

  temp_dir dir;
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "gifs");
  const char* names[] = {"a.gif", "b.gif", "c.gif"};
  for (int i = 0; i < 3; ++i) write_file(dir / "gifs" / names[i], the_pictures().gifs[i]);
  if (c.prepare) c.prepare(dir.path());
  if (c.limits.unprivileged) {
    // The unprivileged user may enter every directory and write in them.
    for (const fs::path& d : {dir.path(), dir / "out", dir / "gifs"}) fs::permissions(d, fs::perms::all);
  }
  auto before = snapshot(dir.path());

  // The other run: an open file description of the data file with a write
  // lock on all of it, for as long as this run lasts.
  int other_run = -1;
  if (c.locked_by_another_run) {
    other_run = open_or_die(dir / "out/MOVING.DAT", O_WRONLY);
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(other_run, F_OFD_SETLK, &whole_file), 0);
  }
  const run_result run = run_converter(dir.path(), input_of(c.answers) + c.extra_input, c.limits, c.fault);
  if (other_run >= 0) ::close(other_run);

  ASSERT_TRUE(run.status.exited) << "killed by signal " << run.status.signal;
  if (c.fault.number >= 0 && run.status.exit_code == kChildSetupFailed) GTEST_SKIP() << "no seccomp filter";
  EXPECT_EQ(run.status.exit_code, c.exit_status);

  const std::string want_dialogue = dialogue(c.answers);
  ASSERT_EQ(run.out.substr(0, want_dialogue.size()), want_dialogue);
  const std::string rest = run.out.substr(want_dialogue.size());
  if (c.error_text != nullptr) {
    EXPECT_TRUE(std::regex_match(rest, error_report(c.error_text)))
        << "have " << testing::PrintToString(rest) << ", want the \"" << c.error_text << "\" report";
  } else {
    EXPECT_EQ(rest, kNormalEnding);
  }
  // A normal ending closes standard error with the data file's line; the
  // lines on what the game shows of the loaded pictures are not the case's.
  std::string err = run.err;
  if (c.error_text == nullptr) {
    // The file written, as found on the disk (an existing "moving.dat" for "MOVING.DAT").
    const std::string tail = std::string(c.data_file) + " (3 pictures, 96,000 bytes)\n";
    const std::size_t line = err.rfind("Wrote ");
    const bool closed = line != std::string::npos && (line == 0 || err[line - 1] == '\n') && err.ends_with(tail);
    EXPECT_TRUE(closed) << "have " << testing::PrintToString(err) << ", want it to end in Wrote ..." << tail;
    if (closed) err.resize(line);
    err = std::regex_replace(err, std::regex("Picture [0-9] \\([^\n]*\\) (was converted with loss|will show other colours in the game): [^\n]*\n"), "");
  }
  if (c.stderr_line != nullptr) {
    EXPECT_EQ(err, c.stderr_line);
  } else if (c.stderr_pattern.empty()) {
    EXPECT_EQ(err, "");
  } else {
    EXPECT_TRUE(std::regex_match(err, std::regex(c.stderr_pattern)))
        << "have " << testing::PrintToString(run.err) << ", want /" << c.stderr_pattern << "/";
  }

  auto after = snapshot(dir.path());
  if (c.data_file != nullptr && (c.data || c.picture_2_cut_short)) {
    ASSERT_EQ(after.count(c.data_file), 1u) << c.data_file << " was not written";
    const std::string& have = after[c.data_file].content;
    if (c.picture_2_cut_short) {
      const auto& p = the_pictures();
      ASSERT_EQ(have.size(), 3 * kRecordBytes);
      EXPECT_EQ(have.substr(0, kRecordBytes), p.records[0]);
      EXPECT_EQ(have.substr(2 * kRecordBytes), p.records[2]);
      // The rows completed before the data ended, then blank rows.
      const std::string second = have.substr(kRecordBytes, kRecordBytes);
      int rows = 0;
      while (rows < kHeight && second.compare(rows * kRowBytes, kRowBytes, p.records[1], rows * kRowBytes, kRowBytes) == 0) {
        ++rows;
      }
      EXPECT_GT(rows, 0);
      EXPECT_LT(rows, kHeight);
      EXPECT_TRUE(second == record_of(p.pixels[1], rows)) << "picture 2 is not its first " << rows << " rows, then blank";
    } else {
      const std::string want = c.data();
      EXPECT_EQ(have.size(), want.size());
      EXPECT_TRUE(have == want) << "the data file differs from byte "
                                << (std::mismatch(have.begin(), have.end(), want.begin(), want.end()).first - have.begin());
    }
    // The data file is the one entry that may have changed; nothing else may.
    before.erase(c.data_file);
    after.erase(c.data_file);
  }
  for (const auto& [name, e] : after) {
    if (before.count(name) == 0) ADD_FAILURE() << "created: " << testing::PrintToString(name);
  }
  for (const auto& [name, e] : before) {
    if (after.count(name) == 0) ADD_FAILURE() << "removed: " << testing::PrintToString(name);
    else if (!(after.at(name) == e)) ADD_FAILURE() << "changed: " << testing::PrintToString(name);
  }
}

INSTANTIATE_TEST_SUITE_P(Stream, FaultRun, testing::ValuesIn(fault_cases()),
                         [](const testing::TestParamInfo<fault_case>& run) { return run.param.name; });

}  // namespace
}  // namespace qelto::test
