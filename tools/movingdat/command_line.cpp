/*
 * Turns movingdat's arguments into an options value or a usage_error, and writes the help texts.
 * Two constant tables drive both: kOptions says how an option is spelled and stored, kCommands
 * what a command takes and runs, so parsing, error messages and help draw on the same rows. parse
 * sorts the arguments into options and words, stores option values as it meets them, then finds
 * the command and hands over to check_usage. That checks option scopes and the operand count
 * before the command's settle function turns -o into final paths, because those functions rely on
 * the count. Errors travel as exceptions, and parse_command_line adds the command whose help fits.
 */
#include "movingdat/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <type_traits>

#include "common/counts.h"
#include "common/image_formats.h"
#include "common/shell_word.h"
#include "movingdat/check.h"
#include "movingdat/pack.h"
#include "movingdat/palette.h"
#include "movingdat/prepare.h"
#include "movingdat/replace.h"
#include "movingdat/unpack.h"
#include "movingdat/view.h"
#include "pictures/image_input.h"
#include "pictures/palette_export.h"
#include "platform/error.h"

namespace qelto::movingdat {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWidth = 80;         // help lines are at most this wide
// append_option_head pads to this column, and the wrapped help continues at it.
constexpr std::size_t kOptionColumn = 23;  // where an option's help starts
// As max_operands it switches the upper limit off, since no operand count is greater.
constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

std::string shown(std::string_view text) { return platform::shown_on_stderr(text); }

// tolower is undefined for negative values other than EOF, and a plain char of a non-ASCII name
// can be negative, hence the cast to unsigned char.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// `extension` is given in lower case with its dot, so "A.GIF" matches ".gif". A name that is
// nothing but ".gif" has no extension for std::filesystem and does not match.
bool has_extension(const fs::path& path, std::string_view extension) {
  return lower(path.extension().string()) == extension;
}

// "a, b or c".
std::string listed(const std::vector<std::string>& words, std::string_view last_joint = " or ") {
  std::string text;
  // For a, b, c: no joint before a, ", " before b, and `last_joint` before c because 2 + 1 is the
  // size. With ", " as the last joint the result is a plain comma list; an empty list gives an
  // empty text.
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? last_joint : ", ";
    text += words[i];
  }
  return text;
}

// ---------------------------------------------------------------------------
// The options

// take and chosen of an option with choices, for the member it sets.
template <auto Member, const auto& Choices>
void take_choice(options& o, std::string_view value);
// Settings have different enum types; as an int they all fit the one function pointer type of the
// table and compare with option_choice::value.
template <auto Member>
int chosen_value(const picture_settings& s) {
  return static_cast<int>(s.*Member);
}

// clang-format off
constexpr option_choice kFitChoices[] = {
    {"fill", int(pictures::fit_mode::fill), "scale to cover the screen, cropped as --crop says"},
    {"fit", int(pictures::fit_mode::fit), "scale to fit inside, pad with colour 0"},
    {"stretch", int(pictures::fit_mode::stretch), "scale each side to the screen, ignoring the aspect"},
};
// An unlisted spelling follows the listed one with the same value. Lookups by name find both,
// while lookups from value to name have to pass over the unlisted one.
constexpr option_choice kCropChoices[] = {
    {"centre", int(pictures::crop_mode::centre), "keep the middle"},
    {"center", int(pictures::crop_mode::centre), ""},  // the US spelling, not listed
    {"attention", int(pictures::crop_mode::attention), "keep the part most likely to draw the eye"},
    {"top", int(pictures::crop_mode::top), "keep the top"},
    {"bottom", int(pictures::crop_mode::bottom), "keep the bottom"},
    {"left", int(pictures::crop_mode::left), "keep the left"},
    {"right", int(pictures::crop_mode::right), "keep the right"},
};
constexpr option_choice kAspectChoices[] = {
    {"4:3", int(pictures::pixel_aspect::four_three),
     "as on the game's DOS screen, where 320 x 200 filled a 4:3 monitor and each pixel was "
     "20 % taller than wide"},
    {"square", int(pictures::pixel_aspect::square), "pixels taken as square"},
};
constexpr option_choice kDitherChoices[] = {
    {"diffusion", int(pictures::dither_mode::diffusion),
     "Floyd-Steinberg in sRGB values: calm, even dots in the right hues, black kept black"},
    {"ordered", int(pictures::dither_mode::ordered),
     "an 8 x 8 Bayer pattern over mixes of the 16 colours, a cleaner retro look that keeps "
     "colour"},
    {"none", int(pictures::dither_mode::none), "the nearest colour, no dithering"},
};
// clang-format on

void take_output(options& o, std::string_view value) {
  // "--output=" arrives here as an empty value. Refusing it also keeps the next test sound, which
  // takes a non-empty output_file as the sign that -o was given before.
  if (value.empty()) throw usage_error("-o needs a file or directory");
  if (!o.output_file.empty()) throw usage_error("-o given twice");
  o.output_file = std::string(value);
}

