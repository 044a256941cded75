#include "gif/lzw.h"

#include <bit>
#include <cstring>

#include "gif/decoder.h"
#include "gif/decoder_state.h"
#include "gif/gif_file.h"
#include "gif/row_output.h"
#include "gif/work_area.h"

// How the decompressor is laid out for speed:
//
//  - Codes are read through a 64-bit bit buffer. While at least 8 data bytes
//    are left, one unaligned 8-byte load refills it with 6 or 7 bytes, enough
//    for four codes of up to 12 bits, so the bit count is tested once per
//    four codes. When fewer are left, the next sub-block is joined on: the
//    remaining bytes move up over its length byte, so the data runs on
//    without a gap. Only the last bytes of the image data go byte by byte.
//  - Strings are written forward by known length. Beside the work area's
//    suffix and prefix tables (kept with their documented contents), the
//    module state holds for every code its string length and the last bytes
//    of its string as one 8-byte chunk, linked to the code whose string is the
//    part before that chunk (a multiple of 8 bytes long). A string of length
//    L is written as ceil(L / 8) 8-byte stores straight into the line buffer:
//    one store for the short strings of noisy pictures, one per eight pixels
//    for the long runs of flat ones.
//  - A string is staged on the string stack only when it runs over the end of
//    its row, or when its last chunk would run past the line buffer.
//  - The working state is held in locals; the fixed places and work-area
//    fields are written back when decoding ends.
//  - Root codes take a path of their own (one byte, an entry without table
//    loads). Tried and rejected: one branch-free path for root and table
//    codes alike. On 320 x 200 pictures it was faster on photos (196 against
//    255 us: the root/table branch mispredicts there) and on dither (35
//    against 39 us), but slower on 256-colour noise, where almost every code
//    is a root (315 against 225 us).
//  - Keeping the work area's suffix and prefix tables costs two stores per
//    entry, about 20 us of the 225 on noise.

// The inner loop's helpers are lambdas over its locals. They must all be
// inlined: one call of a lambda that captures by reference makes the compiler
// keep every captured local in memory, and the loop then runs about three
// times slower.
#define QELTO_INLINE __attribute__((always_inline))

