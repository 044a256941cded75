/*
 * Checks the way from a typed file name to a path. form_name validates the bytes, turns
 * backslashes into slashes and puts the given directory before a relative name, returning either a
 * path with error 0 or an error number with an empty path. Its tests pass made-up directories as
 * plain strings. dos_path is tested on a temporary tree instead, since it matches each part of a
 * path against the entries that exist.
 */
#include "platform/data_channel_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/error.h"
#include "support/temp_dir.h"

namespace qelto::platform {
namespace {

namespace fs = std::filesystem;

// A directory that already ends in a slash gets no second one, so "/" gives "/MOVING.DAT". Doubled
// slashes and dot parts inside the name are not tidied up.
TEST(FormName, KeepsTheBytesAsTypedAndTakesRelativeNamesFromTheCurrentDirectory) {
  const struct {
    std::string name;
    std::string current_directory;
    std::string want;
  } cases[] = {
      {"MOVING.DAT", "/home/mod", "/home/mod/MOVING.DAT"},
      {"MOVING.DAT", "/", "/MOVING.DAT"},
      {"MOVING.DAT", "/home/mod/", "/home/mod/MOVING.DAT"},
      {"game/MOVING.DAT", "/w", "/w/game/MOVING.DAT"},
      {"game\\MOVING.DAT", "/w", "/w/game/MOVING.DAT"},
      {"/abs/MOVING.DAT", "/ignored", "/abs/MOVING.DAT"},
      {"\\abs\\sub\\MOVING.DAT", "/ignored", "/abs/sub/MOVING.DAT"},
      {"c/GameMOVING.DAT", "/w", "/w/c/GameMOVING.DAT"},            // case kept, no 8.3 rule
      {"../up/./x..y...DAT", "/w", "/w/../up/./x..y...DAT"},        // dots are the file system's
      {".hidden/a//b/MOVING.DAT", "/w", "/w/.hidden/a//b/MOVING.DAT"},
      {"with space/~/MOVING.DAT", "/w", "/w/with space/~/MOVING.DAT"},
      {"\x7F\x80\xE9\xFF/MOVING.DAT", "/w", "/w/\x7F\x80\xE9\xFF/MOVING.DAT"},
      {"-&%$#@!'`{}()^/MOVING.DAT", "/w", "/w/-&%$#@!'`{}()^/MOVING.DAT"},
  };
  for (const auto& c : cases) {
    const formed_name formed = form_name(c.name, c.current_directory);
    EXPECT_EQ(formed.error, 0) << c.name;
    EXPECT_EQ(formed.path, c.want) << c.name;
  }
}

// A single letter before a colon is taken as a drive and gives kDeviceUnavailable, whatever
// follows. The name with a NUL is built with an explicit length of 3, because otherwise it would
// end at "a" and be accepted.
TEST(FormName, Refusals) {
  const struct {
    std::string name;
    int error;
  } cases[] = {
      {"", kBadFileNameOrNumber},
      {"C:\\GAME\\MOVING.DAT", kDeviceUnavailable},
      {"c:MOVING.DAT", kDeviceUnavailable},
      {"A:", kDeviceUnavailable},
      {"z:/x", kDeviceUnavailable},
      {"1:x", kBadFileName},   // no drive letter: the colon itself is refused
      {"ab:c", kBadFileName},
      {":x", kBadFileName},
      {std::string("a\0b", 3), kBadFileName},
      {"dir\tMOVING.DAT", kBadFileName},
      {"dir\nMOVING.DAT", kBadFileName},
      {"\x1F", kBadFileName},
  };
  for (const auto& c : cases) {
    const formed_name formed = form_name(c.name, "/w");
    EXPECT_EQ(formed.error, c.error) << c.name;
    EXPECT_TRUE(formed.path.empty()) << c.name;
  }
}

// Each byte is tried first, in a directory part and last. None of these places puts the colon
// right after a lone leading letter, so it is refused as a bad character and not as a drive.
TEST(FormName, RefusesEveryControlByteAndEveryListedCharacterAnywhere) {
  std::string refused = "\"+,:;<=>[]|*?";
  for (int byte = 0; byte < 0x20; ++byte) refused += static_cast<char>(byte);
  for (char c : refused) {
    for (const std::string& name : {std::string(1, c) + "MOVING.DAT", "save" + std::string(1, c) + "/MOVING.DAT",
                                    "/save/MOVING.DA" + std::string(1, c)}) {
      EXPECT_EQ(form_name(name, "/w").error, kBadFileName) << "byte " << static_cast<int>(c) << " in " << name;
    }
  }
}

TEST(FormName, FullPathUpToThePathLimit) {
  const std::string directory = "/" + std::string(100, 'd');
  // The directory is 101 bytes long and the joining slash takes one more, so room is kPathLimit -
  // 102 and the formed path is exactly kPathLimit bytes. One more byte is refused.
  const std::size_t room = kPathLimit - directory.size() - 1;  // for the name after "directory/"
  EXPECT_EQ(form_name(std::string(room, 'n'), directory).error, 0);
  EXPECT_EQ(form_name(std::string(room, 'n'), directory).path.size(), kPathLimit);
  EXPECT_EQ(form_name(std::string(room + 1, 'n'), directory).error, kBadFileName);

  // A rooted name is measured alone: it fills the limit by itself, so counting the directory as
  // well would make the first check fail.
  const std::string rooted = "/" + std::string(kPathLimit - 1, 'r');
  EXPECT_EQ(form_name(rooted, directory).error, 0);
  EXPECT_EQ(form_name(rooted + "r", directory).error, kBadFileName);
}

// A drive prefix does not make a name rooted, even with a backslash after the colon.
TEST(IsRooted, OnlyALeadingSeparator) {
  EXPECT_TRUE(is_rooted("/x"));
  EXPECT_TRUE(is_rooted("\\x"));
  EXPECT_TRUE(is_rooted("/"));
  EXPECT_FALSE(is_rooted("x/"));
  EXPECT_FALSE(is_rooted(""));
  EXPECT_FALSE(is_rooted("C:\\x"));
}

// dos_path against real files: "\\" separates, and a missing part is the
// one entry of its directory spelt like it but for ASCII case.
TEST(DosPath, FindsEachMissingPartIgnoringCase) {
  test::temp_dir dir;
  const std::string d = dir.path().string();
  fs::create_directories(dir / "gifs" / "Sub");
  // These two directories, like b.gif and B.GIF below, differ only in case and make a match
  // ambiguous. That needs a case-sensitive file system, as elsewhere each pair would be one entry.
  fs::create_directories(dir / "Two");
  fs::create_directories(dir / "two");
  for (const char* name : {"gifs/a.gif", "gifs/UPPER.GIF", "gifs/Sub/x.gif", "gifs/b.gif", "gifs/B.GIF",
                           "Two/t.gif", "gifs/\xc9t\xe9.gif"}) {
    std::ofstream(dir / name) << "g";
  }
  // Parts are resolved from left to right: in "/GIFS/new.gif" the first part becomes "gifs", then
  // "new.gif" matches nothing and stays. The NUL case passes the length 16 (11 bytes, the NUL and
  // 4 more) so that the tail really reaches dos_path.
  const struct {
    std::string typed;
    std::string found;
  } cases[] = {
      {d + "/gifs/a.gif", d + "/gifs/a.gif"},              // there as typed
      {d + "/GIFS/A.GIF", d + "/gifs/a.gif"},
      {d + "\\Gifs\\upper.gif", d + "/gifs/UPPER.GIF"},
      {d + "/GIFS/sub/X.GIF", d + "/gifs/Sub/x.gif"},
      {d + "/GIFS/new.gif", d + "/gifs/new.gif"},          // a part with no match stays as typed
      {d + "/gifs/b.Gif", d + "/gifs/b.Gif"},              // two matches: as typed
      {d + "/TWO/t.gif", d + "/TWO/t.gif"},                // two directories: the rest as typed too
      {d + "/nothing/A.GIF", d + "/nothing/A.GIF"},
      {d + "/GIFS/./A.GIF", d + "/gifs/./a.gif"},
      {d + "/GIFS//A.GIF", d + "/gifs//a.gif"},
      {d + "/GIFS/", d + "/gifs/"},
      {d + "/gifs/\xc9T\xc9.gif", d + "/gifs/\xc9T\xc9.gif"},  // only ASCII letters fold
      {d + "/gifs/\xc9T\xe9.GIF", d + "/gifs/\xc9t\xe9.gif"},
      {d + std::string("/GIFS/A.GIF\0/etc", 16), d + "/gifs/a.gif"},  // up to the NUL, as the decoder reads it
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_path(c.typed), c.found) << c.typed;

  // Relative paths start from the current directory.
  const fs::path previous = fs::current_path();
  // The current directory belongs to the whole process, so it is put back at the end. The checks
  // between are EXPECT and not ASSERT, so a failed one does not return before that. Relative input
  // gives a relative result.
  fs::current_path(dir.path());
  EXPECT_EQ(dos_path("GIFS\\A.GIF"), "gifs/a.gif");
  EXPECT_EQ(dos_path("gifs\\"), "gifs/");
  EXPECT_EQ(dos_path("a.gif"), "a.gif");
  fs::current_path(previous);
}

}  // namespace
}  // namespace qelto::platform
