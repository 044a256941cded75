// libFuzzer target for the data channel's name forming (form_name).
//
// Input: byte 0 chooses the current directory (among them one so long that a
// short name reaches the path limit); the rest is the name as typed. Checked:
// only the refusals the channel knows (52, 64, 68); a name with a refused
// byte is never formed; a formed path is absolute, within the path limit,
// has no "\" left, and names the same place as the name taken from the
// current directory. A broken promise aborts with "have X, want Y".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/data_channel_names.h"
#include "platform/error.h"

namespace {

using namespace qelto::platform;

[[noreturn]] void fail(const char* what, long have, long want) {
  std::fprintf(stderr, "name_fuzzer: %s: have %ld, want %ld\n", what, have, want);
  std::abort();
}

constexpr std::string_view kRefused = "\"+,:;<=>[]|*?";

std::string current_directory(std::uint8_t choice) {
  switch (choice % 6) {
    case 0: return "/";
    case 1: return "/tmp/qelto";
    case 2: return "/home/modder/game/";
    case 3: return "/d\xe4t\xa0 n/";
    case 4: return "/" + std::string(kPathLimit - 16, 'c');  // 15 bytes of room after "/"
    default: return "/" + std::string(kPathLimit - 1, 'c');  // the limit itself
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string cwd = current_directory(data[0]);
  const std::string_view name(reinterpret_cast<const char*>(data) + 1, size - 1);
  const formed_name formed = form_name(name, cwd);

  if (formed.error != 0 && formed.error != kBadFileNameOrNumber && formed.error != kBadFileName &&
      formed.error != kDeviceUnavailable) {
    fail("refusal number", formed.error, kBadFileName);
  }
  if (name.empty() != (formed.error == kBadFileNameOrNumber)) fail("empty name refusal", formed.error, 52);
  if (formed.error == kDeviceUnavailable && (name.size() < 2 || name[1] != ':')) fail("68 without a drive colon", formed.error, 0);
  if (is_rooted(name) != (!name.empty() && (name[0] == '/' || name[0] == '\\'))) fail("is_rooted", is_rooted(name), !is_rooted(name));

  bool refused_byte = false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || kRefused.find(c) != std::string_view::npos) refused_byte = true;
  }
  if (refused_byte && formed.error == 0) fail("a name with a refused byte was formed", 0, kBadFileName);

  if (formed.error != 0) {
    if (!formed.path.empty()) fail("path of a refused name", static_cast<long>(formed.path.size()), 0);
    return 0;
  }
  const std::string& path = formed.path;
  if (path.empty() || path.front() != '/') fail("formed path is not absolute", path.empty() ? -1 : path.front(), '/');
  if (path.size() > kPathLimit) fail("formed path length", static_cast<long>(path.size()), static_cast<long>(kPathLimit));
  if (path.find('\\') != std::string::npos) fail("backslash left in the path", static_cast<long>(path.find('\\')), -1);

  std::string typed(name);
  for (char& c : typed) {
    if (c == '\\') c = '/';
  }
  if (path.size() < typed.size() || path.compare(path.size() - typed.size(), typed.size(), typed) != 0) {
    fail("the path does not end with the name as typed", static_cast<long>(path.size()), static_cast<long>(typed.size()));
  }
  namespace fs = std::filesystem;
  const fs::path want = (fs::path(cwd) / fs::path(typed)).lexically_normal();
  const fs::path have = fs::path(path).lexically_normal();
  if (have != want) fail("the path names another place", static_cast<long>(have.string().size()), static_cast<long>(want.string().size()));
  return 0;
}
