#include "driver/run_report.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/counts.h"
#include "encoder/encode_picture.h"
#include "platform/data_channel_names.h"
#include "platform/error.h"

namespace qelto::driver {
namespace {

// Paths come from the answers: control bytes in them are shown escaped.
std::string in_quotes(std::string_view text) { return "\"" + platform::shown_on_stderr(text) + "\""; }

bool is_directory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// A path answered with its parts separated by "\" or "/", as the data file
// channel and the GIF lookup take it.
bool ends_in_separator(std::string_view path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// The separator to add to a path typed without its last one: the one its
// other parts are separated by.
char separator_typed(std::string_view path) {
  const auto last = path.find_last_of("/\\");
  return last != std::string_view::npos ? path[last] : '/';
}

// A path that names a directory as a DOS user means it: "\" separates, and
// letter case need not match.
bool names_directory(std::string_view path) { return is_directory(platform::dos_path(path)); }

bool ends_in_data_name(std::string_view path) {
  if (path.size() < kDataName.size()) return false;
  const std::string_view tail = path.substr(path.size() - kDataName.size());
  return std::equal(tail.begin(), tail.end(), kDataName.begin(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  });
}

// Said after "was not loaded: <reason>" when the load path names a directory
// but was typed without its separator. The load path counts as the decoder
// read it, up to a NUL.
std::string load_path_note(const conversion_result& run, const picture_outcome& p) {
  const std::string load = run.load_path.substr(0, run.load_path.find('\0'));
  if (load.empty() || ends_in_separator(load) || !names_directory(load)) return "";
  return "; the load path " + in_quotes(load) + " is a directory, and the name was joined to it as " +
         in_quotes(p.gif_path) + " (answer " + in_quotes(load + separator_typed(load)) + " to read from inside it)";
}

std::string picture_lines(const conversion_result& run, const picture_outcome& p) {
  // The path up to a NUL, as the decoder read it.
  const std::string path = p.gif_path.substr(0, p.gif_path.find('\0'));
  const std::string head =
      "Picture " + std::to_string(p.picture) + " (" + platform::shown_on_stderr(path) + ") ";
  const common::picture_judgement& j = p.judgement;
  // movingdat prepare reads regular files only: a FIFO's line has no way out
  // to offer.
  std::error_code ec;
  // A picture of another kind (a PNG, a JPEG ...) that movingdat reads is
  // what prepare is for.
  const common::image_format other_kind = common::format_of_no_gif(j, path);
  const bool reads = other_kind != common::image_format::unknown && common::row_of(other_kind).reads;
  const bool can_prepare = (common::prepare_mends(j) || reads) && std::filesystem::is_regular_file(path, ec);
  const std::string hint = can_prepare ? "; " + common::game_ready_hint(path) : "";
  // An empty answer reads the load path itself, which tells nothing useful.
  if (j.result == common::verdict::does_not_convert && p.no_name)
    return head + "was not loaded: no GIF name was given (the answer was empty)\n";
  if (j.result == common::verdict::does_not_convert) {
    return head + "was not loaded: " + common::failure_reason(j) + common::other_kind_words(other_kind) + hint +
           load_path_note(run, p) + "\n";
  }
  std::string lines;
  if (const std::string loss = common::loss_reason(j); !loss.empty())
    lines += head + "was converted with loss: " + loss + hint + "\n";
  if (const std::string colours = common::colour_reason(j); !colours.empty())
    lines += head + "will show other colours in the game: " + colours + hint + "\n";
  return lines;
}

std::string save_path_notes(const conversion_result& run) {
  const std::string& save = run.save_path;
  if (save.empty() || ends_in_separator(save)) return "";
  if (names_directory(save)) {
    return "Note: the save path " + in_quotes(save) + " is a directory; the data file was written beside it as " +
           in_quotes(run.written_path) + " (answer " + in_quotes(save + separator_typed(save)) +
           " to write into the directory)\n";
  }
  if (ends_in_data_name(save)) {
    const std::string meant = save.substr(0, save.size() - kDataName.size());
    return "Note: the save path " + in_quotes(save) + " already ends in " + std::string(kDataName) +
           ", and the data file's name was added to it: " + in_quotes(run.written_path) + " (answer " +
           (meant.empty() ? std::string("an empty line") : in_quotes(meant)) + " to write " +
           in_quotes(meant + std::string(kDataName)) + ")\n";
  }
  return "";
}

}  // namespace

std::string closing_report(const conversion_result& run) {
  std::string text;
  for (const picture_outcome& p : run.pictures) text += picture_lines(run, p);
  text += save_path_notes(run);
  const std::uint64_t bytes = std::uint64_t{run.pictures.size()} * encoder::kPictureRecordBytes;
  text += "Wrote " + platform::shown_on_stderr(run.written_path) + " (" +
          common::counted(run.pictures.size(), "picture") + ", " + common::counted(bytes, "byte") + ")\n";
  return text;
}

int exit_status_of(const conversion_result& run) {
  const bool all_loaded = std::none_of(run.pictures.begin(), run.pictures.end(), [](const picture_outcome& p) {
    return p.judgement.result == common::verdict::does_not_convert;
  });
  return all_loaded ? 0 : kPictureNotLoadedExitStatus;
}

}  // namespace qelto::driver
