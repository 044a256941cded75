/*
 * Checks how answer_field turns one typed answer into a single text field or rejects it. An
 * unquoted field loses the spaces around it, and a comma outside quotes rejects the answer. A
 * quoted field keeps its blanks and commas.
 */
#include "platform/answer_field.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qelto::platform {
namespace {

TEST(AnswerField, FieldRules) {
  struct field_case {
    const char* name;
    std::string answer;
    std::optional<std::string> want;  // nullopt: rejected, "Redo from start"
  };
  // After a closing quote both spaces and tabs may follow, but an unquoted field keeps its
  // trailing tab. The control byte literals are split after \x01 because the b that follows is a
  // hex digit and would be read into the escape.
  const field_case cases[] = {
      {"empty", "", ""},
      {"blanks only", "   ", ""},
      {"plain", "out/", "out/"},
      {"case and backslashes kept", "C:\\Game\\", "C:\\Game\\"},
      {"two blanks around", "  out/  ", "out/"},
      {"leading tab and line feed skipped", "\t\n out", "out"},
      {"trailing tab kept (only spaces are cut)", "out\t", "out\t"},
      {"inner blanks kept", "my pics/", "my pics/"},
      {"quoted keeps blanks", "\"  a b  \"", "  a b  "},
      {"quoted after blanks, blanks after", "  \"x\"  \t", "x"},
      {"quoted holds a comma", "\"a,b\"", "a,b"},
      {"unclosed quote runs to the end", "\"abc  ", "abc  "},
      {"empty quotes", "\"\"", ""},
      {"quote inside an unquoted field", "ab\"c", "ab\"c"},
      {"control bytes kept", "a\x01" "b\x7f", "a\x01" "b\x7f"},
      {"comma", "a,b", std::nullopt},
      {"trailing comma", "a,", std::nullopt},
      {"comma alone", ",", std::nullopt},
      {"word after the closing quote", "\"a\" b", std::nullopt},
      {"comma after the closing quote", "\"a\",", std::nullopt},
      {"quote after the closing quote", "\"a\"\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto have = answer_field(c.answer);
    // Stopping here on a mismatch guarantees that want holds a value whenever have does, so both
    // can be dereferenced below.
    ASSERT_EQ(have.has_value(), c.want.has_value())
        << "have " << (have ? "\"" + *have + "\"" : "rejected") << ", want "
        << (c.want ? "\"" + *c.want + "\"" : "rejected");
    if (have) {
      EXPECT_EQ(*have, *c.want);
    }
  }
}

}  // namespace
}  // namespace qelto::platform
