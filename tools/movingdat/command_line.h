// movingdat's command line: a command, its operands and options.
//
//   movingdat [--help | --version]
//   movingdat unpack MOVING.DAT [-o DIR] [--force]
//   movingdat view MOVING.DAT
//   movingdat check GIF...
//   movingdat palette -o FILE [--force]
//
// Options may stand anywhere after the command; "--" ends them. Bad usage
// throws usage_error, which the program reports with exit status 2.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelto::movingdat {

enum class command { none, unpack, view, check, palette };

struct options {
  command what = command::none;
  bool help = false;
  bool version = false;
  std::vector<std::string> operands;
  std::filesystem::path output_dir = ".";  // unpack -o
  bool force = false;                      // unpack, palette --force
  std::filesystem::path output_file;       // palette -o
};

struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// args excludes the program name.
options parse_command_line(const std::vector<std::string>& args);

// The --help text.
std::string usage_text();

}  // namespace qelto::movingdat
