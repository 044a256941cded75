#include "movingdat/command_line.h"

#include "movingdat/palette_export.h"

namespace qelto::movingdat {
namespace {

command command_named(const std::string& name) {
  if (name == "unpack") return command::unpack;
  if (name == "view") return command::view;
  if (name == "check") return command::check;
  if (name == "palette") return command::palette;
  throw usage_error("unknown command '" + name + "' (want unpack, view, check or palette)");
}

// Commands whose -o names a file rather than a directory.
bool writes_one_file(command what) { return what == command::palette; }

void check_operands(const options& o, bool output_given) {
  switch (o.what) {
    case command::none:
      throw usage_error("no command given (want unpack, view, check or palette)");
    case command::unpack:
    case command::view:
      if (o.operands.size() != 1)
        throw usage_error(std::string(o.what == command::unpack ? "unpack" : "view") +
                          " takes one data file, have " + std::to_string(o.operands.size()));
      break;
    case command::check:
      if (o.operands.empty()) throw usage_error("check takes one or more GIF files, have none");
      break;
    case command::palette:
      if (!o.operands.empty())
        throw usage_error("palette takes no operands, have " + std::to_string(o.operands.size()));
      if (!output_given) throw usage_error("palette needs -o FILE");
      if (!palette_format_for(o.output_file))
        throw usage_error("palette: cannot tell the format of '" + o.output_file.string() +
                          "': want " + std::string(palette_extensions()));
      break;
  }
  if (o.what != command::unpack && !writes_one_file(o.what) && (o.force || output_given))
    throw usage_error("-o and --force belong to unpack and palette");
}

}  // namespace

options parse_command_line(const std::vector<std::string>& args) {
  options o;
  bool have_command = false;
  bool options_ended = false;
  bool output_given = false;
  auto take_operand = [&](const std::string& arg) {
    if (!have_command) {
      o.what = command_named(arg);
      have_command = true;
    } else {
      o.operands.push_back(arg);
    }
  };
  std::string output;
  auto set_output = [&](const std::string& path) {
    if (path.empty()) throw usage_error("-o needs a file or directory");
    if (output_given) throw usage_error("-o given twice");
    output = path;
    output_given = true;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
      take_operand(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--force" || arg == "-f") {
      o.force = true;
    } else if (arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size()) throw usage_error(arg + " needs a file or directory");
      set_output(args[++i]);
    } else if (arg.starts_with("--output=")) {
      set_output(arg.substr(9));
    } else if (arg.starts_with("-o")) {
      set_output(arg.substr(2));
    } else {
      throw usage_error("unknown option '" + arg + "'");
    }
  }
  if (output_given) (writes_one_file(o.what) ? o.output_file : o.output_dir) = output;
  if (o.help || o.version) return o;
  check_operands(o, output_given);
  return o;
}

std::string usage_text() {
  return "Usage: movingdat COMMAND ...\n"
         "Look inside the game's MOVING.DAT, get its pictures back as GIFs, and check GIFs\n"
         "before converting them with qelto.\n"
         "\n"
         "  movingdat unpack MOVING.DAT [-o DIR] [--force]\n"
         "      write each picture of the data file as DIR/picture-1.gif .. picture-3.gif\n"
         "      (320 x 200, the converter's 16 fixed colours); DIR defaults to the current\n"
         "      directory and is created when missing; existing files are kept unless\n"
         "      --force is given\n"
         "  movingdat view MOVING.DAT\n"
         "      show the pictures on the terminal, one after another: any key shows the\n"
         "      next, q ends\n"
         "  movingdat check GIF...\n"
         "      tell for each GIF what qelto will make of it: whether it decodes, whether\n"
         "      parts lie outside 320 x 200, whether colour indices above 15 occur, and\n"
         "      whether its colours differ from the game's fixed palette\n"
         "  movingdat palette -o FILE [--force]\n"
         "      write the game's 16 fixed colours for paint programs, in the format of\n"
         "      FILE's extension: .gpl (GIMP, Inkscape, Aseprite, Krita), .pal (JASC-PAL),\n"
         "      .act (Adobe Color Table) or .png (a 16 x 1 indexed swatch)\n"
         "\n"
         "Options:\n"
         "  -o, --output PATH unpack: directory for the GIFs; palette: the file to write\n"
         "  -f, --force       let unpack and palette replace existing files\n"
         "  -h, --help        show this text\n"
         "      --version     show the version\n"
         "\n"
         "Exit status: 0 success (check: every GIF converts without loss), 1 a failed\n"
         "operation (check: some GIF loses something or does not convert), 2 bad usage.\n";
}

}  // namespace qelto::movingdat
