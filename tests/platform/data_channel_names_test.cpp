#include "platform/data_channel_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"

namespace qelto::platform {
namespace {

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
  const std::size_t room = kPathLimit - directory.size() - 1;  // for the name after "directory/"
  EXPECT_EQ(form_name(std::string(room, 'n'), directory).error, 0);
  EXPECT_EQ(form_name(std::string(room, 'n'), directory).path.size(), kPathLimit);
  EXPECT_EQ(form_name(std::string(room + 1, 'n'), directory).error, kBadFileName);

  const std::string rooted = "/" + std::string(kPathLimit - 1, 'r');
  EXPECT_EQ(form_name(rooted, directory).error, 0);
  EXPECT_EQ(form_name(rooted + "r", directory).error, kBadFileName);
}

TEST(IsRooted, OnlyALeadingSeparator) {
  EXPECT_TRUE(is_rooted("/x"));
  EXPECT_TRUE(is_rooted("\\x"));
  EXPECT_TRUE(is_rooted("/"));
  EXPECT_FALSE(is_rooted("x/"));
  EXPECT_FALSE(is_rooted(""));
  EXPECT_FALSE(is_rooted("C:\\x"));
}

}  // namespace
}  // namespace qelto::platform
