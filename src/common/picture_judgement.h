// What the game will show of a GIF the converter has just decoded: the one
// judgement that both the converter's closing report and movingdat check
// give, in the same words.
//
// It is made from what the converter stores and from what the decoder read:
// the surface as decode_gif left it (before encode_picture blanks it), and
// the call's work area, which holds the first image's place on the logical
// screen and the GIF's own colour table as the decoder took them. The image
// is placed as the decoder draws it (its top a signed 16-bit row), the
// colours are the GIF's own table only (an index beyond it has no colour of
// the GIF's, whatever the palette still holds from before), and what the
// decoder drew below the image's declared height counts as drawn.
//   does not convert  decode_gif failed (the record then holds whatever was
//                     drawn before the failure: blank, or a GIF's first rows)
//   with loss         colour indices above 15 (only their low 4 bits are
//                     stored), or parts of the image outside 320 x 200
//   other colours     nothing is lost, but for an index 0..15 the image uses,
//                     the GIF's colour differs from the fixed palette the
//                     game shows (compared at 6 bits a component)
//   without loss      none of these
// The cost is one pass over the 64,000 surface bytes; with a failed decode
// (or when asked) a read of the GIF's blocks up to its first image descriptor
// (to the end with all_images).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/image_formats.h"
#include "gif/gif_facts.h"
#include "gif/work_area.h"
#include "platform/display.h"

namespace qelto::common {

enum class verdict { without_loss, other_colours, with_loss, does_not_convert };

struct picture_judgement {
  verdict result = verdict::without_loss;
  std::int16_t error = 0;  // query_last_error() after a failed decode_gif
  // The GIF's header facts, read from the file: with a failed decode when
  // they can tell the reason (error -5), and whenever the caller asks for all
  // images; otherwise not read (stop is not_read).
  gif::gif_facts facts;
  bool is_directory = false;  // the GIF path names a directory (gif::kAccessDenied)

  // Of a decoded picture, from its surface and the decoder's work area:
  std::uint64_t image_pixels = 0;    // width x height of the first image
  std::uint64_t outside_pixels = 0;  // of them, outside 320 x 200
  std::uint64_t above_15 = 0;        // pixels with a colour index above 15
  int highest = 0;                   // highest colour index drawn, 0..255
  int indices_used = 0;              // distinct indices 0..15 drawn
  std::vector<int> differing;        // indices 0..15 drawn whose colour differs, ascending
  // Every index drawn has one of the game's 16 colours in the GIF's table,
  // and for some of them not the one the game shows for it: the game's
  // colours in another order (a remap onto the palette, a padded table).
  bool reordered = false;
};

// Judges the GIF at `gif_path` that decode_gif has just drawn onto `screen`,
// blank before the call, with the result `result` (0 or -1) and, after -1,
// the error `error`. `work` is the call's work area as the call left it
// (gif::work_area_in), made with the converter's decoder settings.
picture_judgement judge_picture(std::int16_t result, std::int16_t error, const std::string& gif_path,
                                const platform::display& screen, const gif::work_area& work,
                                gif::facts_extent extent = gif::facts_extent::first_image);

// Why a GIF did not convert, with the decoder's code: "file not found (102)",
// "is a directory (105)", "the image has a local colour table (-5)",
// "1920 x 1280 is larger than the game's 320 x 200 screen (-5)".
std::string failure_reason(const picture_judgement& j);

// What is lost, or "" when nothing is: "colour indices above 15 (1 pixel),
// parts outside 320 x 200 (600 of 800 pixels)".
std::string loss_reason(const picture_judgement& j);

// How the game's colours differ, or "" when they do not: "the GIF's colours
// differ from the fixed palette for indices 3, 9", or for a reordered
// picture "its colours are the game's 16 in another order: movingdat prepare
// puts them in order".
std::string colour_reason(const picture_judgement& j);

// True when movingdat prepare makes the GIF one the converter takes without
// loss: every picture that converts with loss or in other colours, and one
// refused for its size or place or for a local colour table.
bool prepare_mends(const picture_judgement& j);

// The way out for such a GIF, as a command to type, the names quoted for the
// shell (common/shell_word.h) and the output in the current directory, named
// after the GIF: "make it game-ready with: movingdat prepare gifs/a.gif -o
// a-game.gif".
std::string game_ready_hint(std::string_view gif_path);

// What a file the decoder took for no GIF (-3) holds, as the format table
// tells it (common/image_formats.h); unknown for any other judgement, and for
// a file that is not a regular one.
image_format format_of_no_gif(const picture_judgement& j, const std::string& gif_path);

// ", but a PNG image": the kind of such a file, as both programs name it
// after the reason ("not a GIF file (-3), but a PNG image"); empty for unknown.
std::string other_kind_words(image_format format);

}  // namespace qelto::common
