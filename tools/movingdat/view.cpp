#include "movingdat/view.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/image_formats.h"
#include "movingdat/check.h"
#include "movingdat/data_file.h"
#include "movingdat/picture_input.h"
#include "pictures/fixed_colours.h"
#include "pictures/input_file.h"
#include "platform/escape_sequences.h"
#include "platform/key_decoder.h"
#include "platform/surface_renderer.h"
#include "platform/terminal.h"
#include "platform/terminal_view.h"

namespace qelto::movingdat {
namespace {

enum class next_step { next_picture, quit };

// The picture gets every row but the last, which holds the status line (a
// terminal of one row shows the picture alone).
platform::terminal_size picture_room(platform::terminal_size w) {
  return {w.columns, w.rows > 1 ? w.rows - 1 : w.rows};
}

// The status line on the terminal's last row, in the default colours, padded
// with blanks (which clears what stood there) and cut short of the last
// column: a character there could make a terminal scroll. The caption gives
// way to the keys where both do not fit.
std::string status_line(platform::terminal_size w, std::string_view caption,
                        std::string_view keys) {
  if (w.rows <= 1 || w.columns <= 1) return {};
  const auto width = static_cast<std::size_t>(w.columns - 1);
  std::string line;
  if (caption.size() + keys.size() <= width) {
    line = std::string(caption) + std::string(keys);
  } else if (keys.size() + 3 < width) {
    line = std::string(caption.substr(0, width - keys.size() - 3)) + "..." + std::string(keys);
  } else {
    line = std::string(keys.substr(0, width));
  }
  line.resize(width, ' ');
  std::string out;
  platform::append_cursor_position(out, w.rows, 1);
  return out + std::string(platform::kResetColours) + line;
}

// The alternate screen and a hidden cursor; the terminal gives both back on
// restore and on a stop (marked first, so that a signal during the write
// leaves it too).
void enter_view(platform::terminal& term) {
  term.set_alternate_screen(true);
  term.write(std::string(platform::kEnterAlternateScreen) + std::string(platform::kHideCursor));
}

// Waits for a key. A resize redraws through `redraw`; after a stop the
// terminal shows the shell's screen, so the view is entered again and drawn
// from scratch. Then it waits on.
template <typename Redraw>
next_step wait_for_key(platform::terminal& term, Redraw redraw) {
  platform::key_decoder keys;
  std::uint8_t buffer[64];
  for (;;) {
    const int timeout = keys.pending() ? platform::kEscapeTimeoutMs : -1;
    const auto waited = term.wait_for_input(timeout);
    const bool resized = platform::take_resize_signal();
    if (term.take_continued()) {
      enter_view(term);
      redraw();
    } else if (resized) {
      redraw();
    }
    platform::key_batch batch;
    switch (waited) {
      case platform::terminal::wait_result::gone: return next_step::quit;
      case platform::terminal::wait_result::interrupted: continue;
      case platform::terminal::wait_result::timed_out: batch = keys.flush(); break;
      case platform::terminal::wait_result::readable: {
        const long n = term.read_some(buffer, sizeof buffer);
        if (n <= 0) return next_step::quit;
        for (long i = 0; i < n; ++i) {
          for (const platform::key k : keys.feed(buffer[i])) batch.add(k);
        }
        break;
      }
    }
    for (const platform::key k : batch) {
      if (k.kind == platform::key_kind::escape || k.kind == platform::key_kind::break_key ||
          (k.kind == platform::key_kind::character && (k.character == 'q' || k.character == 'Q')))
        return next_step::quit;
      return next_step::next_picture;
    }
  }
}

struct view_picture {
  std::string caption;  // "picture 2 of 3, offset 32000"
  std::array<std::uint8_t, platform::kSurfaceBytes> indices{};  // 0..15
};

// What the kind of FILE is told by: a GIF's signature, a data file's size
// with the first bytes of no image prepare reads, else an image for prepare
// (as the format table tells it; a TGA by its name).
enum class file_kind { data_file, gif, image };

file_kind kind_of(const std::string& name) {
  const pictures::file_start start =
      pictures::read_file_start(name, common::kSniffBytes, "a data file, a GIF or an image");
  const common::image_format format = common::sniff_image_format({start.bytes, {}, name});
  if (format == common::image_format::gif) return file_kind::gif;
  const bool image = format != common::image_format::unknown && common::row_of(format).reads;
  if (size_problem(start.size).empty() && !image) return file_kind::data_file;
  return file_kind::image;
}

// The pictures FILE holds, as the game will show them.
std::vector<view_picture> pictures_of(const options& o) {
  const std::string& name = o.operands.at(0);
  if (is_standard_stream(name))
    throw pictures::operation_error("view takes a file: its standard input is the terminal's");
  std::vector<view_picture> shown;
  switch (kind_of(name)) {
    case file_kind::gif: {
      view_picture v;
      v.caption = check_gif(name, &v.indices).headline + " (as qelto converts it)";
      shown.push_back(std::move(v));
      break;
    }
    case file_kind::image: {
      view_picture v;
      v.indices = prepare_operand(name, o).indices;
      v.caption = name + " as prepare makes it (" + settings_text(o.picture) + ")";
      shown.push_back(std::move(v));
      break;
    }
    case file_kind::data_file: {
      const data_file file = read_data_file(name);
      for (std::size_t p = 0; p < file.pictures(); ++p)
        shown.push_back({"picture " + std::to_string(p + 1) + " of " +
                             std::to_string(file.pictures()) + ", offset " +
                             std::to_string(p * kRecordBytes),
                         picture_indices(file.record(p))});
      break;
    }
  }
  return shown;
}

}  // namespace

void run_view(const options& o) {
  const auto term = platform::terminal::take(STDIN_FILENO, STDOUT_FILENO);
  if (!term) {
    // Still tell what is wrong with the file, before the terminal.
    pictures_of(o);
    throw pictures::operation_error("view needs a terminal on standard input and output");
  }
  const std::vector<view_picture> shown = pictures_of(o);
  platform::install_resize_signal();
  const platform::colour_depth depth =
      platform::colour_depth_from_colorterm(std::getenv("COLORTERM"));
  const auto palette = pictures::fixed_palette();

  enter_view(*term);
  std::optional<platform::cell_grid> previous;
  for (std::size_t p = 0; p < shown.size(); ++p) {
    const auto& indices = shown[p].indices;
    const bool last = p + 1 == shown.size();
    const std::string_view keys = last ? "  (any key: end)" : "  (any key: next, q: quit)";
    auto draw = [&](bool from_scratch) {
      const platform::terminal_size w = term->size();
      platform::rendered_frame frame = platform::render_surface(
          indices, palette, picture_room(w), depth,
          previous && !from_scratch ? &*previous : nullptr, nullptr,
          platform::picture_shape::four_three);
      frame.bytes += status_line(w, shown[p].caption, keys);
      term->write(frame.bytes);
      previous = std::move(frame.grid);
    };
    draw(false);
    if (wait_for_key(*term, [&] { draw(true); }) == next_step::quit) break;
  }
  term->restore();
}

}  // namespace qelto::movingdat
