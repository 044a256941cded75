// The main conversion flow: the dialogue, the display and palette set-up, the
// decoder's work area, the emptied data file and the three pictures, each
// decoded onto the display and encoded into the data file, then the ending
// with the beep, the wait for a key and the title line on the 80-column text
// screen.
//
// The flow checks nothing itself: the answers are joined as typed, without
// separators (save path + "MOVING.DAT", load path + GIF name). A failing
// platform operation raises platform_error and ends the flow at once; the
// caller reports it (driver/program.h). A GIF that does not decode is no
// failure here: the display is encoded as it is, and the picture's judgement
// in the result says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/game_decode.h"
#include "common/picture_judgement.h"
#include "gif/decoder.h"
#include "platform/console.h"
#include "platform/data_channel.h"
#include "platform/display.h"

namespace qelto::driver {

inline constexpr std::string_view kTitleLine = "Qelto (Vendrake Moving.dat editor) By Brannewick";
inline constexpr std::string_view kSavePathPrompt = "Save-path: ";
inline constexpr std::string_view kLoadPathPrompt = "Load-Path: ";
inline constexpr std::string_view kDataFileLine = ".dat file(? .dat): Moving.dat";
inline constexpr std::string_view kGifPrompts[3] = {"Gif-file to load: ", "Gif-file to load 2: ",
                                                    "Gif-file to load 3: "};
inline constexpr std::string_view kDataName = "MOVING.DAT";
inline constexpr int kEmptyingFileNumber = 8;
inline constexpr float kAppendFileNumber = 5.0f;
inline constexpr int kPictures = 3;

// One picture as converted: what the game will show of it.
struct picture_outcome {
  int picture = 0;       // 1..3
  std::string gif_path;  // load path + GIF name, without the NUL
  bool no_name = false;  // the GIF name was answered with an empty line
  common::picture_judgement judgement;
};

// What a run that reached its ending wrote.
struct conversion_result {
  std::string save_path;  // the answers as typed
  std::string load_path;
  std::string data_path;  // save path + "MOVING.DAT"
  std::string written_path;  // data_path as found on the disk: the file written
  std::vector<picture_outcome> pictures;  // all three, in order
};

// Runs the whole flow on `screen` (the display the decoder draws on, the
// active one).
conversion_result run_conversion(platform::console& console, platform::display& screen,
                                 platform::channel_table& channels);

}  // namespace qelto::driver
