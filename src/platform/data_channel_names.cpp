/*
 * Handles channel names in two independent stages. form_name checks the typed name and joins it to
 * a directory as pure text, while dos_path reads directories to settle the case of each part.
 * Neither keeps state between calls.
 */
#include "platform/data_channel_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/error.h"

namespace qelto::platform {

namespace {

constexpr std::string_view kRefusedCharacters = "\"+,:;<=>[]|*?";

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Without the unsigned cast, bytes from 80h up would be negative where char is signed, and be
// refused as control characters.
bool is_refused_byte(char c) {
  return static_cast<unsigned char>(c) < 0x20 || kRefusedCharacters.find(c) != std::string_view::npos;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// A symbolic link counts even when its target is missing. Any failure of the call, such as denied
// access, reads as absent.
bool exists(const std::string& path) {
  struct stat status {};
  return ::fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The one entry of `directory` spelt like `part` but for ASCII case, or ""
// when there is none or more than one.
std::string only_match(const std::string& directory, std::string_view part) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
  if (dir == nullptr) return {};
  std::string found;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view entry_name(entry->d_name);
    if (entry_name == "." || entry_name == "..") continue;
    // The scan goes on after the first match, because a second one makes the result ambiguous.
    if (same_ignoring_ascii_case(entry_name, part) && ++matches == 1) found = entry_name;
  }
  return matches == 1 ? found : std::string();
}

}  // namespace

std::string dos_path(std::string_view path) {
  path = path.substr(0, path.find('\0'));
  std::string typed(path);
  for (char& c : typed) {
    if (c == '\\') c = '/';
  }
  // An exact spelling wins here, even when other entries differ from it only in case.
  if (typed.empty() || exists(typed)) return typed;

  // Part by part: `done` is the path as found so far, ending in a separator
  // (or empty, the current directory).
  std::string done;
  std::size_t start = 0;
  while (start < typed.size()) {
    const std::size_t end = std::min(typed.find('/', start), typed.size());
    const std::string_view part = std::string_view(typed).substr(start, end - start);
    std::string spelt(part);
    // Empty parts come from a leading or doubled slash and are kept. For "GIFS/A.GIF", GIFS may
    // become "gifs", and A.GIF is then sought in "gifs/".
    if (!part.empty() && part != "." && part != ".." && !exists(done + spelt)) {
      spelt = only_match(done, part);
      if (spelt.empty()) return done + typed.substr(start);
    }
    done += spelt;
    if (end < typed.size()) done += '/';
    // After the last part, end is typed.size(), so start passes it and the loop stops.
    start = end + 1;
  }
  return done;
}

bool is_rooted(std::string_view name) { return !name.empty() && is_separator(name.front()); }

int name_refusal(std::string_view name) {
  if (name.empty()) return kBadFileNameOrNumber;
  // There are no drives: a drive prefix names a device that is not there.
  if (name.size() >= 2 && name[1] == ':' && is_ascii_letter(name[0])) return kDeviceUnavailable;
  // The colon is refused here too, so the drive test must come first: "C:X" gives 68, "CD:X" gives
  // 64.
  for (char c : name) {
    if (is_refused_byte(c)) return kBadFileName;
  }
  return 0;
}

formed_name form_name(std::string_view name, std::string_view current_directory) {
  if (const int refusal = name_refusal(name); refusal != 0) return {refusal, {}};

  const bool rooted = is_rooted(name);
  const bool add_separator = !rooted && (current_directory.empty() || current_directory.back() != '/');
  // "/home" with "A.DAT" needs 5 + 1 + 5 = 11 bytes; directory "/" already ends in a separator and
  // gets no second one.
  const std::size_t length = (rooted ? 0 : current_directory.size() + (add_separator ? 1 : 0)) + name.size();
  if (length > kPathLimit) return {kBadFileName, {}};

  formed_name formed;
  formed.path.reserve(length);
  if (!rooted) {
    formed.path = current_directory;
    if (add_separator) formed.path += '/';
  }
  for (char c : name) formed.path += c == '\\' ? '/' : c;
  return formed;
}

}  // namespace qelto::platform
