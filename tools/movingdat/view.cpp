#include "movingdat/view.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "movingdat/data_file.h"
#include "pictures/fixed_colours.h"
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
// column: a character there could make a terminal scroll.
std::string status_line(platform::terminal_size w, std::string_view caption) {
  if (w.rows <= 1 || w.columns <= 1) return {};
  const auto width = static_cast<std::size_t>(w.columns - 1);
  std::string line = std::string(caption.substr(0, width));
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

}  // namespace

void run_view(const options& o) {
  const data_file file = read_data_file(o.operands.at(0));
  const auto term = platform::terminal::take(STDIN_FILENO, STDOUT_FILENO);
  if (!term) throw pictures::operation_error("view needs a terminal on standard input and output");
  platform::install_resize_signal();
  const platform::colour_depth depth =
      platform::colour_depth_from_colorterm(std::getenv("COLORTERM"));
  const auto palette = pictures::fixed_palette();

  enter_view(*term);
  std::optional<platform::cell_grid> previous;
  for (std::size_t p = 0; p < file.pictures(); ++p) {
    const auto indices = picture_indices(file.record(p));
    const bool last = p + 1 == file.pictures();
    const std::string caption = "picture " + std::to_string(p + 1) + " of " +
                                std::to_string(file.pictures()) + ", offset " +
                                std::to_string(p * kRecordBytes) +
                                (last ? "  (any key: end)" : "  (any key: next, q: quit)");
    auto draw = [&](bool from_scratch) {
      const platform::terminal_size w = term->size();
      platform::rendered_frame frame =
          platform::render_surface(indices, palette, picture_room(w), depth,
                                   previous && !from_scratch ? &*previous : nullptr);
      frame.bytes += status_line(w, caption);
      term->write(frame.bytes);
      previous = std::move(frame.grid);
    };
    draw(false);
    if (wait_for_key(*term, [&] { draw(true); }) == next_step::quit) break;
  }
  term->restore();
}

}  // namespace qelto::movingdat
