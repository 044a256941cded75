// movingdat: the modder's companion to the converter. Unpacks the game's data
// file into GIFs, shows its pictures on the terminal, checks GIFs before they
// are converted, and prepares ordinary images for the game (the commands and
// options: movingdat/command_line.h).
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "movingdat/command_line.h"
#include "movingdat/temporary_files.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

int run(const std::vector<std::string>& args) {
  using namespace qelto::movingdat;
  options o;
  try {
    o = parse_command_line(args);
  } catch (const usage_error& e) {
    const std::string help = e.command != nullptr
                                 ? "movingdat " + std::string(e.command->name) + " --help"
                                 : "movingdat --help";
    std::cerr << "movingdat: " << e.what() << "\nTry '" << help << "' for more information.\n";
    return kBadUsage;
  }
  if (o.help) {
    std::cout << command_usage_text(o.command);
    return kOk;
  }
  if (o.version) {
    std::cout << "movingdat " << QELTO_VERSION << '\n';
    return kOk;
  }
  try {
    // With -o - the standard output carries the data, and the report goes
    // beside the errors.
    return o.command->run(o, is_standard_stream(o.output_file) ? std::cerr : std::cout);
  } catch (const std::exception& e) {  // pictures::operation_error and the library's own
    std::cout.flush();
    std::cerr << "movingdat: " << e.what() << '\n';
    return kFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  qelto::movingdat::install_output_signals();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = run(args);
  // std::cout goes through stdio: a full disk or a closed pipe shows at its flush.
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::cerr << "movingdat: cannot write the standard output\n";
    return kFailed;
  }
  return status;
}
