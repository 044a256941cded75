// What the game will show of a GIF the converter has just decoded: the one
// judgement that both the converter's closing report and movingdat check
// give, in the same words.
//
// It is made from what the converter stores: the surface as decode_gif left
// it (before encode_picture blanks it) and the palette the decoder loaded,
// with the GIF's header facts for where the image lies on the logical screen.
//   does not convert  decode_gif failed (the record then holds whatever was
//                     drawn before the failure: blank, or a GIF's first rows)
//   with loss         colour indices above 15 (only their low 4 bits are
//                     stored), or parts of the image outside 320 x 200
//   other colours     nothing is lost, but for an index 0..15 the image uses,
//                     the colour the decoder loaded differs from the fixed
//                     palette the game shows (compared at 6 bits a component)
//   without loss      none of these
// The cost is one pass over the 64,000 surface bytes and a read of the GIF's
// blocks up to its first image descriptor (to the end with all_images).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gif/gif_facts.h"
#include "platform/display.h"

namespace qelto::driver {

enum class verdict { without_loss, other_colours, with_loss, does_not_convert };

struct picture_judgement {
  verdict result = verdict::without_loss;
  std::int16_t error = 0;  // query_last_error() after a failed decode_gif
  // The GIF's header facts; with a failed decode only read when they can tell
  // the reason (error -5) or when the caller asks for all images.
  gif::gif_facts facts;
  bool is_directory = false;  // the GIF path names a directory (gif::kAccessDenied)

  // Of a decoded picture, from its surface and palette:
  std::uint64_t image_pixels = 0;    // width x height of the first image
  std::uint64_t outside_pixels = 0;  // of them, outside 320 x 200
  std::uint64_t above_15 = 0;        // pixels with a colour index above 15
  int highest = 0;                   // highest colour index drawn, 0..255
  int indices_used = 0;              // distinct indices 0..15 drawn
  std::vector<int> differing;        // indices 0..15 drawn whose colour differs, ascending
};

// Judges the GIF at `gif_path` that decode_gif has just drawn onto `screen`
// with the result `result` (0 or -1) and, after -1, the error `error`.
picture_judgement judge_picture(std::int16_t result, std::int16_t error, const std::string& gif_path,
                                const platform::display& screen,
                                gif::facts_extent extent = gif::facts_extent::first_image);

// Why a GIF did not convert, with the decoder's code: "file not found (102)",
// "is a directory (105)", "the image has a local colour table (-5)".
std::string failure_reason(const picture_judgement& j);

// What is lost, or "" when nothing is: "colour indices above 15 (1 pixel),
// parts outside 320 x 200 (600 of 800 pixels)".
std::string loss_reason(const picture_judgement& j);

// How the game's colours differ, or "" when they do not: "the GIF's colours
// differ from the fixed palette for indices 3, 9".
std::string colour_reason(const picture_judgement& j);

}  // namespace qelto::driver
