#include "movingdat/check.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>

#include "driver/conversion.h"
#include "driver/palette_table.h"
#include "gif/decoder.h"
#include "movingdat/data_file.h"
#include "movingdat/gif_facts.h"
#include "movingdat/input_file.h"
#include "platform/display.h"

namespace qelto::movingdat {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;
constexpr int kHeight = platform::kSurfaceHeight;

struct decode_outcome {
  std::int16_t result = 0;  // 0 or -1
  std::int16_t error = 0;   // query_last_error() after a failure
};

// One decode_gif call as the converter makes it, onto `screen`.
decode_outcome decode_like_the_converter(platform::display& screen,
                                         const std::filesystem::path& path) {
  const platform::display_binding binding(screen);
  platform::enter_graphics_mode(screen);
  driver::load_palette(screen);
  std::vector<std::uint8_t> work_area(gif::kWorkAreaBytes);
  const std::string path_with_nul = path.string() + '\0';
  std::int16_t colour_count = 0;
  driver::decoder_settings s{};
  s.colour_count_ref = &colour_count;
  decode_outcome outcome;
  outcome.result = gif::decode_gif(work_area.data(), path_with_nul.c_str(), s);
  if (outcome.result != 0) outcome.error = gif::query_last_error();
  return outcome;
}

std::string with_thousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// The part of the image that lands on the surface.
struct visible_part {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // half-open, within 0..320 x 0..200
  std::uint64_t image_pixels = 0;
  std::uint64_t visible_pixels() const {
    return std::uint64_t(std::max(0, x2 - x1)) * std::uint64_t(std::max(0, y2 - y1));
  }
  std::uint64_t lost_pixels() const { return image_pixels - visible_pixels(); }
};

visible_part place(const gif_facts& f) {
  visible_part v;
  v.x1 = std::min<int>(f.left, kWidth);
  v.y1 = std::min<int>(f.top, kHeight);
  v.x2 = std::min<int>(f.left + f.width, kWidth);
  v.y2 = std::min<int>(f.top + f.height, kHeight);
  v.image_pixels = std::uint64_t{f.width} * f.height;
  return v;
}

}  // namespace

check_report check_gif(const std::filesystem::path& path) {
  check_report report;
  const std::string name = path.string();

  gif_facts facts;
  {
    std::ifstream in(path, std::ios::binary);
    if (in) facts = read_gif_facts(in);
  }
  auto screen = std::make_unique<platform::display>();
  const decode_outcome decoded = decode_like_the_converter(*screen, path);
  const auto pixels = platform::surface(*screen);

  if (decoded.result != 0) {
    report.result = verdict::does_not_convert;
    const bool blank = std::all_of(pixels.begin(), pixels.end(), [](auto p) { return p == 0; });
    report.headline = name + ": does not convert: " + gif::describe_error(decoded.error);
    report.details.push_back("decoder: failed: " + gif::describe_error(decoded.error));
    report.details.push_back(blank ? "the converter writes a blank picture for it"
                                   : "the converter writes what was drawn before the failure");
  } else {
    report.details.push_back("decoder: ok");
  }

  if (facts.screen) {
    std::string line = "logical screen " + std::to_string(facts.screen_width) + " x " +
                       std::to_string(facts.screen_height);
    if (facts.screen_width > kWidth || facts.screen_height > kHeight)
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

  const visible_part part = place(facts);
  std::string image_line = "image " + std::to_string(facts.width) + " x " +
                           std::to_string(facts.height) + " at (" + std::to_string(facts.left) +
                           ", " + std::to_string(facts.top) + ")";
  if (facts.interlaced) image_line += ", interlaced";
  if (part.lost_pixels() == 0) {
    image_line += ": inside 320 x 200";
  } else {
    image_line += ": " + with_thousands(part.lost_pixels()) + " of its " +
                  with_thousands(part.image_pixels) + " pixels lie outside 320 x 200 and are lost";
  }
  report.details.push_back(image_line);
  if (decoded.result != 0) return report;

  // What the image put on the surface.
  std::array<std::uint64_t, 256> counts{};
  for (int y = part.y1; y < part.y2; ++y)
    for (int x = part.x1; x < part.x2; ++x) ++counts[pixels[std::size_t(y) * kWidth + x]];
  int highest = 0;
  std::uint64_t above = 0;
  for (int i = 0; i < 256; ++i) {
    if (counts[i] == 0) continue;
    highest = i;
    if (i > 15) above += counts[i];
  }
  if (above == 0) {
    report.details.push_back("colour indices: 0 to 15 only (highest " + std::to_string(highest) +
                             ")");
  } else {
    report.details.push_back("colour indices: " + with_thousands(above) +
                             " pixels above 15 (highest " + std::to_string(highest) +
                             "); only their low 4 bits are kept");
  }

  // The colours the converter showed against the ones the game shows.
  const auto fixed = fixed_palette();
  std::string differing;
  int used = 0;
  for (int i = 0; i <= 15; ++i) {
    if (counts[i] == 0) continue;
    ++used;
    if (screen->palette[i] != fixed[i])
      differing += (differing.empty() ? "" : ", ") + std::to_string(i);
  }
  if (!facts.global_table) {
    report.details.push_back("colours: no global colour table; the game shows its fixed colours");
  } else if (differing.empty()) {
    report.details.push_back("colours: as the fixed palette for all " + std::to_string(used) +
                             " indices used");
  } else {
    report.details.push_back("colours: differ from the fixed palette for indices " + differing +
                             "; the game shows its fixed colours there");
  }

  std::string losses;
  if (part.lost_pixels() != 0) losses = "parts outside 320 x 200";
  if (above != 0) losses += std::string(losses.empty() ? "" : ", ") + "colour indices above 15";
  if (!losses.empty()) {
    report.result = verdict::with_loss;
    report.headline = name + ": converts with loss: " + losses;
  } else if (!differing.empty()) {
    report.result = verdict::other_colours;
    report.headline = name + ": converts without loss, but the game shows other colours";
  } else {
    report.headline = name + ": converts without loss";
  }
  return report;
}

int run_check(const options& o, std::ostream& out) {
  refuse_special_files(o.operands, "a GIF file");
  int status = 0;
  for (const std::string& file : o.operands) {
    const check_report r = check_gif(file);
    out << r.headline << '\n';
    for (const std::string& line : r.details) out << "  " << line << '\n';
    if (r.result == verdict::with_loss || r.result == verdict::does_not_convert) status = 1;
  }
  return status;
}

}  // namespace qelto::movingdat