// clang-format off
const option_spec kOptions[] = {
    {'o', "output", "PATH", "where the command writes (its --help tells what)",
     option_scope::writing, {}, take_output, nullptr},
    {'f', "force", "", "replace existing files (else they are kept)",
     option_scope::writing, {}, [](options& o, std::string_view) { o.force = true; }, nullptr},
    {0, "fit", "F", "how the image meets the 320 x 200 screen:",
     option_scope::pictures, kFitChoices,
     take_choice<&picture_settings::fit, kFitChoices>, chosen_value<&picture_settings::fit>},
    {0, "crop", "C", "what --fit fill keeps of an image of another shape:",
     option_scope::pictures, kCropChoices,
     take_choice<&picture_settings::crop, kCropChoices>, chosen_value<&picture_settings::crop>},
    {0, "aspect", "A", "the shape of the screen's pixels:",
     option_scope::pictures, kAspectChoices,
     take_choice<&picture_settings::aspect, kAspectChoices>,
     chosen_value<&picture_settings::aspect>},
    {0, "dither", "D", "how colours other than the 16 are made:",
     option_scope::pictures, kDitherChoices,
     take_choice<&picture_settings::dither, kDitherChoices>,
     chosen_value<&picture_settings::dither>},
    {'q', "quiet", "", "print only the errors (check: only the verdicts of the files that "
     "are not game-ready)",
     option_scope::reporting, {}, [](options& o, std::string_view) { o.quiet = true; }, nullptr},
    {'h', "help", "", "show this text",
     option_scope::every, {}, [](options& o, std::string_view) { o.help = true; }, nullptr},
    {0, "version", "", "show the version",
     option_scope::general, {}, [](options& o, std::string_view) { o.version = true; }, nullptr},
};
// clang-format on

std::string option_label(const option_spec& spec) {
  // The braces list two characters, giving "-o". With parentheses '-' would be taken as a count
  // and give 45 copies of the letter.
  return spec.short_name != 0 ? std::string{'-', spec.short_name}
                              : "--" + std::string(spec.long_name);
}

// A choice without help is another spelling of the one before it, taken
// but not listed.
bool listed_choice(const option_choice& c) { return !c.help.empty(); }

// Used for "want ..." lists in messages: --crop center is accepted, but only centre is proposed.
std::vector<std::string> choice_names(const option_spec& spec) {
  std::vector<std::string> names;
  for (const option_choice& c : spec.choices)
    if (listed_choice(c)) names.emplace_back(c.name);
  return names;
}

// Defined after kOptions because its error message searches that table, and declared before it
// because the table's rows point here. The comparison is exact, including case. A repeated option
// overwrites the earlier value: "--fit fit --fit fill" leaves fill.
template <auto Member, const auto& Choices>
void take_choice(options& o, std::string_view value) {
  using setting = std::remove_reference_t<decltype(o.picture.*Member)>;
  for (const option_choice& c : Choices)
    if (c.name == value) {
      o.picture.*Member = static_cast<setting>(c.value);
      return;
    }
  // The function knows its choices but not its option, so it finds the row whose choices start at
  // the same address. `Choices` must therefore belong to a row of kOptions, as the result is
  // dereferenced untested, and two options sharing one list would both be named as the first.
  const auto spec = std::find_if(std::begin(kOptions), std::end(kOptions),
                                 [](const option_spec& s) { return s.choices.data() == Choices; });
  throw usage_error("unknown " + option_label(*spec) + " '" + shown(value) + "' (want " +
                    listed(choice_names(*spec)) + ")");
}

