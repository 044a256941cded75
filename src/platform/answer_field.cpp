/*
 * Scans the answer once from the left: `at` stops at the first non-blank, and the character there
 * picks the quoted or the plain path.
 */
#include "platform/answer_field.h"

namespace qelto::platform {

namespace {

bool is_leading_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::optional<std::string> answer_field(std::string_view answer) {
  std::size_t at = 0;
  while (at < answer.size() && is_leading_blank(answer[at])) ++at;

  if (at < answer.size() && answer[at] == '"') {
    const std::size_t start = at + 1;
    const std::size_t close = answer.find('"', start);
    // A lone quote as last character makes start equal the size, where substr gives an empty
    // field.
    if (close == std::string_view::npos) return std::string(answer.substr(start));
    std::size_t after = close + 1;
    while (after < answer.size() && is_leading_blank(answer[after])) ++after;
    if (after != answer.size()) return std::nullopt;  // a comma or a further word
    return std::string(answer.substr(start, close - start));
  }

  const std::size_t comma = answer.find(',', at);
  if (comma != std::string_view::npos) return std::nullopt;
  // For three spaces, at and end are both 3; without `end > at` the loop would back into skipped
  // blanks.
  std::size_t end = answer.size();
  while (end > at && answer[end - 1] == ' ') --end;
  return std::string(answer.substr(at, end - at));
}

}  // namespace qelto::platform
