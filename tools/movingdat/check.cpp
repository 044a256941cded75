#include "movingdat/check.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "common/game_decode.h"
#include "common/counts.h"
#include "common/palette_table.h"
#include "common/shell_word.h"
#include "gif/decoder.h"
#include "movingdat/data_file.h"
#include "pictures/image_input.h"
#include "pictures/input_file.h"
#include "platform/display.h"

namespace qelto::movingdat {
namespace {

using common::counted;
using common::with_thousands;

struct decode_outcome {
  std::int16_t result = 0;  // 0 or -1
  std::int16_t error = 0;   // query_last_error() after a failure
  // Kept after the call because check_gif hands it on to judge_picture through gif::work_area_in.
  std::vector<std::uint8_t> work_area =
      std::vector<std::uint8_t>(gif::kWorkAreaBytes);  // as the call left it
};

// One decode_gif call as the converter makes it, onto `screen`.
decode_outcome decode_like_the_converter(platform::display& screen, const std::string& path) {
  const platform::display_binding binding(screen);
  platform::enter_graphics_mode(screen);
  common::load_palette(screen);
  decode_outcome outcome;
  outcome.result = common::decode_picture(outcome.work_area.data(), path);
  if (outcome.result != 0) outcome.error = gif::query_last_error();
  return outcome;
}

std::string image_line(const common::picture_judgement& j) {
  const gif::gif_facts& f = j.facts;
  // The top as the decoder places the image, and as the counts take it: a
  // signed row (65,535 is the row above the screen).
  const int top = static_cast<std::int16_t>(f.top);
  std::string line = "image " + std::to_string(f.width) + " x " + std::to_string(f.height) +
                     " at (" + std::to_string(f.left) + ", " + std::to_string(top) + ")";
  if (f.interlaced) line += ", interlaced";
  if (f.local_table) line += ", local colour table";
  if (j.result == verdict::does_not_convert) return line;
  if (j.outside_pixels == 0) return line + ": inside 320 x 200";
  return line + ": " + with_thousands(j.outside_pixels) + " of its " +
         counted(j.image_pixels, "pixel") +
         (j.outside_pixels == 1 ? " lies outside 320 x 200 and is lost"
                                : " lie outside 320 x 200 and are lost");
}

std::string colour_line(const common::picture_judgement& j) {
  if (!j.facts.global_table)
    return "colours: no global colour table; the game shows its fixed colours";
  // Indices above 15 alone can still carry the game's colours out of order:
  // said as the converter's report says it.
  if (j.reordered) return "colours: " + common::colour_reason(j);
  if (j.indices_used == 0)
    return "colours: no index 0 to 15 is drawn; the game shows the fixed colours of the low 4 "
           "bits kept";
  if (j.differing.empty()) {
    return j.indices_used == 1 ? "colours: as the fixed palette for the one index used"
                               : "colours: as the fixed palette for all " +
                                     std::to_string(j.indices_used) + " indices used";
  }
  return "colours: " + common::colour_reason(j) + "; the game shows its fixed colours there";
}

// The way out, in the converter's words, where prepare mends the GIF, and for
// a file that is no GIF but an image prepare reads (a PNG, a JPEG ...):
// "; make it game-ready with: movingdat prepare a.gif -o a-game.gif".
std::string way_out(const common::picture_judgement& j, const std::string& name) {
  bool mends = common::prepare_mends(j);
  if (!mends && j.result == verdict::does_not_convert && j.error == gif::kNotGif) {
    try {
      pictures::open_image(name);
      mends = true;
    } catch (const std::exception&) {
    }
  }
  if (mends) return "; " + common::game_ready_hint(name);
  // A file of a data file's size that is no image: most likely the game's
  // MOVING.DAT, which view shows.
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(name, ec);
  if (j.result == verdict::does_not_convert && j.error == gif::kNotGif && !ec &&
      size_problem(size).empty())
    return "; if it is the game's data file, see its pictures with: movingdat view " +
           common::shell_word(name);
  return "";
}

// The verdict and details of judgement `j` of the GIF `name`, decoded onto
// `screen` with `decoded`.
check_report report_of(const common::picture_judgement& j, const decode_outcome& decoded,
                       const platform::display& screen, const std::string& name) {
  check_report report;
  const gif::gif_facts& facts = j.facts;
  report.result = j.result;

  if (j.result == verdict::does_not_convert) {
    const auto pixels = platform::surface(screen);
    const bool blank = std::all_of(pixels.begin(), pixels.end(), [](auto p) { return p == 0; });
    const std::string reason = common::failure_reason(j);
    report.headline = name + ": does not convert: " + reason +
                      common::other_kind_words(common::format_of_no_gif(j, name));
    report.details.push_back("decoder: failed: " + reason);
    report.details.push_back(blank ? "the converter writes a blank picture for it"
                                   : "the converter writes what was drawn before the failure");
  } else {
    report.details.push_back("decoder: ok");
  }

  if (facts.screen) {
    std::string line = "logical screen " + std::to_string(facts.screen_width) + " x " +
                       std::to_string(facts.screen_height);
    if (facts.screen_width > platform::kSurfaceWidth ||
        facts.screen_height > platform::kSurfaceHeight)
      line += " (larger than 320 x 200)";
    report.details.push_back(line);
  }
  if (!facts.image) {
    // Not a GIF at all is the decoder's answer already.
    if (facts.signature) report.details.push_back("the file " + facts.stopped);
    if (decoded.result == 0) {
      // The decoder drew nothing without failing: there is nothing to convert.
      report.result = verdict::does_not_convert;
      report.headline = name + ": does not convert: no image";
    }
    return report;
  }
  report.details.push_back(image_line(j));
  if (facts.images > 1)
    report.details.push_back("animation: only the first of " + std::to_string(facts.images) +
                             " frames is used");
  if (j.result == verdict::does_not_convert) return report;

  if (j.above_15 == 0) {
    report.details.push_back("colour indices: 0 to 15 only (highest " + std::to_string(j.highest) +
                             ")");
  } else {
    report.details.push_back("colour indices: " + counted(j.above_15, "pixel") +
                             " above 15 (highest " + std::to_string(j.highest) +
                             "); only their low 4 bits are kept");
  }
  report.details.push_back(colour_line(j));

  switch (j.result) {
    case verdict::with_loss:
      report.headline = name + ": converts with loss: " + common::loss_reason(j);
      break;
    case verdict::other_colours:
      report.headline = name + ": converts without loss, but the game shows other colours: " +
                        common::colour_reason(j);
      break;
    default: report.headline = name + ": converts without loss"; break;
  }
  return report;
}

}  // namespace

check_report check_gif(const std::filesystem::path& path,
                       std::array<std::uint8_t, platform::kSurfaceBytes>* stored) {
  const std::string name = path.string();
  auto screen = std::make_unique<platform::display>();
  decode_outcome decoded = decode_like_the_converter(*screen, name);
  if (stored != nullptr) {
    const auto pixels = platform::surface(*screen);
    for (std::size_t i = 0; i < stored->size(); ++i) (*stored)[i] = pixels[i] & 0x0F;
  }
  const common::picture_judgement j = common::judge_picture(
      decoded.result, decoded.error, name, *screen, gif::work_area_in(decoded.work_area.data()),
      gif::facts_extent::all_images);
  check_report report = report_of(j, decoded, *screen, name);
  if (report.result != verdict::without_loss) report.headline += way_out(j, name);
  return report;
}

int run_check(const options& o, std::ostream& out) {
  int status = 0;
  for (const std::string& file : o.operands) {
    // A FIFO or device would hold the run until a writer comes: told, not
    // opened. A directory, a missing or unreadable file is the decoder's to
    // tell, in the converter's words.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      if (const std::string kind = pictures::not_regular(st.st_mode); !kind.empty()) {
        out << file << ": not checked: " << kind << "; check reads regular files only\n";
        status = 1;
        continue;
      }
    }
    const check_report r = check_gif(file);
    if (r.result != verdict::without_loss) status = 1;
    if (o.quiet && r.result == verdict::without_loss) continue;
    out << r.headline << '\n';
    if (o.quiet) continue;
    for (const std::string& line : r.details) out << "  " << line << '\n';
  }
  return status;
}

}  // namespace qelto::movingdat