// Finds the row for one argument and splits off a value written in the same word. `inline_value`
// is a view into the argument's text and is set only together with `has_inline_value`. Returns
// null for an unknown option.
const option_spec* option_named(std::string_view arg, std::string_view& inline_value,
                                bool& has_inline_value) {
  has_inline_value = false;
  if (arg.starts_with("--")) {
    std::string_view name = arg.substr(2);
    // Split at the first '=', so a value may contain more of them. "--fit=" counts as having a
    // value, an empty one, and does not take the next argument.
    if (const auto equals = name.find('='); equals != std::string_view::npos) {
      inline_value = name.substr(equals + 1);
      has_inline_value = true;
      name = name.substr(0, equals);
    }
    // Long names must match whole; "--out" is not taken for "--output".
    for (const option_spec& spec : kOptions)
      if (spec.long_name == name) return &spec;
    return nullptr;
  }
  // arg[1] needs a second character: parse has already put a lone "-" among the words.
  for (const option_spec& spec : kOptions)
    if (spec.short_name != 0 && arg[1] == spec.short_name) {
      // What follows the letter is the value as it stands, so "-o=a.gif" names the file "=a.gif".
      // For an option without a value, as in "-fq", parse refuses the rest, so short options
      // cannot be run together.
      if (arg.size() > 2) {  // -oFILE
        inline_value = arg.substr(2);
        has_inline_value = true;
      }
      return &spec;
    }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Settling -o

// `o.output_file` names a directory: "DIR/" or an existing one.
bool names_directory(const options& o) {
  // The slash is enough for a directory still to be made. The error_code overload makes a path
  // that cannot be examined count as no directory instead of throwing.
  const std::string text = o.output_file.string();
  std::error_code ec;
  return text.ends_with('/') || fs::is_directory(o.output_file, ec);
}

// -o DIR: the file `name` in it, which must not be `image` itself. A
// directory named with its "/" that does not exist yet is made when the
// command writes (as unpack makes its -o).
fs::path in_directory(options& o, const fs::path& name, const std::string& image = {}) {
  // Precondition: names_directory(o) held. Nothing is created here; make_output_dir only records
  // that the writing step has to do it.
  std::error_code ec;
  if (!fs::is_directory(o.output_file, ec)) {
    // Asked about "name/", the system answers "not found" even when a plain file or a dangling
    // link has that name. With the slashes removed symlink_status sees it, and the path is refused
    // instead of being planned as a new directory. A lone "/" is kept.
    std::string bare = o.output_file.string();
    while (bare.size() > 1 && bare.ends_with('/')) bare.pop_back();
    if (!o.output_file.string().ends_with('/') ||
        fs::symlink_status(bare, ec).type() != fs::file_type::not_found)
      throw usage_error("-o " + shown(o.output_file.string()) +
                        ": no such directory (create it, or give a file name)");
    o.make_output_dir = true;
  }
  // Path's operator/ adds a separator only where one is missing, so "out" and "out/" both give
  // out/NAME.
  const fs::path target = o.output_file / name;
  // Compares the files themselves, not the spelling, so a.gif prepared into "./" or through a link
  // to its directory is caught. A target that does not exist yet gives false through `ec`.
  if (!image.empty() && fs::equivalent(target, image, ec))
    throw usage_error("-o " + shown(o.output_file.string()) + " would replace " + shown(image) +
                      " itself: give another file or directory");
  return target;
}

// -o - writes the data to the standard output, which must not be a terminal.
void settle_standard_output(const options& o) {
  // pack also comes here, with its three images going into one stream, so the limit to one operand
  // is for prepare alone.
  if (o.operands.size() != 1 && o.command->name == "prepare")
    throw usage_error("-o - takes one image, have " + std::to_string(o.operands.size()) +
                      ": give -o DIR/ for several");
  if (::isatty(STDOUT_FILENO))
    throw usage_error("-o -: not writing binary data to a terminal (redirect the standard "
                      "output, or give a file name)");
}

// Leaves one path in o.outputs for each operand, in the same order, whether -o is "-", a directory
// or a file name. o.output_file ends up equal to the first of them.
void settle_picture_output(options& o) {
  if (is_standard_stream(o.output_file)) {
    settle_standard_output(o);
    o.outputs = {o.output_file};
    return;
  }
  if (names_directory(o)) {
    o.outputs.clear();
    for (const std::string& image : o.operands) {
      if (is_standard_stream(image))
        throw usage_error("- (the standard input) has no name for -o " +
                          shown(o.output_file.string()) + ": give -o OUT.gif");
      // The stem drops the directory and the last extension: "pics/a.b.png" becomes DIR/a.b.gif.
      const fs::path target = in_directory(o, fs::path(image).stem().string() + ".gif", image);
      // Different images can share a stem: a.png and a.jpg both become DIR/a.gif, and the second
      // would replace the first. outputs[k] was made from operands[k], which lets the message name
      // both.
      for (std::size_t k = 0; k < o.outputs.size(); ++k)
        if (o.outputs[k] == target)
          throw usage_error(shown(o.operands[k]) + " and " + shown(image) +
                            " would both be written as " + shown(target.string()) +
                            ": prepare them one at a time, each with its own -o");
      o.outputs.push_back(target);
    }
    // front() needs at least one operand. check_usage has enforced prepare's minimum of one, and
    // output_hint takes an operand away only when that minimum remains.
    o.output_file = o.outputs.front();
    return;
  }
  if (o.operands.size() > 1)
    throw usage_error("prepare of " + std::to_string(o.operands.size()) +
                      " images writes each as DIR/NAME.gif: give -o DIR/, not -o " +
                      shown(o.output_file.string()));
  // The suggestion keeps the stem: for "-o title.png" it is title.gif, quoted for the shell where
  // needed.
  if (!has_extension(o.output_file, ".gif"))
    throw usage_error("-o " + shown(o.output_file.string()) +
                      ": prepare writes a GIF, and qelto reads GIF files only: give a name "
                      "ending in .gif, e.g. -o " +
                      common::shell_word(o.output_file.stem().string() + ".gif"));
  o.outputs = {o.output_file};
}

// Unlike prepare there is one output for all images, so output_file itself is rewritten and
// o.outputs stays as it was.
void settle_data_output(options& o) {
  if (is_standard_stream(o.output_file)) return settle_standard_output(o);
  if (names_directory(o)) {
    o.output_file = in_directory(o, "MOVING.DAT");
    return;
  }
  // Only .gif is refused, as the likely mix-up with prepare; another name is accepted whatever its
  // extension.
  if (has_extension(o.output_file, ".gif"))
    throw usage_error("-o " + shown(o.output_file.string()) +
                      ": pack writes the game's data file, not a GIF (movingdat prepare makes "
                      "GIFs): give e.g. -o MOVING.DAT");
}

// replace's operands: the picture number is 1, 2 or 3.
void settle_replace(options& o) {
  // at(1) is the N of "MOVING.DAT N IMAGE"; check_usage has already required exactly three
  // operands. The comparison is by text, so "01" and "+1" are refused too, and what follows can
  // rely on a single digit.
  const std::string& n = o.operands.at(1);
  if (n != "1" && n != "2" && n != "3")
    throw usage_error("replace: the picture number is 1, 2 or 3, not '" + shown(n) + "'");
}

void settle_palette_output(options& o) {
  // Tested before the format, because "colours/" has no extension and would otherwise get the less
  // helpful message about formats.
  if (names_directory(o))
    throw usage_error("-o " + shown(o.output_file.string()) +
                      ": give the palette file's name, e.g. -o " +
                      common::shell_word((o.output_file / "qelto.gpl").string()));
  if (!pictures::palette_format_for(o.output_file))
    throw usage_error("palette: cannot tell the format of '" + shown(o.output_file.string()) +
                      "': want " + std::string(pictures::palette_extensions()));
}

// ---------------------------------------------------------------------------
// The commands

// view writes to the terminal, not to the standard output.
int view_command(const options& o, std::ostream&) {
  // The function's address has a second use: takes() compares a command's `run` with it to keep
  // --quiet away from view.
  run_view(o);
  return 0;
}

// In help texts, these stand for the lists that have their home elsewhere.
constexpr std::string_view kImageFormatsMark = "{image formats}";
constexpr std::string_view kPaletteFormatsMark = "{palette formats}";
// The help texts below contain these marks as literal text, not through the constants, so a
// changed mark has to be changed in each text as well; expanded() leaves an unmatched one
// standing.
constexpr std::string_view kMaxPixelsMark = "{max pixels}";

constexpr std::string_view kPictureNotes =
    "Images: {image formats}; at most {max pixels} pixels. Transparent pixels become colour 0 "
    "(black). A picture all but in the 16 colours already (pixel art saved with a palette a few "
    "steps off) takes the nearest colours, whatever --dither says.\n\n"
    "An image of exactly 320 x 200 is taken as made for the screen and never scaled. Pixel art "
    "(flat blocks at 1 x to 8 x: a sprite or sheet, a copy saved larger, art drawn at 2 x or 3 x "
    "in a 320 x 200 frame) is coloured one pixel a block and shown at a whole scale, the largest "
    "--fit allows (fit: inside the screen; fill: the smallest that covers it; stretch: each "
    "axis on its own), each pixel a block of whole screen pixels, the same across and down "
    "whatever --aspect says; standard error says so. Scaling is done in linear "
    "light, or in sRGB for a picture that looks drawn (a screenshot, text, line art), which "
    "keeps thin dark strokes. A pixel that already has one of the 16 colours (at the display's 6 "
    "bits a component) keeps that colour's index, whatever the file's palette order or format: "
    "pictures from movingdat unpack come back index for index.";
constexpr std::string_view kAbout =
    "Make the game's MOVING.DAT from ordinary images (movingdat pack title.jpg map.png "
    "ending.bmp -o MOVING.DAT), change one of its pictures, see them on the terminal as the "
    "game will show them, get them back as GIFs, check GIFs before converting them with qelto, "
    "and make game-ready GIFs from ordinary images.";
constexpr std::string_view kAboutEnd =
    "'movingdat COMMAND --help' (or 'movingdat help COMMAND') tells more of each command.\n\n"
    "Exit status: 0 success (check: every GIF converts without loss in the game's colours), 1 a "
    "failed operation (check: some GIF loses something, shows other colours or does not "
    "convert), 2 bad usage.";
// Shared by the commands that write all or nothing. prepare has its own wording because its other
// images are still written when one fails.
constexpr std::string_view kWritingExit =
    "Exit status: 0 success, 1 a failed operation (nothing is written), 2 bad usage.";

// clang-format off
const command_spec kCommands[] = {
    {"unpack", "MOVING.DAT", 1, 1, "one data file",
     output_kind::directory, "DIR",
     "the directory for the GIFs (default: the current one; created when missing)",
     false,
     "write each picture of the data file as DIR/picture-1.gif .. picture-3.gif (320 x 200, the "
     "converter's 16 fixed colours); DIR defaults to the current directory and is created when "
     "missing; existing files are kept unless --force is given",
     "Write each picture of the game's data file as a GIF: DIR/picture-1.gif .. picture-3.gif, "
     "GIF89a, 320 x 200, the converter's 16 fixed colours as the colour table. The GIFs are "
     "written all or none; existing ones are kept unless --force is given.",
     "", kWritingExit, nullptr, run_unpack},
    {"view", "FILE", 1, 1, "one file (a data file, a GIF or an image)",
     output_kind::none, "", "", true,
     "show on the terminal what the game will show: the pictures of a data file one after "
     "another, a GIF as qelto converts it, an image as prepare makes it",
     "Show on the terminal what the game will show, in the shape of its 4:3 screen, with a "
     "status line below: the pictures of a data file, one after another (any key shows the "
     "next, and on the last one ends); a GIF as qelto converts it (each index in the fixed "
     "colour of its low four bits, what lies outside 320 x 200 lost); any other image as "
     "movingdat prepare would make it, with the same options. q, Escape or Ctrl+C ends at "
     "once. Needs a terminal on standard input and output; COLORTERM=truecolor gives exact "
     "colours on terminals that have them.",
     "", "Exit status: 0 success, 1 a failed operation, 2 bad usage.", nullptr, view_command},
    {"check", "GIF...", 1, kAnyNumber, "one or more GIF files",
     output_kind::none, "", "", false,
     "tell for each GIF what qelto will make of it: whether it decodes, whether parts lie outside "
     "320 x 200, whether colour indices above 15 occur, and whether the game shows other "
     "colours; and how to make it game-ready",
     "Tell for each GIF what qelto will make of it, in the words of qelto's closing report: a "
     "line with the verdict (converts without loss; converts without loss, but the game shows "
     "other colours; converts with loss; does not convert), then the details: the decoder's "
     "result, the logical screen, the image's size and place against 320 x 200, its colour "
     "indices and its colours against the game's fixed palette. A verdict other than without "
     "loss ends with the movingdat prepare command that makes the picture game-ready, when "
     "prepare can read the file.",
     "", "Exit status: 0 when every GIF converts without loss in the game's colours, 1 when some "
     "GIF loses something, shows other colours or does not convert, 2 bad usage.",
     nullptr, run_check},
    {"palette", "", 0, 0, "no operands",
     output_kind::file, "FILE", "the palette file to write; its extension names the format",
     false,
     "write the game's 16 fixed colours for paint programs, in the format of FILE's extension: "
     "{palette formats}",
     "Write the game's 16 fixed colours as a palette file for paint programs, in the format "
     "that FILE's extension names (in any case): {palette formats}. The components are the ones "
     "unpack's GIFs carry.",
     "", kWritingExit, settle_palette_output, run_palette},
    {"prepare", "IMAGE...", 1, kAnyNumber, "one or more images",
     output_kind::file, "OUT.gif",
     "the GIF to write (the name ends in .gif), or - for the standard output; for a directory "
     "(DIR/, made when missing), DIR/IMAGE.gif for each IMAGE (its name with .gif). Each is "
     "written to a temporary file beside it and renamed, never left half-written",
     true,
     "turn ordinary images ({image formats}) into GIFs that qelto converts without loss: "
     "320 x 200 in the game's 16 fixed colours; several at once with -o DIR/",
     "Turn an ordinary image into a GIF that qelto converts without loss: GIF89a, 320 x 200 at "
     "(0, 0), the game's 16 fixed colours as its colour table, colour indices 0 to 15. IMAGE "
     "- reads the standard input.\n\n"
     "Several images, with -o DIR/, are prepared one after another: an image that fails is "
     "reported on its own line and the rest go on.",
     kPictureNotes,
     "Exit status: 0 success, 1 when an image failed (the others are written), 2 bad usage.",
     settle_picture_output, run_prepare},
    {"pack", "IMAGE1 IMAGE2 IMAGE3", 3, 3, "exactly three images",
     output_kind::file, "MOVING.DAT",
     "the data file to write, or - for the standard output; for a directory (DIR/, made when "
     "missing), DIR/MOVING.DAT. It is written to a temporary file beside it and renamed, never "
     "left half-written",
     true,
     "prepare three images and store them as the game's data file, as qelto would from the "
     "prepared GIFs",
     "Prepare three images as movingdat prepare does and store them, in order, as the game's "
     "data file (96,000 bytes) in the converter's record layout: for three GIFs that already "
     "convert without loss the file is what qelto writes. An image named\x1f- is read from the "
     "standard input.",
     kPictureNotes, kWritingExit, settle_data_output, run_pack},
    {"replace", "MOVING.DAT N IMAGE", 3, 3, "a data file, a picture number and an image",
     output_kind::none, "", "", true,
     "prepare an image and store it as picture N (1 to 3) of a data file, keeping the other two",
     "Prepare IMAGE as movingdat prepare does and store it as picture N (1, 2 or 3) of the "
     "game's data file, which must hold all three pictures (96,000 bytes). The other two "
     "pictures stay byte for byte; the file is what pack makes of the three. It is written to a "
     "temporary file beside it and renamed, never left half-written. IMAGE - reads the standard "
     "input.",
     kPictureNotes, kWritingExit, settle_replace, run_replace},
};
// clang-format on

// Whether `command` takes options of `scope`.
bool takes(const command_spec& command, option_scope scope) {
  // Derives a command's options from its row, so a new command needs no list of them. replace, for
  // example, has no output of its own: it takes --fit and --quiet but refuses -o and --force.
  switch (scope) {
    case option_scope::every:
    case option_scope::general: return true;
    case option_scope::writing: return command.output != output_kind::none;
    case option_scope::pictures: return command.makes_pictures;
    case option_scope::reporting: return command.run != view_command;
  }
  return false;
}

// Returns a pointer into the constant table, which stays valid for the whole run, or null. Names
// must match exactly.
const command_spec* command_named(std::string_view name) {
  for (const command_spec& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

// With the default scope takes() is true for each command, so the whole list comes back in table
// order.
std::vector<std::string> command_names(option_scope scope = option_scope::every) {
  std::vector<std::string> names;
  for (const command_spec& c : kCommands)
    if (takes(c, scope)) names.emplace_back(c.name);
  return names;
}

std::string want_a_command() { return "(want " + listed(command_names()) + ")"; }

// An argument as one word of the command line to type again: an option as it
// is, its value quoted ("--output='my pic.gif'"); any other word quoted.
std::string typed_word(const std::string& arg) {
  // "-" is an operand, the standard input, and so is treated as a word, not as an option.
  if (!arg.starts_with('-') || arg == "-") return common::shell_word(arg);
  // Index of the last character before the value: the '=' of a long option, or the letter at 1 of
  // a short one. "-omy pic.gif" splits into "-o" and the quoted "my pic.gif"; "--force" has no '='
  // and "-f" nothing after its letter, so both are shown whole.
  const std::size_t value_at = arg.starts_with("--") ? arg.find('=') : 1;
  if (value_at == std::string::npos || value_at + 1 >= arg.size() || arg[value_at + 1] == '-')
    return shown(arg);
  return arg.substr(0, value_at + 1) + common::shell_word(arg.substr(value_at + 1));
}

// The first word is not a command: a hint when a command stands elsewhere.
[[noreturn]] void refuse_command(const std::string& word, const std::vector<std::string>& args) {
  // `word` has to be an element of `args` itself, since it is left out by address and not by text.
  const auto elsewhere = std::find_if(args.begin(), args.end(), [&](const std::string& a) {
    return &a != &word && command_named(a) != nullptr;
  });
  if (elsewhere == args.end())
    throw usage_error("unknown command '" + shown(word) + "' " + want_a_command());
  // The command moves to the front and the other arguments keep their order: "a.png prepare -o
  // a.gif" becomes "movingdat prepare a.png -o a.gif".
  std::string fixed = "movingdat " + *elsewhere;
  for (const std::string& a : args)
    if (&a != &*elsewhere) fixed += " " + typed_word(a);
  throw usage_error("'" + shown(word) + "' is not a command; the command comes first: " + fixed);
}

// When the last operand looks like the output: a name -o takes, with the
// extension of the usage line's output name where that has one ("OUT.gif",
// "MOVING.DAT"), and no file yet (an existing one is an input: the hint must
// not lead to writing over it). Then ": give the output with -o NAME".
std::string output_hint(const command_spec& c, const options& o) {
  // One operand more than the minimum is needed, so that enough are left when the last is taken as
  // the output. This test also guards the back() below against an empty list.
  if (c.output == output_kind::none || !o.output_file.empty() ||
      o.operands.size() < c.min_operands + 1)
    return "";
  const std::string& last = o.operands.back();
  const std::string usual = lower(fs::path(c.output_name).extension().string());
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing and is not
  // proposed as an output. unpack's "DIR" has no extension, which leaves just this existence test
  // for it.
  if ((!usual.empty() && !has_extension(last, usual)) ||
      fs::symlink_status(last, ec).type() != fs::file_type::not_found)
    return "";
  // The name is tried on a copy, because settling rewrites the options. If the command's own rules
  // refuse it, no hint is given: "palette qelto.gpl" gets one when that format is known, "palette
  // colours" does not.
  options as_output = o;
  as_output.output_file = last;
  as_output.operands.pop_back();
  try {
    if (c.settle_output) c.settle_output(as_output);
  } catch (const usage_error&) {
    return "";
  }
  return std::string(": give the ") +
         (c.output == output_kind::directory ? "directory" : "output") + " with -o " +
         common::shell_word(last);
}

// The operands do not fit: a hint when the last one, one too many, looks
// like the output.
[[noreturn]] void refuse_operands(const command_spec& c, options& o) {
  std::string message = std::string(c.name) + " takes " + std::string(c.takes) + ", have " +
                        std::to_string(o.operands.size());
  // "pack a.png b.png c.png MOVING.DAT" has four operands where three are allowed, so the last may
  // be the output. For kAnyNumber the sum wraps to 0 and matches an empty list, for which
  // output_hint returns an empty text.
  if (o.operands.size() == c.max_operands + 1) message += output_hint(c, o);
  throw usage_error(message);
}

// An option as it was typed: "-o", "--fit".
struct given_option {
  // `typed` is kept beside the row so that a message names the spelling used, "-f" or "--force",
  // without its value.
  const option_spec* spec;
  std::string typed;
};

// Scopes come first: an option of another command is reported even when the operands are wrong
// too. Then the count, then -o, whose settle functions index the operands.
void check_usage(options& o, const std::vector<given_option>& given) {
  const command_spec& c = *o.command;
  for (const auto& [spec, typed] : given)
    if (!takes(c, spec->scope))
      throw usage_error(shown(typed) + " belongs to " +
                        listed(command_names(spec->scope), " and ") + ", not to " +
                        std::string(c.name));
  if (o.operands.size() < c.min_operands || o.operands.size() > c.max_operands)
    refuse_operands(c, o);
  // unpack's -o was stored like the others, in output_file. Moving it here leaves take_output with
  // one place to store to; without -o, output_dir keeps its default.
  if (c.output == output_kind::directory && !o.output_file.empty()) {
    o.output_dir = o.output_file;
    o.output_file.clear();
  }
  // The standard input is read once.
  if (std::count(o.operands.begin(), o.operands.end(), "-") > 1)
    throw usage_error("- (the standard input) given more than once");
  if (c.output == output_kind::file) {
    // "prepare a.png a.gif" passes the count test, since prepare has no upper limit, and ends
    // here; the hint then proposes a.gif if that file does not exist yet.
    if (o.output_file.empty())
      throw usage_error(std::string(c.name) + " needs -o " + std::string(c.output_name) +
                        (o.operands.size() > 1 && c.max_operands == kAnyNumber
                             ? ", or -o DIR/ for several"
                             : "") +
                        output_hint(c, o));
    if (c.settle_output) c.settle_output(o);
  } else if (c.output == output_kind::none && c.settle_output) {
    // A command without an output still gets its operands checked this way; replace uses it for
    // the picture number.
    c.settle_output(o);
  }
}

// ---------------------------------------------------------------------------
// Help texts

std::string expanded(std::string_view text) {
  std::string out(text);
  const std::pair<std::string_view, std::string> marks[] = {
      {kImageFormatsMark, common::formats_read()},
      {kPaletteFormatsMark, std::string(pictures::palette_extensions())},
      {kMaxPixelsMark, common::with_thousands(pictures::kMaxImagePixels)},
  };
  // The search restarts at the beginning after each replacement, so a value must not contain its
  // own mark or the loop would not end.
  for (const auto& [mark, value] : marks)
    for (std::size_t at; (at = out.find(mark)) != std::string::npos;)
      out.replace(at, mark.size(), value);
  return out;
}

// In a text to wrap, a space that must not become a line break.
constexpr char kGlue = '\x1f';

// The words of `text`, "320 x 200" kept as one.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    // At the last word find gives npos, which min turns into the text's end.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string word(text.substr(at, end - at));
    at = end + 1;
    // Two spaces in a row give an empty word, which is dropped, so runs of spaces shrink to one.
    if (word.empty()) continue;
    // At "200" the list ends in "320", "x": the "x" is removed and "320" grows to "320 x 200".
    // Punctuation stays attached, as in "200," and an "x" with nothing after it stays a word of
    // its own.
    if (words.size() >= 2 && words.back() == "x") {
      words.pop_back();
      words.back() += " x " + word;
    } else {
      words.push_back(std::move(word));
    }
  }
  return words;
}

// Appends `text` word by word, the cursor at `column`, breaking lines before
// kWidth and starting each new one at `indent`.
void append_wrapped(std::string& out, std::string_view text, std::size_t column,
                    std::size_t indent) {
  // The first word gets neither a space nor a line break before it, even when it is too wide,
  // because the caller has already placed the cursor.
  bool first = true;
  for (std::string word : words_of(text)) {
    // Done after the splitting, so the glued parts stay on one line. One character replaces one,
    // which leaves the width unchanged.
    std::replace(word.begin(), word.end(), kGlue, ' ');
    // The 1 is the joining space: at column 70 a word of 9 ends exactly at 80 and stays, one of 10
    // moves down. Widths are counted in bytes.
    if (!first && column + 1 + word.size() > kWidth) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
  }
  out += '\n';
}

// Paragraphs (split at blank lines), each wrapped at `indent`.
void append_paragraphs(std::string& out, std::string_view text, std::size_t indent) {
  // Marks are replaced before wrapping, so lines break by the length of the real lists.
  const std::string full = expanded(text);
  std::size_t at = 0;
  // With <= an empty text still passes once and gives one line. A paragraph ends at "\n\n", the
  // next starts two characters later, and the blank line between them is added here.
  while (at <= full.size()) {
    const std::size_t end = std::min(full.find("\n\n", at), full.size());
    out += std::string(indent, ' ');
    append_wrapped(out, std::string_view(full).substr(at, end - at), indent, indent);
    if (end == full.size()) break;
    out += '\n';
    at = end + 2;
  }
}

// "  -o, --output PATH   " padded to the help column (a new line when wider).
void append_option_head(std::string& out, const option_spec& spec, std::string_view value_name) {
  // Six spaces stand in for "  -o, ", so the long names line up whether or not there is a short
  // one.
  std::string head = spec.short_name != 0 ? std::string("  -") + spec.short_name + ", " : "      ";
  head += "--" + std::string(spec.long_name);
  if (!value_name.empty()) head += " " + std::string(value_name);
  out += head;
  // The 1 keeps at least one space before the help. "  -o, --output PATH" is 19 wide and gets 4
  // spaces to column 23; with MOVING.DAT it is 25 wide, and the help starts on the next line.
  if (head.size() + 1 > kOptionColumn)
    out += '\n' + std::string(kOptionColumn, ' ');
  else
    out += std::string(kOptionColumn - head.size(), ' ');
}

// Asks a default-constructed picture_settings, so the "(default)" in the help follows a changed
// initialiser without an edit here. Options without choices have no `chosen`.
bool is_default(const option_spec& spec, const option_choice& choice) {
  return spec.chosen != nullptr && spec.chosen(picture_settings{}) == choice.value;
}

// The usage line's options of a command: "-o OUT.gif [--fit F] ... [--force]".
std::string usage_options(const command_spec& c) {
  std::string text;
  for (const option_spec& spec : kOptions) {
    if (spec.scope == option_scope::every || spec.scope == option_scope::general ||
        !takes(c, spec.scope))
      continue;
    // The row of -o is recognised by its handler, because its value name in the usage line comes
    // from the command and not from the option.
    const bool is_output = spec.take == take_output;
    std::string word = is_output ? option_label(spec) : "--" + std::string(spec.long_name);
    if (is_output)
      word += kGlue + std::string(c.output_name);
    else if (!spec.value_name.empty())
      word += kGlue + std::string(spec.value_name);
    // Brackets mark what may be left out. -o is required just where the output is a file: prepare
    // shows "-o OUT.gif", unpack "[-o DIR]".
    if (!(is_output && c.output == output_kind::file)) word = "[" + word + "]";
    text += " " + word;
  }
  return text;
}

// The result still contains kGlue between options and their values, so it has to go through
// append_wrapped before it is shown.
std::string usage_line(const command_spec& c) {
  std::string line = "movingdat " + std::string(c.name);
  if (!c.operands.empty()) line += " " + std::string(c.operands);
  return line + usage_options(c);
}

options parse(const std::vector<std::string>& args) {
  options o;
  std::vector<given_option> given;
  // Pointers into `args`, not copies: refuse_command tells the refused word from an equal one
  // elsewhere by its address.
  std::vector<const std::string*> words;  // the command and its operands
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" a name such as "-a.png" is an operand. A lone "-" and an empty argument are words
    // too, so option_named sees at least two characters.
    if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
      words.push_back(&arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    std::string_view value;
    bool has_value = false;
    const option_spec* spec = option_named(arg, value, has_value);
    if (spec == nullptr) throw usage_error("unknown option '" + shown(arg) + "'");
    // Without the value: "--fit=fill" gives "--fit" and "-oa.gif" gives "-o". Where there is no
    // '=', find gives npos and the whole argument is kept.
    const std::string typed =
        arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg.substr(0, 2);
    if (spec->value_name.empty() && has_value) throw usage_error(shown(typed) + " takes no value");
    if (!spec->value_name.empty() && !has_value) {
      if (i + 1 >= args.size())
        throw usage_error(shown(arg) + " needs " +
                          (spec->choices.empty()
                               ? "a file or directory"
                               : "a value (" + listed(choice_names(*spec)) + ")"));
      // The next argument is taken whatever it looks like. This lets "-o -" work, and it also
      // makes "--force" the file name in "-o --force".
      value = args[++i];
    }
    // Stored at once, before the command is known, since options may precede it. Whether the
    // command takes the option is left to check_usage, which is why it is remembered in `given`.
    spec->take(o, value);
    given.push_back({spec, typed});
  }
  // "movingdat help [COMMAND]", as git and go take it: the same as --help.
  if (!words.empty() && *words.front() == "help") {
    if (words.size() > 2)
      throw usage_error("help takes one command at most, have " + std::to_string(words.size() - 1));
    o.help = true;
    // A command after "help" moves to the front and is looked up below like any other; "help"
    // alone leaves no words and so no command, which selects the general text.
    words.erase(words.begin());
  }
  if (!words.empty()) {
    o.command = command_named(*words.front());
    if (o.command == nullptr) refuse_command(*words.front(), args);
    for (std::size_t w = 1; w < words.size(); ++w) o.operands.push_back(*words[w]);
  }
  // Before the usage checks, so "pack --help" works without images. An unknown command has already
  // been refused above, with or without --help.
  if (o.help || o.version) return o;
  if (o.command == nullptr) throw usage_error("no command given " + want_a_command());
  check_usage(o, given);
  return o;
}

}  // namespace

