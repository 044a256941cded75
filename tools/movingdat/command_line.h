// movingdat's command line: one table of commands and one table of options,
// the parser, and the help texts made from the two tables.
//
//   movingdat [--help | --version]
//   movingdat COMMAND [OPERAND...] [OPTION...]
//   movingdat COMMAND --help    (or movingdat help COMMAND)
//
// Each command is one row of the command table (its name, operands, output,
// help and run function, as git's commands[]); each option one row of the
// option table (its names, value, choices and help, and which commands take
// it); both tables are in command_line.cpp. Adding a command, an option or a
// choice of an option is one row; the help texts, the usage errors and
// settings_text() follow from the rows.
//
// Options may stand anywhere, before the command too; "--" ends them. Bad
// usage throws usage_error, which the program reports with exit status 2;
// its message names the mistake and, for the usual ones, the way to write it:
//   movingdat prepare IN OUT.gif   "give the output with -o OUT.gif"
//   movingdat IN.gif check         "the command comes first: movingdat check IN.gif"
//   prepare -o out.png             refused: qelto reads GIF files only
//   prepare -o DIR/                the output is DIR/IN.gif (IN the image's
//                                  name without its extension); pack -o DIR/
//                                  writes DIR/MOVING.DAT
// Echoed arguments show control bytes as \xNN.
#pragma once

#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "movingdat/options.h"

namespace qelto::movingdat {

// What a command's -o names.
enum class output_kind {
  none,       // it writes nothing (-o and --force are bad usage)
  directory,  // an optional directory, "." by default (output_dir)
  file,       // a required file (output_file); a directory there is resolved
};

struct command_spec {
  std::string_view name;      // "prepare"
  std::string_view operands;  // for the usage line: "IMAGE", "GIF..."
  std::size_t min_operands;
  std::size_t max_operands;
  std::string_view takes;  // for messages: "one image", "one or more GIF files"
  output_kind output;
  std::string_view output_name;  // -o's value in the usage line: "DIR", "OUT.gif"
  std::string_view output_help;  // -o's line in the command's help
  bool makes_pictures;           // takes --fit, --crop, --aspect, --dither
  std::string_view summary;      // the general help's lines for it
  std::string_view help;         // its own help, between usage and options
  std::string_view notes;        // its own help, after the options
  std::string_view exit_status;  // its own help's last paragraph
  // Settles -o: resolves a directory and refuses names of the wrong kind
  // (throws usage_error); null when any name will do.
  void (*settle_output)(options& o);
  // Runs the command; returns the exit status, throws operation_error.
  int (*run)(const options& o, std::ostream& out);
};

// Which commands an option belongs to.
enum class option_scope {
  every,     // every command (--help)
  general,   // every command, but listed in the general help only (--version)
  writing,   // the commands whose output is not none (-o, --force)
  pictures,   // the commands that make pictures (prepare, pack, replace, view)
  reporting,  // the commands that report what they did (all but view: -q)
};

// One value an option can take, as typed, and the setting it stands for.
struct option_choice {
  std::string_view name;  // "diffusion"
  int value;              // the setting's enum value
  std::string_view help;
};

struct option_spec {
  char short_name;              // 'o', or 0 for none
  std::string_view long_name;   // "output", without the dashes
  std::string_view value_name;  // "PATH"; empty for an option without a value
  std::string_view help;
  option_scope scope;
  std::span<const option_choice> choices;  // the values it takes; empty: any
  // Takes the value (empty for an option without one) into `o`; throws
  // usage_error for a value it refuses.
  void (*take)(options& o, std::string_view value);
  // For an option with choices: the value it holds in `s`, to name it.
  int (*chosen)(const picture_settings& s);
};

struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
  const command_spec* command = nullptr;  // the command it concerns, when known
};

// args excludes the program name. Throws usage_error.
options parse_command_line(const std::vector<std::string>& args);

// The general --help text.
std::string usage_text();

// The --help text of one command; the general one for null.
std::string command_usage_text(const command_spec* command);

}  // namespace qelto::movingdat
