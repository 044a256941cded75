/*
 * Makes a file name one shell word in the lightest form that holds it: bare, single-quoted, or
 * $'...' when it has control bytes; a leading '-' first gets "./" so that commands don't take it
 * for an option.
 */
#include "common/shell_word.h"

#include <algorithm>

#include "platform/error.h"

namespace qelto::common {
namespace {

bool plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("@%+=:,./_-").find(static_cast<char>(c)) != std::string_view::npos;
}

bool control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string shell_word(std::string_view name) {
  const std::string word = name.starts_with('-') ? "./" + std::string(name) : std::string(name);
  // all_of holds for an empty range, so an empty name is sent on to become ''.
  if (!word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) { return plain(c); }))
    return word;
  if (std::none_of(word.begin(), word.end(), [](unsigned char c) { return control(c); })) {
    std::string quoted = "'";
    // A single quote closes, escapes and reopens the quoting: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
  // bash's $'...': \ and ' escaped, then each control byte as \xNN, as
  // shown_on_stderr writes it.
  std::string escaped;
  for (char c : word) {
    if (c == '\\' || c == '\'') escaped += '\\';
    escaped += c;
  }
  return "$'" + platform::shown_on_stderr(escaped) + "'";
}

}  // namespace qelto::common