options parse_command_line(const std::vector<std::string>& args) {
  try {
    return parse(args);
  } catch (usage_error& e) {
    // A command already set by the thrower is kept. Otherwise the raw arguments are searched
    // again, as parse's own result is lost with the exception.
    if (e.command == nullptr) {  // the help to point at: the first word's command
      const auto word = std::find_if(args.begin(), args.end(),
                                     [](const std::string& a) { return !a.starts_with('-'); });
      // If the first word is no command, command_named gives null and `command` stays unset.
      if (word != args.end()) e.command = command_named(*word);
    }
    // A plain throw passes on the same object, with the command just stored in it; `throw e` would
    // make a copy.
    throw;
  }
}

std::string usage_text() {
  std::string text = "Usage: movingdat {";
  // The address comparison finds the first row, which gets no "|" before it.
  for (const command_spec& c : kCommands)
    text += (&c == kCommands ? "" : "|") + std::string(c.name);
  text += "} ...\n";
  append_paragraphs(text, kAbout, 0);
  text += '\n';
  for (const command_spec& c : kCommands) {
    text += "  ";
    append_wrapped(text, usage_line(c), 2, 6);
    append_paragraphs(text, c.summary, 6);
  }
  text += "\nOptions:\n";
  for (const option_spec& spec : kOptions) {
    append_option_head(text, spec, spec.value_name);
    std::string help;
    // These two scopes belong to some commands only, so the help starts with their names, found
    // through takes(). The choices are given by name alone here; command_usage_text explains them.
    if (spec.scope == option_scope::writing || spec.scope == option_scope::pictures)
      help = listed(command_names(spec.scope), ", ") + ": ";
    if (spec.choices.empty()) {
      help += spec.help;
    } else {
      std::vector<std::string> names;
      for (const option_choice& c : spec.choices)
        if (listed_choice(c))
          names.push_back(std::string(c.name) + (is_default(spec, c) ? " (default)" : ""));
      help += listed(names);
    }
    append_wrapped(text, help, kOptionColumn, kOptionColumn);
  }
  text += '\n';
  append_paragraphs(text, kAboutEnd, 0);
  return text;
}

