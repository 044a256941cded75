// Forming the full path of a data file channel from the name as typed, and
// finding a DOS name on a file system whose names are case-sensitive.
//
// The name's bytes are kept as typed, case included; "\" and "/" both
// separate components ("\" becomes "/"). A name not beginning with a
// separator is taken from the current directory. "." and ".." are left to the
// file system. Refused:
//   an empty name                                     52 "Bad file name or number"
//   a drive letter and a colon at the start ("C:...") 68 "Device unavailable"
//   a byte below 20h, '"', or any of +,:;<=>[]|*?     64 "Bad file name"
//   a full path longer than kPathLimit bytes          64 "Bad file name"
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace qelto::platform {

// The longest full path the system can open, without its terminating NUL.
inline constexpr std::size_t kPathLimit = PATH_MAX - 1;

struct formed_name {
  int error = 0;     // 0, or the number of the refusal
  std::string path;  // the full path, when error is 0
};

// True when the name begins with a separator and does not depend on the
// current directory.
bool is_rooted(std::string_view name);

// The refusal of `name` that does not depend on a directory (every one but
// the length of the full path), or 0.
int name_refusal(std::string_view name);

// The full path for `name`; `current_directory` (an absolute path) is used
// only for a name that is not rooted. Pure: no system calls.
formed_name form_name(std::string_view name, std::string_view current_directory);

// The path a DOS user means by `path`, read as far as its first NUL byte:
// "\" is taken as a separator like "/" (and becomes "/"); then, when the
// path does not exist as typed, each part of it that is missing is looked up
// in its directory ignoring the case of the ASCII letters. A part with
// exactly one such match is spelt as that entry; a part with none or several
// stays as typed, and so does everything after it. "GIFS\A.GIF" is
// "gifs/a.gif" when that is the only such file; with "gifs/a.gif" and
// "gifs/A.gif" both there it stays "gifs/A.GIF". Reads directories; changes
// nothing. The GIF paths go through it, and the data file channel passes its
// formed paths through it.
std::string dos_path(std::string_view path);

}  // namespace qelto::platform
