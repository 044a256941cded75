// movingdat's options as the commands see them: what the command line settled
// for one run. Every command takes an `options` and nothing else of the
// command line; the parser and the tables of commands and options that fill
// it are in command_line.h, which includes this header and every command.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pictures/picture_settings.h"

namespace qelto::movingdat {

// How prepare and pack turn an image into a picture of the fixed colours.
using pictures::picture_settings;

struct command_spec;  // a row of the command table (command_line.h)

struct options {
  const command_spec* command = nullptr;  // a row of the command table; null with --help alone
  bool help = false;
  bool version = false;
  std::vector<std::string> operands;
  std::filesystem::path output_dir = ".";  // unpack -o
  bool force = false;                      // --force of the commands that write
  std::filesystem::path output_file;       // palette, prepare, pack -o (a directory resolved);
                                           // "-" for the standard output
  // prepare: the GIF to write for each operand, in order (output_file is the
  // first); several only with -o DIR.
  std::vector<std::filesystem::path> outputs;
  bool make_output_dir = false;  // -o DIR/ names a directory still to be made
  bool quiet = false;            // -q: only the errors are printed
  picture_settings picture;      // prepare, pack, replace, view --fit --crop --aspect --dither
};

// The name "-" of an operand or of -o: the standard input or output.
inline bool is_standard_stream(const std::filesystem::path& p) { return p == "-"; }

// An output as the reports name it: "the standard output" for "-".
inline std::string output_name(const std::filesystem::path& p) {
  return is_standard_stream(p) ? "the standard output" : p.string();
}

// "fill, centre, 4:3, diffusion": the settings as the options name them, in
// the option table's order (made from that table, in command_line.cpp).
std::string settings_text(const picture_settings& s);

}  // namespace qelto::movingdat