// Null means that no command was named, and the general text is given.
std::string command_usage_text(const command_spec* command) {
  if (command == nullptr) return usage_text();
  const command_spec& c = *command;
  std::string text = "Usage: ";
  // 7 is the width of "Usage: ", 10 that of "movingdat ", and the 1 is the space after the name,
  // so continued lines start under the first operand: at column 25 for prepare.
  append_wrapped(text, usage_line(c), 7, 7 + 10 + c.name.size() + 1);
  append_paragraphs(text, c.help, 0);
  text += "\nOptions:\n";
  for (const option_spec& spec : kOptions) {
    if (spec.scope == option_scope::general || !takes(c, spec.scope)) continue;
    const bool is_output = spec.take == take_output;
    // For -o both the value name and the help come from the command, as a directory, a GIF and a
    // data file need different words.
    append_option_head(text, spec, is_output ? c.output_name : spec.value_name);
    append_wrapped(text, is_output ? c.output_help : spec.help, kOptionColumn, kOptionColumn);
    // The widest choice sets the column of the explanations. For --fit that is "stretch" with 7,
    // so "fill" is followed by 7 + 2 - 4 = 5 spaces.
    std::size_t name_width = 0;
    for (const option_choice& choice : spec.choices)
      name_width = std::max(name_width, choice.name.size());
    for (const option_choice& choice : spec.choices) {
      if (!listed_choice(choice)) continue;
      const std::size_t indent = kOptionColumn + 2;
      std::string line = std::string(indent, ' ') + std::string(choice.name);
      line += std::string(name_width + 2 - choice.name.size(), ' ');
      text += line;
      // The line built so far sets both the cursor and the indent, so a wrapped explanation
      // continues under its own first word: column 23 + 2 + 7 + 2 = 34 for --fit.
      append_wrapped(text,
                     std::string(choice.help) + (is_default(spec, choice) ? " (default)" : ""),
                     line.size(), line.size());
    }
  }
  if (!c.notes.empty()) {
    text += '\n';
    append_paragraphs(text, c.notes, 0);
  }
  text += '\n';
  append_paragraphs(text, c.exit_status, 0);
  return text;
}

// Reads the settings back through the table, in the order of its rows: fit, crop, aspect, dither.
// For fill, centre, four_three and diffusion the result is "fill, centre, 4:3, diffusion".
std::string settings_text(const picture_settings& s) {
  std::vector<std::string> names;
  for (const option_spec& spec : kOptions) {
    if (spec.chosen == nullptr) continue;
    const int value = spec.chosen(s);
    for (const option_choice& c : spec.choices)
      if (c.value == value && listed_choice(c)) {
        names.emplace_back(c.name);
        break;
      }
  }
  return listed(names, ", ");
}

}  // namespace qelto::movingdat
