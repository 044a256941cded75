// A name as one word of a command line that a person copies into a POSIX
// shell: the command the report suggests must run on the file it names.
//
//   gifs/a.gif        gifs/a.gif          (only letters, digits and @%+=:,./_-)
//   my pic.gif        'my pic.gif'        (' itself as '\'')
//   a<ESC>.gif        $'a\x1B.gif'        (a byte below 20h or 7Fh: bash's
//                                          $'...' with \xNN, \\ and \', so
//                                          that the line cannot drive the
//                                          terminal it is shown on)
//   -x.gif            ./-x.gif            (not taken for an option)
//   (empty)           ''
// Bytes 80h and above (UTF-8 names) stand as they are, quoted.
#pragma once

#include <string>
#include <string_view>

namespace qelto::common {

std::string shell_word(std::string_view name);

}  // namespace qelto::common
