/*
 * Turns the outcome of one decode into a picture_judgement and puts it into words. judge_picture
 * splits on the decoder's result: a failure keeps the error and, in some cases, header facts,
 * while a success goes on to judge_drawn, which counts colour indices inside the first image and
 * compares palette entries. The three reason functions read only the finished record, but
 * judge_picture itself must run while surface and palette are still as the decoder left them.
 */
#include "driver/picture_judgement.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "driver/counts.h"
#include "driver/palette_table.h"
#include "gif/decoder.h"

namespace qelto::driver {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;
constexpr int kHeight = platform::kSurfaceHeight;
constexpr int kStoredIndices = 16;  // colour indices the data file's four planes hold

// The part of the surface the first image covers, half-open.
struct covered_part {
  int x1 = 0, y1 = 0, x2 = kWidth, y2 = kHeight;
};

// Both edges are clamped, so an image wholly off the surface gives an empty part: left 400 becomes
// x1 = x2 = 320. Left 310 with width 40 gives 310 to 320, ten columns.
covered_part covered_by(const gif::gif_facts& f) {
  if (!f.image) return {};  // unknown: the whole surface, blank where nothing was drawn
  return {std::min<int>(f.left, kWidth), std::min<int>(f.top, kHeight),
          std::min<int>(f.left + f.width, kWidth), std::min<int>(f.top + f.height, kHeight)};
}

// The display's palette entry as set_palette takes it, 0x00BBGGRR.
std::int32_t packed(const platform::rgb6& c) {
  return std::int32_t{c.red} | (std::int32_t{c.green} << 8) | (std::int32_t{c.blue} << 16);
}

void judge_drawn(picture_judgement& j, const platform::display& screen) {
  const gif::gif_facts& f = j.facts;
  const covered_part part = covered_by(f);
  if (f.image) {
    j.image_pixels = std::uint64_t{f.width} * f.height;
    // A 40 x 20 image at left 310, top 0 has 10 x 20 = 200 pixels inside, so 600 of its 800 are
    // outside.
    const std::uint64_t inside = std::uint64_t(std::max(0, part.x2 - part.x1)) *
                                 std::uint64_t(std::max(0, part.y2 - part.y1));
    j.outside_pixels = j.image_pixels - inside;
  }

  std::array<std::uint64_t, platform::kPaletteEntries> counts{};
  const auto pixels = platform::surface(screen);
  // Only the covered part is counted; the surface around a small image would otherwise pass for
  // drawn pixels.
  for (int y = part.y1; y < part.y2; ++y) {
    const std::uint8_t* row = pixels.data() + std::size_t(y) * kWidth;
    for (int x = part.x1; x < part.x2; ++x) ++counts[row[x]];
  }
  for (int i = 0; i < platform::kPaletteEntries; ++i) {
    if (counts[i] == 0) continue;
    j.highest = i;
    if (i >= kStoredIndices) j.above_15 += counts[i];
  }

  // Without a global table the decoder loads no colours: the GIF has none of
  // its own to differ.
  const bool own_colours = f.global_table || !f.signature;
  const auto fixed = palette_entries();
  for (int i = 0; i < kStoredIndices; ++i) {
    if (counts[i] == 0) continue;
    ++j.indices_used;
    if (own_colours && packed(screen.palette[i]) != fixed[i]) j.differing.push_back(i);
  }

  // Loss outranks differing colours in the verdict, but the list of differing indices stays
  // filled, so colour_reason still answers for a lossy picture.
  if (j.above_15 != 0 || j.outside_pixels != 0) {
    j.result = verdict::with_loss;
  } else if (!j.differing.empty()) {
    j.result = verdict::other_colours;
  }
}

}  // namespace

picture_judgement judge_picture(std::int16_t result, std::int16_t error, const std::string& gif_path,
                                const platform::display& screen, gif::facts_extent extent) {
  picture_judgement j;
  if (result != 0) {
    j.result = verdict::does_not_convert;
    j.error = error;
    if (error == gif::kBadBlock || extent == gif::facts_extent::all_images)
      j.facts = gif::read_gif_facts(gif_path, extent);
    std::error_code ec;
    // The error_code overload keeps a failing lookup from throwing; it then counts as no
    // directory.
    j.is_directory = error == gif::kAccessDenied && std::filesystem::is_directory(gif_path, ec);
    return j;
  }
  j.facts = gif::read_gif_facts(gif_path, extent);
  judge_drawn(j, screen);
  return j;
}

std::string failure_reason(const picture_judgement& j) {
  const std::string code = " (" + std::to_string(j.error) + ")";
  if (j.is_directory) return "is a directory" + code;
  if (j.error == gif::kBadBlock) {
    const gif::gif_facts& f = j.facts;
    // The sum is the first column past the image, so one that ends exactly at the buffer's width
    // passes. The first check that matches gives the reason, position before colour table before
    // block type.
    if (f.image && unsigned{f.left} + f.width > gif::kLineBufferWidth)
      return "the image reaches beyond x = 1,535 of the logical screen" + code;
    if (f.image && f.local_table) return "the image has a local colour table" + code;
    if (f.stop == gif::facts_stop::unexpected_block || f.stop == gif::facts_stop::trailer)
      return "the file " + f.stopped + code;
  }
  // Also reached by kBadBlock when none of the facts explains it; the code is not appended here.
  return gif::describe_error(j.error);
}

std::string loss_reason(const picture_judgement& j) {
  std::string reason;
  if (j.above_15 != 0) reason = "colour indices above 15 (" + counted(j.above_15, "pixel") + ")";
  if (j.outside_pixels != 0) {
    if (!reason.empty()) reason += ", ";
    reason += "parts outside 320 x 200 (" + with_thousands(j.outside_pixels) + " of " +
              counted(j.image_pixels, "pixel") + ")";
  }
  return reason;
}

std::string colour_reason(const picture_judgement& j) {
  if (j.differing.empty()) return "";
  std::string reason = "the GIF's colours differ from the fixed palette for ";
  reason += j.differing.size() == 1 ? "index " : "indices ";
  for (std::size_t i = 0; i < j.differing.size(); ++i) {
    if (i != 0) reason += ", ";
    reason += std::to_string(j.differing[i]);
  }
  return reason;
}

}  // namespace qelto::driver
