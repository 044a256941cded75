/*
 * Finds convert by walking PATH and runs it for tests, reporting failure as text.
 */
#include "support/imagemagick.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "support/run_program.h"

namespace qelto::test {

std::filesystem::path convert_program() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / "convert";
    // The first executable match wins, as in a shell's search.
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

std::string run_convert(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
  const std::filesystem::path convert = convert_program();
  if (convert.empty()) return "no convert on PATH";
  const program_result r = run_program(convert, "", cwd, args);
  if (r.exit_status == 0) return {};
  // An empty string means success to the caller, so a silent failure needs a text of its own.
  return r.err.empty() ? "convert failed" : r.err;
}

}  // namespace qelto::test
