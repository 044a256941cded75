/*
 * Writes a name as one shell word, trying three forms from the plainest to the strongest: bare,
 * single-quoted, and $'...' only when a control byte is present.
 */
#include "driver/shell_word.h"

#include <algorithm>
#include <cstdio>

namespace qelto::driver {
namespace {

bool plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("@%+=:,./_-").find(static_cast<char>(c)) != std::string_view::npos;
}

bool control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string shell_word(std::string_view name) {
  const std::string word = name.starts_with('-') ? "./" + std::string(name) : std::string(name);
  // all_of holds for an empty word, so the separate test is what sends it on to become ''.
  if (!word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) { return plain(c); }))
    return word;
  if (std::none_of(word.begin(), word.end(), [](unsigned char c) { return control(c); })) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
  std::string quoted = "$'";
  for (unsigned char c : word) {
    if (control(c)) {
      char escaped[5];
      // Two hex digits every time, so that a following character is not read into the escape: byte
      // 1 before the letter B gives \x01B, not \x1B.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
      quoted += escaped;
    } else {
      if (c == '\\' || c == '\'') quoted += '\\';
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "'";
}

}  // namespace qelto::driver
