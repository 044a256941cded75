// movingdat: the modder's companion to the converter. Unpacks the game's data
// file into GIFs, shows its pictures on the terminal, and checks GIFs before
// they are converted, and prepares ordinary images for the game (command
// line in movingdat/command_line.h).
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "movingdat/check.h"
#include "movingdat/command_line.h"
#include "movingdat/data_file.h"
#include "movingdat/pack.h"
#include "movingdat/palette.h"
#include "movingdat/prepare.h"
#include "movingdat/unpack.h"
#include "movingdat/view.h"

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
    std::cerr << "movingdat: " << e.what() << "\nTry 'movingdat --help' for more information.\n";
    return kBadUsage;
  }
  if (o.help) {
    std::cout << command_usage_text(o.what);
    return kOk;
  }
  if (o.version) {
    std::cout << "movingdat " << QELTO_VERSION << '\n';
    return kOk;
  }
  try {
    switch (o.what) {
      case command::unpack: run_unpack(o, std::cout); return kOk;
      case command::view: run_view(o); return kOk;
      case command::check: return run_check(o, std::cout);
      case command::prepare: run_prepare(o, std::cout); return kOk;
      case command::pack: run_pack(o, std::cout); return kOk;
      case command::palette: run_palette(o, std::cout); return kOk;
      case command::none: break;
    }
  } catch (const operation_error& e) {
    std::cout.flush();
    std::cerr << "movingdat: " << e.what() << '\n';
    return kFailed;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "movingdat: " << e.what() << '\n';
    return kFailed;
  }
  return kBadUsage;
}

}  // namespace

int main(int argc, char** argv) {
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
