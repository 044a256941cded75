// movingdat check: what the converter will make of a GIF.
//
// The GIF is decoded exactly as the converter decodes it (its decoder
// settings, common/game_decode.h, onto a blank 320 x 200 surface with the
// fixed palette loaded), and judged as the converter judges it
// (common/picture_judgement.h), in the same words:
//   does not convert   the decoder fails; the picture is written as drawn so
//                      far (blank when nothing was drawn)
//   converts with loss parts of the image lie outside 320 x 200, or colour
//                      indices above 15 occur (only their low 4 bits are kept)
//   other colours      nothing is lost, but for some index the image uses the
//                      GIF's colour differs from the fixed palette the game
//                      shows (compared at the display's 6 bits a component),
//                      or the colours are the game's 16 in another order
//   without loss       none of these
// The details add the logical screen, the image's place and, for an animated
// GIF, that only the first of its images is used. Every verdict but without
// loss makes the exit status 1: the game will not show what was made.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/picture_judgement.h"
#include "movingdat/options.h"
#include "platform/display.h"

namespace qelto::movingdat {

using common::verdict;

struct check_report {
  verdict result = verdict::without_loss;
  std::string headline;              // "NAME: converts without loss"
  std::vector<std::string> details;  // one line each, without indentation
};

// For a verdict other than without loss the headline ends with the way out,
// in the converter's words, where movingdat prepare mends the GIF
// (common::prepare_mends) and for a file that is not a GIF but an image
// prepare reads (a PNG, a JPEG ...): "NAME: converts with loss: ...; make it
// game-ready with: movingdat prepare NAME -o STEM-game.gif".
// With `stored`, it also receives the picture as the converter stores it:
// each pixel of the surface the decode left, by the low four bits of its
// index (all 0 where nothing was drawn).
check_report check_gif(const std::filesystem::path& path,
                       std::array<std::uint8_t, platform::kSurfaceBytes>* stored = nullptr);

// Checks every operand, printing each headline and its details (indented by
// two spaces). Returns the exit status: 0 when every GIF converts without
// loss and the game shows its own colours, 1 otherwise.
int run_check(const options& o, std::ostream& out);

}  // namespace qelto::movingdat
