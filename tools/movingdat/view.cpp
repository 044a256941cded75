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

// Waits for a key; a resize redraws through `redraw` and waits on.
template <typename Redraw>
next_step wait_for_key(const platform::terminal& term, Redraw redraw) {
  platform::key_decoder keys;
  std::uint8_t buffer[64];
  for (;;) {
    const int timeout = keys.pending() ? platform::kEscapeTimeoutMs : -1;
    const auto waited = term.wait_for_input(timeout);
    if (platform::take_resize_signal()) redraw();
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
  if (!term) throw operation_error("view needs a terminal on standard input and output");
  platform::install_resize_signal();
  const platform::colour_depth depth =
      platform::colour_depth_from_colorterm(std::getenv("COLORTERM"));
  const auto palette = fixed_palette();

  // The alternate screen and a hidden cursor; the terminal gives both back
  // on restore.
  term->write(std::string(platform::kEnterAlternateScreen) + std::string(platform::kHideCursor));
  term->set_alternate_screen(true);
  std::optional<platform::cell_grid> previous;
  for (std::size_t p = 0; p < file.pictures(); ++p) {
    const auto indices = picture_indices(file.record(p));
    const std::string caption = "picture " + std::to_string(p + 1) + " of " +
                                std::to_string(file.pictures()) + ", offset " +
                                std::to_string(p * kRecordBytes) + "  (any key: next, q: quit)";
    auto draw = [&](bool from_scratch) {
      const platform::terminal_size w = term->size();
      const platform::text_overlay overlay{
          static_cast<int>(caption.size()), 1,
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(caption.data()),
                                        caption.size())};
      platform::rendered_frame frame =
          platform::render_surface(indices, palette, {w.columns, w.rows}, depth,
                                   previous && !from_scratch ? &*previous : nullptr, &overlay);
      term->write(frame.bytes);
      previous = std::move(frame.grid);
    };
    draw(false);
    if (wait_for_key(*term, [&] { draw(true); }) == next_step::quit) break;
  }
  term->restore();
}

}  // namespace qelto::movingdat
