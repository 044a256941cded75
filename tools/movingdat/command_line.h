// movingdat's command line: a command, its operands and options.
//
//   movingdat [--help | --version]
//   movingdat unpack MOVING.DAT [-o DIR] [--force]
//   movingdat view MOVING.DAT
//   movingdat check GIF...
//   movingdat palette -o FILE [--force]
//   movingdat prepare IMAGE -o OUT.gif [--fit F] [--aspect A] [--dither D] [--force]
//   movingdat pack IMAGE1 IMAGE2 IMAGE3 -o MOVING.DAT [the options of prepare]
//
// Options may stand anywhere after the command; "--" ends them. Bad usage
// throws usage_error, which the program reports with exit status 2.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "pictures/dither.h"
#include "pictures/screen_fit.h"

namespace qelto::movingdat {

enum class command { none, unpack, view, check, palette, prepare, pack };

// How prepare and pack turn an image into a picture of the fixed colours.
struct picture_settings {
  fit_mode fit = fit_mode::fill;
  pixel_aspect aspect = pixel_aspect::four_three;
  dither_mode dither = dither_mode::diffusion;
};

struct options {
  command what = command::none;
  bool help = false;
  bool version = false;
  std::vector<std::string> operands;
  std::filesystem::path output_dir = ".";  // unpack -o
  bool force = false;                      // unpack, palette, prepare, pack --force
  std::filesystem::path output_file;       // palette, prepare, pack -o
  picture_settings picture;                // prepare, pack --fit --aspect --dither
};

struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// args excludes the program name.
options parse_command_line(const std::vector<std::string>& args);

// The --help text.
std::string usage_text();

// The --help text after a command: prepare's and pack's describe their
// options in full; the others give usage_text().
std::string command_usage_text(command what);

}  // namespace qelto::movingdat
