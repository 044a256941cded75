#include "common/picture_judgement.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>

#include "common/counts.h"
#include "common/palette_table.h"
#include "common/shell_word.h"
#include "gif/decoder.h"

namespace qelto::common {
namespace {

constexpr int kWidth = platform::kSurfaceWidth;
constexpr int kHeight = platform::kSurfaceHeight;
constexpr int kStoredIndices = 16;  // colour indices the data file's four planes hold

// The first image as the decoder placed it: rows from its signed top, the
// columns of its line-buffer segment.
struct placed_image {
  bool read = false;  // the decoder read an image descriptor
  int left = 0;       // 0..1,535
  int top = 0;        // -32,768..32,767
  int width = 0;
  int height = 0;
};

placed_image placed_by(const gif::work_area& work) {
  const std::uint16_t start = work.line_start.get();
  // line_start is kLineBufferOffset + left once the descriptor was read.
  if (start < gif::kLineBufferOffset) return {};
  return {true, start - gif::kLineBufferOffset, work.image_top.get_signed(),
          work.line_end.get() - start,
          static_cast<std::uint16_t>(work.image_bottom.get() - work.image_top.get())};
}

// The part of the surface the image covers, half-open; the whole surface
// when no image was read.
struct covered_part {
  int x1 = 0, y1 = 0, x2 = kWidth, y2 = kHeight;
  std::uint64_t pixels() const { return std::uint64_t(std::max(0, x2 - x1)) * std::uint64_t(std::max(0, y2 - y1)); }
};

covered_part covered_by(const placed_image& image) {
  if (!image.read) return {};
  return {std::clamp(image.left, 0, kWidth), std::clamp(image.top, 0, kHeight),
          std::clamp(image.left + image.width, 0, kWidth), std::clamp(image.top + image.height, 0, kHeight)};
}

// The GIF's own colours as the decoder loaded them, at 6 bits a component;
// none without a global table.
struct own_colours {
  int count = 0;  // 0..256
  std::array<std::int32_t, platform::kPaletteEntries> packed{};  // 0x00BBGGRR, as set_palette takes them
};

own_colours own_colours_of(const gif::work_area& work) {
  own_colours own;
  if (work.no_global_table.get() != 0) return own;
  own.count = std::min<int>(work.colour_count.get(), platform::kPaletteEntries);
  // Loading the table into the colour DAC shifts it to 6 bits in place.
  const bool loaded = work.palette_method.get() == gif::kColourDac && work.keep_palette.get() == 0;
  for (int i = 0; i < own.count; ++i) {
    const std::uint8_t* rgb = work.colour_table + 3 * i;
    const auto six = [&](int c) { return std::int32_t{loaded ? rgb[c] : static_cast<std::uint8_t>(rgb[c] >> 2)}; };
    own.packed[i] = six(0) | (six(1) << 8) | (six(2) << 16);
  }
  return own;
}

// Which colour indices the surface holds, and how many of its pixels are
// above 15 (0 is told apart from blank by judge_drawn). Eight pixels are taken
// as one 64-bit word: a blank word is passed over; a word with no pixel above
// 15 marks its four pairs of pixels seen, each pair read as one 16-bit value
// (0..0x0F0F), in a small table read a word at a time at the end; only a word
// with a pixel above 15 is taken pixel by pixel, its pixels above 15 counted
// in eight byte-wide counters. It costs about a third of what a histogram of
// all 64,000 pixels did (bench/README.md, "Figures behind the code"), and
// less the more of a picture is blank or within the 16 colours.
struct indices_drawn {
  std::array<bool, platform::kPaletteEntries> present{};
  std::uint64_t above_15 = 0;
};

std::uint64_t word_at(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

indices_drawn indices_on(std::span<const std::uint8_t> pixels) {
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0, kSevens = 0x7F7F7F7F7F7F7F7F,
                          kOnes = 0x0101010101010101, kEvenBytes = 0x00FF00FF00FF00FF;
  constexpr std::size_t kFold = 255;  // words added before a byte counter could overflow
  constexpr std::size_t kPairs = (kStoredIndices - 1) << 8 | (kStoredIndices - 1);  // 0x0F0F
  indices_drawn d;
  alignas(8) std::array<std::uint8_t, (kPairs + 8) & ~std::size_t{7}> pairs{};
  std::uint64_t counters = 0;  // eight byte-wide counts of pixels above 15, each 0..255
  std::size_t added = 0;       // words added to them since they were last folded, 0..kFold
  auto fold = [&] {
    const std::uint64_t sums = (counters & kEvenBytes) + ((counters >> 8) & kEvenBytes);  // four 0..510
    d.above_15 += (sums * 0x0001000100010001) >> 48;
    counters = 0;
    added = 0;
  };
  const std::size_t words = pixels.size() / 8;
  for (std::size_t w = 0; w < words; ++w) {
    const std::uint64_t v = word_at(pixels.data() + 8 * w);
    if (v == 0) continue;
    const std::uint64_t high = (v & kHighNibbles) >> 4;  // each byte 0..15
    if (high == 0) {
      pairs[v & 0xFFFF] = 1;
      pairs[(v >> 16) & 0xFFFF] = 1;
      pairs[(v >> 32) & 0xFFFF] = 1;
      pairs[v >> 48] = 1;
      continue;
    }
    counters += ((high + kSevens) >> 7) & kOnes;  // 1 in each byte above 15
    // Each pixel loaded on its own: a load and a store each, where taking
    // the bytes out of v cost half as much again.
    const std::uint8_t* p = pixels.data() + 8 * w;
    for (int k = 0; k < 8; ++k) d.present[p[k]] = true;
    if (++added == kFold) fold();
  }
  fold();
  for (std::size_t i = words * 8; i < pixels.size(); ++i) {
    d.present[pixels[i]] = true;
    d.above_15 += pixels[i] >= kStoredIndices;
  }
  // A pair's value is its first pixel plus 256 times its second (little-endian).
  for (std::size_t at = 0; at < pairs.size(); at += 8) {
    if (word_at(pairs.data() + at) == 0) continue;
    for (std::size_t k = at; k < at + 8; ++k)
      if (pairs[k] != 0) d.present[k & 0xFF] = d.present[k >> 8] = true;
  }
  return d;
}

void judge_drawn(picture_judgement& j, const platform::display& screen, const gif::work_area& work) {
  const placed_image image = placed_by(work);
  const covered_part part = covered_by(image);
  if (image.read) {
    j.image_pixels = std::uint64_t(image.width) * std::uint64_t(image.height);
    j.outside_pixels = j.image_pixels - part.pixels();
  }

  // The surface was blank before the call, so a pixel that is not 0 was
  // drawn, inside the image or on the rows a GIF draws below its declared
  // height; a 0 counts only inside the image, where it cannot be blank.
  const auto pixels = platform::surface(screen);
  indices_drawn drawn = indices_on(pixels);
  j.above_15 = drawn.above_15;
  drawn.present[0] = false;
  for (int y = part.y1; y < part.y2 && part.x1 < part.x2 && !drawn.present[0]; ++y)
    drawn.present[0] = std::memchr(pixels.data() + std::size_t(y) * kWidth + part.x1, 0, std::size_t(part.x2 - part.x1)) != nullptr;

  const own_colours own = own_colours_of(work);
  const auto fixed = palette_entries();
  const auto is_fixed = [&](std::int32_t colour) {
    return std::find(fixed.begin(), fixed.begin() + kFixedColours, colour) != fixed.begin() + kFixedColours;
  };
  bool all_fixed = true, some_moved = false;
  for (int i = 0; i < platform::kPaletteEntries; ++i) {
    if (!drawn.present[std::size_t(i)]) continue;
    j.highest = i;
    // An index beyond the GIF's table has no colour of the GIF's.
    const bool own_colour = i < own.count;
    if (i < kStoredIndices) {
      ++j.indices_used;
      if (own_colour && own.packed[i] != fixed[i]) j.differing.push_back(i);
    }
    all_fixed = all_fixed && own_colour && is_fixed(own.packed[i]);
    some_moved = some_moved || (own_colour && own.packed[i] != fixed[i % kStoredIndices]);
  }
  j.reordered = all_fixed && some_moved;

  if (j.above_15 != 0 || j.outside_pixels != 0) {
    j.result = verdict::with_loss;
  } else if (!j.differing.empty()) {
    j.result = verdict::other_colours;
  }
}

// The decoder refuses an image that reaches beyond its line buffer.
bool beyond_line_buffer(const gif::gif_facts& f) {
  return f.image && unsigned{f.left} + f.width > gif::kLineBufferWidth;
}

// "gifs/a.gif" -> "a-game.gif": the GIF's name without its directory and
// extension.
std::string game_ready_name(std::string_view gif_path) {
  std::string_view base = gif_path.substr(gif_path.find_last_of('/') + 1);
  if (const auto dot = base.find_last_of('.'); dot != std::string_view::npos && dot != 0) base = base.substr(0, dot);
  return std::string(base) + "-game.gif";
}

}  // namespace

picture_judgement judge_picture(std::int16_t result, std::int16_t error, const std::string& gif_path,
                                const platform::display& screen, const gif::work_area& work,
                                gif::facts_extent extent) {
  picture_judgement j;
  if (extent == gif::facts_extent::all_images || (result != 0 && error == gif::kBadBlock))
    j.facts = gif::read_gif_facts(gif_path, extent);
  if (result != 0) {
    j.result = verdict::does_not_convert;
    j.error = error;
    std::error_code ec;
    j.is_directory = error == gif::kAccessDenied && std::filesystem::is_directory(gif_path, ec);
    return j;
  }
  judge_drawn(j, screen, work);
  return j;
}

std::string failure_reason(const picture_judgement& j) {
  const std::string code = " (" + std::to_string(j.error) + ")";
  if (j.is_directory) return "is a directory" + code;
  if (j.error == gif::kBadBlock) {
    const gif::gif_facts& f = j.facts;
    if (beyond_line_buffer(f)) {
      if (f.width > kWidth || f.height > kHeight)
        return std::to_string(f.width) + " x " + std::to_string(f.height) +
               " is larger than the game's 320 x 200 screen" + code;
      return "the image reaches beyond x = 1,535 of the logical screen" + code;
    }
    if (f.image && f.local_table) return "the image has a local colour table" + code;
    if (f.stop == gif::facts_stop::unexpected_block || f.stop == gif::facts_stop::trailer)
      return "the file " + f.stopped + code;
  }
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
  if (j.reordered) return "its colours are the game's 16 in another order: movingdat prepare puts them in order";
  if (j.differing.empty()) return "";
  std::string reason = "the GIF's colours differ from the fixed palette for ";
  reason += j.differing.size() == 1 ? "index " : "indices ";
  for (std::size_t i = 0; i < j.differing.size(); ++i) {
    if (i != 0) reason += ", ";
    reason += std::to_string(j.differing[i]);
  }
  return reason;
}

bool prepare_mends(const picture_judgement& j) {
  if (j.result != verdict::does_not_convert) return j.result != verdict::without_loss;
  return j.error == gif::kBadBlock && (beyond_line_buffer(j.facts) || (j.facts.image && j.facts.local_table));
}

std::string game_ready_hint(std::string_view gif_path) {
  return "make it game-ready with: movingdat prepare " + shell_word(gif_path) + " -o " +
         shell_word(game_ready_name(gif_path));
}

image_format format_of_no_gif(const picture_judgement& j, const std::string& gif_path) {
  if (j.result != verdict::does_not_convert || j.error != gif::kNotGif) return image_format::unknown;
  return sniff_file(gif_path);
}

std::string other_kind_words(image_format format) {
  const std::string_view kind = kind_words(format);
  return kind.empty() ? "" : ", but " + std::string(kind);
}

}  // namespace qelto::common