namespace qelto::gif {

namespace {

constexpr unsigned kMaxMinimumCodeSize = 11;  // a larger one starts above 12 bits
constexpr unsigned kTableLimit = kCodeTableEntries;  // no entry is made at 4,096
constexpr std::uint16_t kLineBufferEnd = wa::kLineBuffer + kLineBufferBytes;   // 0x0656
constexpr std::uint16_t kStringStackEnd = wa::kStringStack + kStringStackBytes;  // 0x5656

inline std::uint64_t load_le64(const std::uint8_t* from) {
  std::uint64_t value;
  std::memcpy(&value, from, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

inline void store_le64(std::uint8_t* to, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  std::memcpy(to, &value, sizeof value);
}

inline void store_le16(std::uint8_t* to, unsigned value) {
  auto word = static_cast<std::uint16_t>(value);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap16(word);
  std::memcpy(to, &word, sizeof word);
}

// ---------------------------------------------------------------------------
// Image data input

// Where the decompressor stands in the image data.
struct data_input {
  const std::uint8_t* next = nullptr;  // next data byte in the file buffer
  unsigned block_left = 0;             // data bytes from `next` on, all buffered
  bool ended = false;                  // no data follows the block_left bytes
  bool failed = false;                 // a read failed (last_error holds why)
};

// Brings the work area's buffer fields up to `next`.
void sync_buffer(std::uint8_t* work, const std::uint8_t* next) {
  const auto position = static_cast<std::uint16_t>(next - work);
  const std::uint16_t taken = static_cast<std::uint16_t>(position - load_u16(work, wa::kReadPosition));
  store_u16(work, wa::kBufferedCount,
            static_cast<std::uint16_t>(load_u16(work, wa::kBufferedCount) - taken));
  store_u16(work, wa::kReadPosition, position);
}

// The bytes buffered from the read position, after topping up towards
// `wanted` if fewer are there and the file has more.
unsigned buffered_at_least(std::uint8_t* work, unsigned wanted, data_input& in) {
  if (load_u16(work, wa::kBufferedCount) < wanted && load_u8(work, wa::kEndOfFile) == 0) {
    if (!top_up_buffer(work, static_cast<std::uint16_t>(wanted))) in.failed = true;
  }
  return load_u16(work, wa::kBufferedCount);
}

// While fewer than 8 data bytes are left, joins the next sub-block to the
// current one: the bytes left move up by one over the length byte, so the
// data runs on without a gap and the 8-byte refill can go on. Every joined
// sub-block is wholly buffered first. The data ends at a zero length, or
// where the file ends (a sub-block cut short gives the bytes it has); the
// bytes behind the zero-length block are never taken.
[[gnu::noinline]] data_input extend_block(std::uint8_t* work, data_input in) {
  while (in.block_left < 8 && !in.ended) {
    sync_buffer(work, in.next);
    const unsigned left = in.block_left;
    if (buffered_at_least(work, left + 1, in) < left + 1) {
      in.ended = true;  // the file ends before the next length byte
      break;
    }
    std::uint8_t* at = work + load_u16(work, wa::kReadPosition);
    const unsigned length = at[left];
    if (length == 0) {
      in.ended = true;
      break;
    }
    const unsigned buffered = buffered_at_least(work, left + 1 + length, in);
    at = work + load_u16(work, wa::kReadPosition);  // a top-up moves the bytes
    const unsigned available = buffered - left - 1 < length ? buffered - left - 1 : length;
    std::memmove(at + 1, at, left);
    store_u16(work, wa::kReadPosition, static_cast<std::uint16_t>(at + 1 - work));
    store_u16(work, wa::kBufferedCount, static_cast<std::uint16_t>(buffered - 1));
    in.next = at + 1;
    in.block_left = left + available;
    if (available < length || in.failed) in.ended = true;
  }
  if (in.failed) in.ended = true;
  return in;
}

// ---------------------------------------------------------------------------
// String output

enum class flow { go_on, stop, fail };

struct split_result {
  flow outcome;
  std::uint16_t position;  // line_position afterwards
  unsigned first;          // first pixel of the string
};

// Writes the string of `code` (length_minus_1 + 1 bytes) forward at `to`,
// last chunk first; up to 7 bytes past its end are overwritten.
[[gnu::always_inline]] inline void write_string(std::uint8_t* to, const string_tables& t,
                                                unsigned code, unsigned length_minus_1) {
  unsigned offset = length_minus_1 & ~7u;
  store_le64(to + offset, t.chunk[code]);
  while (offset != 0) {
    code = shape_prefix(t.shape[code]);
    offset -= 8;
    store_le64(to + offset, t.chunk[code]);
  }
}

// The string of `code` does not fit the rest of its row (or its last chunk
// would leave the line buffer): staged on the string stack, ending at its
// last byte, and copied over as many rows as it covers.
[[gnu::noinline]] split_result write_string_split(std::uint8_t* work, const string_tables& t,
                                                  unsigned code, std::uint16_t position) {
  const unsigned length_minus_1 = shape_length_minus_1(t.shape[code]);
  const unsigned length = length_minus_1 + 1;
  const unsigned staged = (length_minus_1 | 7u) + 1;  // whole chunks
  if (staged > kStringStackBytes) {
    module_state().last_error = kBadCode;
    return {flow::fail, position, 0};
  }
  std::uint8_t* stack = work + kStringStackEnd - staged;
  write_string(stack, t, code, length_minus_1);
  const unsigned first = stack[0];
  const std::uint16_t line_start = load_u16(work, wa::kLineStart);
  const std::uint16_t line_end = load_u16(work, wa::kLineEnd);
  const std::uint8_t* from = stack;
  unsigned left = length;
  while (left != 0) {
    const unsigned room = static_cast<unsigned>(line_end - position);
    const unsigned piece = left < room ? left : room;
    std::memcpy(work + position, from, piece);
    from += piece;
    left -= piece;
    position = static_cast<std::uint16_t>(position + piece);
    if (position == line_end) {
      store_u16(work, wa::kLinePosition, position);
      if (!row_complete(work)) return {flow::stop, position, first};
      position = line_start;
    }
  }
  return {flow::go_on, position, first};
}

bool fail(std::int16_t code) {
  module_state().last_error = code;
  return false;
}

}  // namespace

bool decode_image_data(std::uint8_t* work) {
  decoder_state& state = module_state();
  string_tables& t = state.strings;
  const std::uint16_t line_start = load_u16(work, wa::kLineStart);
  const std::uint16_t line_end = load_u16(work, wa::kLineEnd);
  store_u16(work, wa::kCurrentRow, load_u16(work, wa::kImageTop));
  store_u16(work, wa::kLinePosition, line_start);
  // An image of width 0 has no pixel to place and no row that could ever
  // complete: nothing is read or drawn.
  if (line_end == line_start) return true;

  std::uint8_t minimum = 0;
  if (!read_byte(work, minimum)) return false;
  if (minimum > kMaxMinimumCodeSize) return fail(kBadCode);

  // Code values (GIF89a appendix F), kept plain here; the work area and the
  // fixed places hold them doubled.
  const unsigned initial_width = minimum + 1u;
  const unsigned clear_code = 1u << minimum;
  const unsigned end_code = clear_code + 1;
  const unsigned first_free = clear_code + 2;
  const unsigned initial_mask = (1u << initial_width) - 1;
  store_u8(work, wa::kInitialWidth, static_cast<std::uint8_t>(initial_width));
  store_u16(work, wa::kInitialMask, static_cast<std::uint16_t>(initial_mask));
  store_u16(work, wa::kInitialLimit, static_cast<std::uint16_t>(2u << initial_width));
  store_u16(work, wa::kFirstFreeCode, static_cast<std::uint16_t>(2 * first_free));
  state.lzw.clear_code = static_cast<std::uint16_t>(2 * clear_code);

  // Root codes: one pixel, the code's low byte.
  for (unsigned code = 0; code < first_free; ++code) {
    t.chunk[code] = code & 0xFFu;
    t.shape[code] = make_shape(0, 0);
  }

  data_input in;
  in.next = work + load_u16(work, wa::kReadPosition);
  in = extend_block(work, in);

  // The tables are reached through `t` and `work` alone (base plus fixed
  // displacement), which leaves registers for the loop's state.

  unsigned width = initial_width;
  unsigned mask = initial_mask;
  unsigned next_code = first_free;  // first_free..4096
  unsigned code = 0;
  // The string decoded last: its code, its table data and its first pixel.
  unsigned previous = 0;
  unsigned first_char = 0;
  unsigned position = line_start;
  // A string whose last pixel lies before fast_end is written in place: it
  // ends in its row, and its last 8-byte store stays in the line buffer.
  const unsigned fast_end =
      line_end < kLineBufferEnd - 7u ? line_end : static_cast<unsigned>(kLineBufferEnd - 7u);

  std::uint64_t buffer = 0;
  unsigned count = 0;
  const std::uint8_t* next = in.next;
  unsigned block_left = in.block_left;
  bool ended = in.ended;
  bool failed = in.failed;

  // Leaves the decompressor's state where the work area and the fixed places
  // document it.
  auto finish = [&](bool ok) QELTO_INLINE {
    sync_buffer(work, next);
    store_u16(work, wa::kNextCode, static_cast<std::uint16_t>(2 * next_code));
    store_u16(work, wa::kPreviousCode, static_cast<std::uint16_t>(2 * previous));
    store_u16(work, wa::kFirstChar, static_cast<std::uint16_t>(first_char));
    store_u16(work, wa::kLinePosition, static_cast<std::uint16_t>(position));
    state.lzw.code_width = static_cast<std::uint16_t>(width);
    state.lzw.code_mask = static_cast<std::uint16_t>(mask);
    state.lzw.growth_limit = static_cast<std::uint16_t>(2u << width);
    state.lzw.pending_bits = static_cast<std::uint16_t>(count);
    state.lzw.current_code = static_cast<std::uint16_t>(2 * code);
    state.lzw.block_remaining = static_cast<std::uint16_t>(block_left);
    return ok;
  };

  // Makes sure the buffer holds the next code's bits. With 8 data bytes or
  // more left, the 8-byte refill runs without a test on the bit count: the
  // bits it ORs in above the count are the very bits a later refill puts
  // there again, since every load lies wholly inside the joined data.
  // False when the data ended (last_error -1) or a read failed.
  auto refill = [&]() QELTO_INLINE -> bool {
    if (block_left < 8) [[unlikely]] {
      if (!ended) {
        in = extend_block(work, {next, block_left, ended, failed});
        next = in.next;
        block_left = in.block_left;
        ended = in.ended;
        failed = in.failed;
      }
      if (block_left < 8) {
        // The last bytes of the data, one at a time, stale bits cleared.
        if (count >= width) return true;
        buffer &= count == 0 ? 0 : ~std::uint64_t{0} >> (64 - count);
        while (count <= 56 && block_left != 0) {
          buffer |= std::uint64_t{*next++} << count;
          count += 8;
          --block_left;
        }
        if (count >= width) return true;
        if (!failed) module_state().last_error = kEndOfData;
        return false;
      }
    }
    buffer |= load_le64(next) << count;
    const unsigned take = (63 - count) >> 3;  // whole bytes that fit
    next += take;
    block_left -= take;
    count |= 56;  // count + 8 * take
    return true;
  };

  auto take_code = [&]() QELTO_INLINE {
    code = static_cast<unsigned>(buffer) & mask;
    buffer >>= width;
    count -= width;
  };

  // A completed row; false when decoding is to stop.
  auto complete_row = [&]() QELTO_INLINE -> bool {
    store_u16(work, wa::kLinePosition, static_cast<std::uint16_t>(position));
    const bool go_on = row_complete(work);
    position = line_start;
    return go_on;
  };

  // The entry next_code (below 4,096): the previous string followed by
  // `last`. Its data are left in the new_* variables.
  unsigned new_length = 0;
  std::uint64_t new_chunk = 0;
  unsigned new_prefix = 0;
  auto add_entry = [&](unsigned last) QELTO_INLINE {
    const unsigned n = next_code;
    if (previous < clear_code) {
      // After a root code (most codes of a noisy picture): two pixels.
      new_length = 1;
      new_chunk = previous | (std::uint64_t{last} << 8);
      new_prefix = 0;
    } else {
      const std::uint32_t previous_shape = t.shape[previous];
      const std::uint64_t previous_chunk = t.chunk[previous];
      new_length = shape_length_minus_1(previous_shape) + 1;
      const unsigned place = new_length & 7u;
      // A full last chunk starts a new one, linked to the previous string.
      new_chunk = place == 0 ? std::uint64_t{last}
                             : previous_chunk | (std::uint64_t{last} << (8 * place));
      new_prefix = place == 0 ? previous : shape_prefix(previous_shape);
    }
    t.chunk[n] = new_chunk;
    t.shape[n] = make_shape(new_length, new_prefix);
    // The documented tables: suffix = last pixel, prefix = offset of the
    // prefix code's suffix entry.
    store_le16(work + wa::kSuffixTable + 2 * n, last);
    store_le16(work + wa::kPrefixTable + 2 * n, wa::kSuffixTable + 2 * previous);
    ++next_code;
    // The width grows once the code just made is the last that fits it.
    if (next_code == mask + 1 && width < kMaxCodeBits) [[unlikely]] {
      ++width;
      mask = mask * 2 + 1;
    }
  };

  for (;;) {
    // The first code of the data and the code after a clear code: a root
    // code is one pixel with no entry; a clear code resets again; a table
    // code cannot be known yet.
    for (;;) {
      if (!refill()) return finish(false);
      take_code();
      if (code == clear_code) {
        next_code = first_free;
        width = initial_width;
        mask = initial_mask;
        continue;
      }
      if (code == end_code) return finish(true);
      if (code >= first_free) return finish(fail(kBadCode));
      break;
    }
    work[position++] = static_cast<std::uint8_t>(code);
    first_char = code & 0xFFu;
    previous = code;
    if (position == line_end && !complete_row()) return finish(true);

    // Every further code up to the next clear code. A refill inside a
    // sub-block leaves at least 56 bits, enough for four codes of up to 12
    // bits, so the bit count is tested once per four codes.
    for (;;) {
      unsigned ready = 1;
      if (block_left >= 8) [[likely]] {
        refill();
        ready = 4;
      } else if (!refill()) {
        return finish(false);
      }
      do {
        take_code();
        if (code < clear_code) [[likely]] {
          // A root code: one pixel (the common case in noisy pictures).
          work[position++] = static_cast<std::uint8_t>(code);
          first_char = code;
          if (next_code < kTableLimit) add_entry(code);
          previous = code;
          if (position == line_end) [[unlikely]] {
            if (!complete_row()) return finish(true);
          }
          continue;
        }
        unsigned length_minus_1;
        std::uint64_t chunk;
        unsigned prefix;
        bool known = true;  // in the table already; else its entry is made here
        if (code < next_code) [[likely]] {
          if (code < first_free) [[unlikely]] goto clear_or_end;
          const std::uint32_t shape = t.shape[code];
          length_minus_1 = shape_length_minus_1(shape);
          prefix = shape_prefix(shape);
          chunk = t.chunk[code];
        } else if (code == next_code) {
          // Not in the table yet (only while it is not full): the previous
          // string followed by its own first pixel.
          add_entry(first_char);
          length_minus_1 = new_length;
          chunk = new_chunk;
          prefix = new_prefix;
          known = false;
        } else {
          return finish(fail(kBadCode));
        }
        if (position + length_minus_1 < fast_end) [[likely]] {
          // Forward in 8-byte chunks, the last one first.
          std::uint8_t* to = work + position;
          unsigned offset = length_minus_1 & ~7u;
          store_le64(to + offset, chunk);
          std::uint64_t lowest = chunk;
          unsigned link = prefix;
          while (offset != 0) {
            offset -= 8;
            lowest = t.chunk[link];
            store_le64(to + offset, lowest);
            link = shape_prefix(t.shape[link]);
          }
          first_char = static_cast<unsigned>(lowest & 0xFF);
          position += length_minus_1 + 1;
          if (position == line_end) [[unlikely]] {
            if (!complete_row()) return finish(true);
          }
        } else {
          const split_result r = write_string_split(work, t, code, static_cast<std::uint16_t>(position));
          position = r.position;
          first_char = r.first;
          if (r.outcome != flow::go_on) return finish(r.outcome == flow::stop);
        }
        if (known && next_code < kTableLimit) add_entry(first_char);
        previous = code;
      } while (--ready != 0);
    }
  clear_or_end:
    if (code == end_code) return finish(true);
    next_code = first_free;  // clear code
    width = initial_width;
    mask = initial_mask;
  }
}

}  // namespace qelto::gif
