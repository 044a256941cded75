#include "movingdat/command_line.h"

#include "pictures/palette_export.h"

namespace qelto::movingdat {
namespace {

command command_named(const std::string& name) {
  if (name == "unpack") return command::unpack;
  if (name == "view") return command::view;
  if (name == "check") return command::check;
  if (name == "palette") return command::palette;
  if (name == "prepare") return command::prepare;
  if (name == "pack") return command::pack;
  throw usage_error("unknown command '" + name +
                    "' (want unpack, view, check, palette, prepare or pack)");
}

constexpr std::size_t kPackImages = 3;

fit_mode fit_named(const std::string& name) {
  if (name == "fill") return fit_mode::fill;
  if (name == "fit") return fit_mode::fit;
  if (name == "stretch") return fit_mode::stretch;
  throw usage_error("unknown --fit '" + name + "' (want fill, fit or stretch)");
}

pixel_aspect aspect_named(const std::string& name) {
  if (name == "4:3") return pixel_aspect::four_three;
  if (name == "square") return pixel_aspect::square;
  throw usage_error("unknown --aspect '" + name + "' (want 4:3 or square)");
}

dither_mode dither_named(const std::string& name) {
  if (name == "diffusion") return dither_mode::diffusion;
  if (name == "ordered") return dither_mode::ordered;
  if (name == "none") return dither_mode::none;
  throw usage_error("unknown --dither '" + name + "' (want diffusion, ordered or none)");
}

bool makes_pictures(command what) { return what == command::prepare || what == command::pack; }

// Commands whose -o names a file rather than a directory.
bool writes_one_file(command what) { return what == command::palette || makes_pictures(what); }

void check_operands(const options& o, bool output_given, bool picture_given) {
  switch (o.what) {
    case command::none:
      throw usage_error("no command given (want unpack, view, check, palette, prepare or pack)");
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
    case command::prepare:
      if (o.operands.size() != 1)
        throw usage_error("prepare takes one image, have " + std::to_string(o.operands.size()));
      if (!output_given) throw usage_error("prepare needs -o OUT.gif");
      break;
    case command::pack:
      if (o.operands.size() != kPackImages)
        throw usage_error("pack takes exactly three images, have " +
                          std::to_string(o.operands.size()));
      if (!output_given) throw usage_error("pack needs -o MOVING.DAT");
      break;
  }
  if (o.what != command::unpack && !writes_one_file(o.what) && (o.force || output_given))
    throw usage_error("-o and --force belong to unpack, palette, prepare and pack");
  if (!makes_pictures(o.what) && picture_given)
    throw usage_error("--fit, --aspect and --dither belong to prepare and pack");
}

}  // namespace

options parse_command_line(const std::vector<std::string>& args) {
  options o;
  bool have_command = false;
  bool options_ended = false;
  bool output_given = false;
  bool picture_given = false;
  std::string output;
  auto take_operand = [&](const std::string& arg) {
    if (!have_command) {
      o.what = command_named(arg);
      have_command = true;
    } else {
      o.operands.push_back(arg);
    }
  };
  auto set_output = [&](const std::string& path) {
    if (path.empty()) throw usage_error("-o needs a file or directory");
    if (output_given) throw usage_error("-o given twice");
    output = path;
    output_given = true;
  };
  // --NAME VALUE or --NAME=VALUE; true when args[i] was one of these.
  auto take_valued = [&](const std::string& name, std::size_t& i, auto apply) {
    const std::string& arg = args[i];
    if (arg == name) {
      if (i + 1 >= args.size()) throw usage_error(name + " needs a value");
      apply(args[++i]);
    } else if (arg.starts_with(name + "=")) {
      apply(arg.substr(name.size() + 1));
    } else {
      return false;
    }
    picture_given = true;
    return true;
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
    } else if (take_valued("--fit", i,
                           [&](const std::string& v) { o.picture.fit = fit_named(v); }) ||
               take_valued("--aspect", i,
                           [&](const std::string& v) { o.picture.aspect = aspect_named(v); }) ||
               take_valued("--dither", i,
                           [&](const std::string& v) { o.picture.dither = dither_named(v); })) {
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
  check_operands(o, output_given, picture_given);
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
         "  movingdat prepare IMAGE -o OUT.gif [--fit F] [--aspect A] [--dither D] [--force]\n"
         "      turn an ordinary image (PNG, JPEG, BMP, TGA, PNM, GIF) into a GIF that\n"
         "      qelto converts without loss: 320 x 200 in the game's 16 fixed colours\n"
         "  movingdat pack IMAGE1 IMAGE2 IMAGE3 -o MOVING.DAT [prepare's options] [--force]\n"
         "      prepare three images and store them as the game's data file, as qelto\n"
         "      would from the prepared GIFs\n"
         "\n"
         "Options:\n"
         "  -o, --output PATH unpack: directory for the GIFs; palette, prepare, pack: the\n"
         "                    file to write\n"
         "  -f, --force       let unpack, palette, prepare and pack replace existing files\n"
         "      --fit F       prepare, pack: fill (default), fit or stretch\n"
         "      --aspect A    prepare, pack: 4:3 (default) or square\n"
         "      --dither D    prepare, pack: diffusion (default), ordered or none\n"
         "                    (movingdat prepare --help tells more)\n"
         "  -h, --help        show this text\n"
         "      --version     show the version\n"
         "\n"
         "Exit status: 0 success (check: every GIF converts without loss), 1 a failed\n"
         "operation (check: some GIF loses something or does not convert), 2 bad usage.\n";
}

std::string command_usage_text(command what) {
  if (!makes_pictures(what)) return usage_text();
  const std::string head =
      what == command::prepare
          ? "Usage: movingdat prepare IMAGE -o OUT.gif [--fit F] [--aspect A] [--dither D] "
            "[--force]\n"
            "Turn an ordinary image into a GIF that qelto converts without loss: GIF89a,\n"
            "320 x 200 at (0, 0), the game's 16 fixed colours as its colour table, colour\n"
            "indices 0 to 15.\n"
          : "Usage: movingdat pack IMAGE1 IMAGE2 IMAGE3 -o MOVING.DAT [--fit F] [--aspect A]\n"
            "                      [--dither D] [--force]\n"
            "Prepare three images as movingdat prepare does and store them, in order, as\n"
            "the game's data file (96000 bytes), with the converter's own encoder: for three\n"
            "GIFs that already convert without loss the file is what qelto writes.\n";
  return head +
         "\n"
         "Images: PNG (palette, grey, colour, alpha, 16-bit), JPEG (baseline, progressive),\n"
         "BMP, TGA, PNM, GIF (its first image); at most 50000000 pixels. Transparent\n"
         "pixels become colour 0 (black).\n"
         "\n"
         "Options:\n"
         "  -o, --output PATH    the file to write (required); it is written to a temporary\n"
         "                       file beside it and renamed, never left half-written\n"
         "  -f, --force          replace an existing output file (else it is kept)\n"
         "      --fit F          how the image meets the 320 x 200 screen:\n"
         "                         fill     scale to cover the screen, crop the middle\n"
         "                                  (default)\n"
         "                         fit      scale to fit inside, pad with colour 0\n"
         "                         stretch  scale each side to the screen, ignoring the\n"
         "                                  aspect\n"
         "      --aspect A       the shape of the screen's pixels:\n"
         "                         4:3      as on the game's DOS screen, where 320 x 200\n"
         "                                  filled a 4:3 monitor and each pixel was 20 %\n"
         "                                  taller than wide (default)\n"
         "                         square   pixels taken as square\n"
         "      --dither D       how colours other than the 16 are made:\n"
         "                         diffusion  error diffusion in linear light, the nearest\n"
         "                                    colour as the eye judges it (default)\n"
         "                         ordered    an 8 x 8 Bayer pattern, a cleaner retro look\n"
         "                         none       the nearest colour, no dithering\n"
         "  -h, --help           show this text\n"
         "\n"
         "An image of exactly 320 x 200 is taken as made for the screen and never scaled.\n"
         "Scaling is done in linear light. A pixel that already has one of the 16 colours\n"
         "(at the display's 6 bits a component) keeps that colour's index, whatever the\n"
         "file's palette order or format: pictures from movingdat unpack come back index\n"
         "for index.\n"
         "\n"
         "Exit status: 0 success, 1 a failed operation (nothing is written), 2 bad usage.\n";
}

}  // namespace qelto::movingdat
