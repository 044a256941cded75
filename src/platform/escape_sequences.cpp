/*
 * Appends terminal control sequences that carry parameters to a string the caller owns. Nothing
 * here clears that string or writes it out, so sequences and text can be gathered in order and
 * sent together.
 */
#include "platform/escape_sequences.h"

namespace qelto::platform {

namespace {

constexpr std::string_view kControlSequenceIntroducer = "\x1b[";

// Decimal digits without std::to_string: a frame holds thousands of numbers.
void append_decimal(std::string& out, std::uint32_t value) {
  // Ten digits hold the largest 32-bit value, 4294967295. 205 is stored as 5, 0, 2 and read
  // backwards; the do loop makes 0 print one digit.
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

// "38;2;r;g;b" or "38;5;n" (lead 38), the same with 48 for the background.
void append_colour(std::string& out, std::uint32_t lead, std::uint32_t colour, colour_depth depth) {
  append_decimal(out, lead);
  if (depth == colour_depth::direct) {
    out += ";2;";
    append_decimal(out, (colour >> 16) & 0xFF);
    out.push_back(';');
    append_decimal(out, (colour >> 8) & 0xFF);
    out.push_back(';');
    append_decimal(out, colour & 0xFF);
  } else {
    out += ";5;";
    append_decimal(out, colour);
  }
}

}  // namespace

void append_cursor_position(std::string& out, int row, int column) {
  out += kControlSequenceIntroducer;
  append_decimal(out, static_cast<std::uint32_t>(row));
  out.push_back(';');
  append_decimal(out, static_cast<std::uint32_t>(column));
  out.push_back('H');
}

void append_colours(std::string& out, const colour_change& change, colour_depth depth) {
  // Without parameters the sequence would be CSI m, which resets the colours instead of leaving
  // them alone.
  if (!change.foreground && !change.background) return;
  out += kControlSequenceIntroducer;
  if (change.foreground) append_colour(out, 38, change.foreground_colour, depth);
  // Both colours share one sequence: indexed 15 on 4 gives 38;5;15;48;5;4.
  if (change.foreground && change.background) out.push_back(';');
  if (change.background) append_colour(out, 48, change.background_colour, depth);
  out.push_back('m');
}

void append_set_title(std::string& out, std::string_view text) {
  out += kSetTitle;
  out += text;
  out += kStringTerminator;
}

}  // namespace qelto::platform
