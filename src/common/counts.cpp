/*
 * Turns counts into text for people, commas between groups of three digits and a plain "s" on the
 * noun unless the count is 1.
 */
#include "common/counts.h"

namespace qelto::common {

std::string with_thousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // 96000 has five digits, so its comma comes at i = 2, with three left.
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string counted(std::uint64_t n, std::string_view noun) {
  std::string text = with_thousands(n);
  text += ' ';
  text += noun;
  if (n != 1) text += 's';
  return text;
}

}  // namespace qelto::common
