// The field rules of an answer: what input_line returns for the line typed.
//
// 1. Leading spaces, tabs (9) and line feeds (10) are skipped.
// 2. A field that starts with a double quote runs to the next double quote
//    (both quotes dropped, everything between kept exactly), or to the end of
//    the answer when there is none; spaces, tabs and line feeds after the
//    closing quote are skipped.
// 3. Any other field runs to the first comma or the end of the answer, with
//    trailing spaces (32 only) removed.
// 4. The answer must then be exhausted: a comma, or anything after a closing
//    quote, rejects it (the console says "Redo from start" and asks again).
// No other byte is removed or translated; letters keep their case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qelto::platform {

inline constexpr std::size_t kMaxAnswerLength = 255;

// The field of `answer`, or nothing when the answer is rejected.
std::optional<std::string> answer_field(std::string_view answer);

}  // namespace qelto::platform
