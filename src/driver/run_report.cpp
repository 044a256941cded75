#include "driver/run_report.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "driver/counts.h"
#include "encoder/encode_picture.h"
#include "platform/error.h"

namespace qelto::driver {
namespace {

// Paths come from the answers: control bytes in them are shown escaped.
std::string in_quotes(std::string_view text) { return "\"" + platform::shown_on_stderr(text) + "\""; }

bool is_directory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// The save path as the data file channel resolves it: "\" separates too.
std::string channel_form(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool ends_in_separator(std::string_view path, bool backslash_too) {
  return !path.empty() && (path.back() == '/' || (backslash_too && path.back() == '\\'));
}

bool ends_in_data_name(std::string_view path) {
  if (path.size() < kDataName.size()) return false;
  const std::string_view tail = path.substr(path.size() - kDataName.size());
  return std::equal(tail.begin(), tail.end(), kDataName.begin(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  });
}

// Said after "was not loaded: <reason>" when the load path names a directory
// but was typed without its separator.
std::string load_path_note(const conversion_result& run, const picture_outcome& p) {
  const std::string& load = run.load_path;
  if (load.empty() || ends_in_separator(load, false) || !is_directory(load)) return "";
  return "; the load path " + in_quotes(load) + " is a directory, and the name was joined to it as " +
         in_quotes(p.gif_path) + " (answer " + in_quotes(load + "/") + " to read from inside it)";
}

std::string picture_lines(const conversion_result& run, const picture_outcome& p) {
  // The path up to a NUL, as the decoder read it.
  const std::string path = p.gif_path.substr(0, p.gif_path.find('\0'));
  const std::string head =
      "Picture " + std::to_string(p.picture) + " (" + platform::shown_on_stderr(path) + ") ";
  const picture_judgement& j = p.judgement;
  if (j.result == verdict::does_not_convert)
    return head + "was not loaded: " + failure_reason(j) + load_path_note(run, p) + "\n";
  std::string lines;
  if (const std::string loss = loss_reason(j); !loss.empty())
    lines += head + "was converted with loss: " + loss + "\n";
  if (const std::string colours = colour_reason(j); !colours.empty())
    lines += head + "will show other colours in the game: " + colours + "\n";
  return lines;
}

std::string save_path_notes(const conversion_result& run) {
  const std::string& save = run.save_path;
  if (save.empty() || ends_in_separator(save, true)) return "";
  if (is_directory(channel_form(save))) {
    return "Note: the save path " + in_quotes(save) + " is a directory; the data file was written beside it as " +
           in_quotes(run.data_path) + " (answer " + in_quotes(save + "/") + " to write into the directory)\n";
  }
  if (ends_in_data_name(save)) {
    const std::string meant = save.substr(0, save.size() - kDataName.size());
    return "Note: the save path " + in_quotes(save) + " already ends in " + std::string(kDataName) +
           ", and the data file's name was added to it: " + in_quotes(run.data_path) + " (answer " +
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
          counted(run.pictures.size(), "picture") + ", " + counted(bytes, "byte") + ")\n";
  return text;
}

int exit_status_of(const conversion_result& run) {
  const bool all_loaded = std::none_of(run.pictures.begin(), run.pictures.end(), [](const picture_outcome& p) {
    return p.judgement.result == verdict::does_not_convert;
  });
  return all_loaded ? 0 : kPictureNotLoadedExitStatus;
}

}  // namespace qelto::driver
