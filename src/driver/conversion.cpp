#include "driver/conversion.h"

#include <memory>
#include <new>

#include "common/palette_table.h"
#include "encoder/encode_picture.h"
#include "platform/data_channel_names.h"
#include "platform/error.h"

namespace qelto::driver {

namespace {

struct answers {
  std::string save_path;
  std::string load_path;
  std::string gif_names[kPictures];
};

answers run_dialogue(platform::console& console) {
  answers a;
  console.clear_screen();
  console.print_line(kTitleLine);
  console.print_line("");
  a.save_path = console.input_line(kSavePathPrompt);
  a.load_path = console.input_line(kLoadPathPrompt);
  console.print_line(kDataFileLine);
  for (int i = 0; i < kPictures; ++i) a.gif_names[i] = console.input_line(kGifPrompts[i]);
  return a;
}

// The decoder's work area: allocated once, kept for all three pictures.
std::unique_ptr<std::uint8_t[]> allocate_work_area(std::uint16_t paragraphs) {
  try {
    return std::make_unique<std::uint8_t[]>(std::size_t{paragraphs} * 16);
  } catch (const std::bad_alloc&) {
    platform::raise_error(platform::kOutOfMemory);
  }
}

}  // namespace

conversion_result run_conversion(platform::console& console, platform::display& screen,
                                 platform::channel_table& channels) {
  const answers a = run_dialogue(console);

  // The terminal shows each picture as the game will, whatever colours the
  // GIF loads into the palette.
  screen.view_palette = common::game_colours();
  platform::enter_graphics_mode(screen);
  const std::uint16_t work_size = gif::query_work_size();
  const auto work_area = allocate_work_area(work_size);
  common::load_palette(screen);

  // The data file exists and is empty before the first GIF is read.
  const std::string data_path = a.save_path + std::string(kDataName);
  platform::create_or_empty(channels, data_path, kEmptyingFileNumber);
  platform::close_channel(channels, kEmptyingFileNumber);

  // The file as found on the disk (an existing "moving.dat" for "MOVING.DAT").
  conversion_result result{a.save_path, a.load_path, data_path, platform::dos_path(data_path), {}};
  for (int i = 0; i < kPictures; ++i) {
    console.set_window_title("qelto: picture " + std::to_string(i + 1) + " of " + std::to_string(kPictures) +
                             " (" + a.gif_names[i] + ")");
    // As a DOS user means it: "\" separates, and letter case need not match.
    const std::string gif_path = platform::dos_path(a.load_path + a.gif_names[i]);
    const std::int16_t decoded = common::decode_picture(work_area.get(), gif_path);
    const std::int16_t error = decoded == -1 ? gif::query_last_error() : gif::kNoError;
    platform::notify(screen, platform::display_event::picture_done);
    // Judged from what is stored and what the decoder read: the surface and
    // the work area as the call left them.
    result.pictures.push_back(
        {i + 1, gif_path, a.gif_names[i].empty(),
         common::judge_picture(decoded, error, gif_path, screen, gif::work_area_in(work_area.get()))});
    // Whatever the display holds is encoded: after a failed decode, blank or
    // the rows drawn before the failure.
    encoder::encode_picture(screen, channels, data_path, kAppendFileNumber);
    platform::notify(screen, platform::display_event::picture_done);
  }
  // The three records are on the disk before the run says it is done.
  platform::sync_run(channels);

  console.set_window_title("qelto: " + std::string(kDataName) + " written, press a key");
  console.beep();
  console.wait_for_key();
  platform::enter_text_mode(screen);
  platform::set_text_width(screen, 80);
  console.print_line(kTitleLine);
  return result;
}

}  // namespace qelto::driver
