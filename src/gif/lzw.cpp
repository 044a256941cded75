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
//  - Codes are read through a 64-bit bit buffer. Inside a sub-block with at
//    least 8 bytes left, one unaligned 8-byte load refills it with 6 or 7
//    bytes (enough for four 12-bit codes); only the last bytes of a sub-block
//    and the sub-block boundaries go byte by byte through the slow path.
//    Every sub-block is wholly in the file buffer before its first byte is
//    taken, so the 8-byte load never leaves the buffered bytes.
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

// ---------------------------------------------------------------------------
// Image data input

// Where the decompressor stands in the image data.
struct data_input {
  const std::uint8_t* next = nullptr;  // next data byte in the file buffer
  unsigned block_left = 0;             // data bytes of the current sub-block still buffered, 0..255
  bool ended = false;                  // the zero-length block or the end of the file was met
};

// Brings the work area's buffer fields up to `next`.
void sync_buffer(std::uint8_t* work, const std::uint8_t* next) {
  const auto position = static_cast<std::uint16_t>(next - work);
  const std::uint16_t taken = static_cast<std::uint16_t>(position - load_u16(work, wa::kReadPosition));
  store_u16(work, wa::kBufferedCount,
            static_cast<std::uint16_t>(load_u16(work, wa::kBufferedCount) - taken));
  store_u16(work, wa::kReadPosition, position);
}

// At a sub-block boundary: takes the next length byte and makes sure the
// whole sub-block is buffered. The image data ends at a zero length or at the
// end of the file; a sub-block cut short by the end of the file gives the
// bytes it has. False only when a read failed.
[[gnu::noinline]] bool next_block(std::uint8_t* work, data_input& in) {
  sync_buffer(work, in.next);
  if (load_u16(work, wa::kBufferedCount) == 0) {
    if (load_u8(work, wa::kEndOfFile) == 0 && !top_up_buffer(work)) return false;
    if (load_u16(work, wa::kBufferedCount) == 0) {
      in.ended = true;
      return true;
    }
  }
  std::uint16_t position = load_u16(work, wa::kReadPosition);
  const std::uint8_t length = work[position];
  store_u16(work, wa::kReadPosition, ++position);
  store_u16(work, wa::kBufferedCount,
            static_cast<std::uint16_t>(load_u16(work, wa::kBufferedCount) - 1));
  if (length == 0) {
    in.ended = true;
    in.next = work + position;
    return true;
  }
  if (load_u16(work, wa::kBufferedCount) < length && load_u8(work, wa::kEndOfFile) == 0) {
    if (!top_up_buffer(work)) return false;
  }
  const std::uint16_t buffered = load_u16(work, wa::kBufferedCount);
  in.next = work + load_u16(work, wa::kReadPosition);
  in.block_left = buffered < length ? buffered : length;
  if (in.block_left == 0) in.ended = true;
  return true;
}

struct bit_state {
  std::uint64_t buffer = 0;  // bits not yet used, the next code in the low bits
  unsigned count = 0;        // 0..64
  data_input in;
  bool failed = false;       // a read failed (last_error holds why)
};

// The refill at the end of a sub-block: byte by byte, crossing into the next
// sub-block only while the next code still lacks bits. After it, fewer than
// `width` bits in the buffer mean the image data has ended.
[[gnu::noinline]] bit_state refill_slow(std::uint8_t* work, bit_state s, unsigned width) {
  while (s.count <= 56) {
    if (s.in.block_left == 0) {
      if (s.in.ended || s.count >= width) break;
      if (!next_block(work, s.in)) {
        s.failed = true;
        break;
      }
      continue;
    }
    s.buffer |= std::uint64_t{*s.in.next++} << s.count;
    s.count += 8;
    --s.in.block_left;
  }
  return s;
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
    code = t.chunk_prefix[code];
    offset -= 8;
    store_le64(to + offset, t.chunk[code]);
  }
}

// The string of `code` does not fit the rest of its row (or its last chunk
// would leave the line buffer): staged on the string stack, ending at its
// last byte, and copied over as many rows as it covers.
[[gnu::noinline]] split_result write_string_split(std::uint8_t* work, const string_tables& t,
                                                  unsigned code, std::uint16_t position) {
  const unsigned length_minus_1 = t.length_minus_1[code];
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
    t.chunk_prefix[code] = 0;
    t.length_minus_1[code] = 0;
  }

  bit_state bits;
  bits.in.next = work + load_u16(work, wa::kReadPosition);
  if (!next_block(work, bits.in)) return false;

  unsigned width = initial_width;
  unsigned mask = initial_mask;
  unsigned next_code = first_free;  // 0..4096
  unsigned previous = 0;            // code of the string decoded last
  bool have_previous = false;       // false for the first code and after a clear code
  unsigned first_char = 0;          // first pixel of the string decoded last
  unsigned code = 0;
  std::uint16_t position = line_start;
  std::uint64_t buffer = 0;
  unsigned count = 0;
  const std::uint8_t* next = bits.in.next;
  unsigned block_left = bits.in.block_left;
  bool ended = bits.in.ended;

  // Leaves the decompressor's state where the work area and the fixed places
  // document it.
  auto finish = [&](bool ok) {
    sync_buffer(work, next);
    store_u16(work, wa::kNextCode, static_cast<std::uint16_t>(2 * next_code));
    store_u16(work, wa::kPreviousCode, static_cast<std::uint16_t>(2 * previous));
    store_u16(work, wa::kFirstChar, static_cast<std::uint16_t>(first_char));
    store_u16(work, wa::kLinePosition, position);
    state.lzw.code_width = static_cast<std::uint16_t>(width);
    state.lzw.code_mask = static_cast<std::uint16_t>(mask);
    state.lzw.growth_limit = static_cast<std::uint16_t>(2u << width);
    state.lzw.pending_bits = static_cast<std::uint16_t>(count);
    state.lzw.current_code = static_cast<std::uint16_t>(2 * code);
    state.lzw.block_remaining = static_cast<std::uint16_t>(block_left);
    return ok;
  };

  // The entry next_code: the string of `prefix` followed by `last`.
  auto add_entry = [&](unsigned prefix, unsigned last) {
    if (next_code >= kTableLimit) return;  // full: no entry until a clear code
    const unsigned n = next_code;
    const unsigned prefix_length_minus_1 = t.length_minus_1[prefix];
    const unsigned length_minus_1 = prefix_length_minus_1 + 1;
    if ((prefix_length_minus_1 & 7u) != 7u) {
      // Room in the prefix's last chunk: extend a copy of it.
      t.chunk[n] = t.chunk[prefix] | (std::uint64_t{last} << (8 * (length_minus_1 & 7u)));
      t.chunk_prefix[n] = t.chunk_prefix[prefix];
    } else {
      t.chunk[n] = last;
      t.chunk_prefix[n] = static_cast<std::uint16_t>(prefix);
    }
    t.length_minus_1[n] = static_cast<std::uint16_t>(length_minus_1);
    // The documented tables: suffix = last pixel, prefix = offset of the
    // prefix code's suffix entry.
    store_u16(work, static_cast<std::uint16_t>(wa::kSuffixTable + 2 * n),
              static_cast<std::uint16_t>(last));
    store_u16(work, static_cast<std::uint16_t>(wa::kPrefixTable + 2 * n),
              static_cast<std::uint16_t>(wa::kSuffixTable + 2 * prefix));
    ++next_code;
    // The width grows once the code just made is the last that fits it.
    if (next_code == (1u << width) && width < kMaxCodeBits) {
      ++width;
      mask = mask * 2 + 1;
    }
  };

  // Places the string of `code` at `position`; sets first_char.
  auto emit = [&](unsigned c) -> flow {
    const unsigned length_minus_1 = t.length_minus_1[c];
    if (length_minus_1 < static_cast<unsigned>(line_end - position) &&
        position + (length_minus_1 | 7u) + 1 <= kLineBufferEnd) {
      write_string(work + position, t, c, length_minus_1);
      first_char = work[position];
      position = static_cast<std::uint16_t>(position + length_minus_1 + 1);
      if (position != line_end) return flow::go_on;
      store_u16(work, wa::kLinePosition, position);
      if (!row_complete(work)) return flow::stop;
      position = line_start;
      return flow::go_on;
    }
    const split_result r = write_string_split(work, t, c, position);
    position = r.position;
    first_char = r.first;
    return r.outcome;
  };

  for (;;) {
    if (count < width) {
      if (block_left >= 8) {
        const unsigned take = (63 - count) >> 3;  // 6 or 7 bytes
        buffer |= (load_le64(next) & (~std::uint64_t{0} >> (64 - 8 * take))) << count;
        next += take;
        block_left -= take;
        count += 8 * take;
      } else {
        bits.buffer = buffer;
        bits.count = count;
        bits.in = {next, block_left, ended};
        bits = refill_slow(work, bits, width);
        buffer = bits.buffer;
        count = bits.count;
        next = bits.in.next;
        block_left = bits.in.block_left;
        ended = bits.in.ended;
        if (bits.failed) return finish(false);
        if (count < width) return finish(fail(kEndOfData));
      }
    }
    code = static_cast<unsigned>(buffer) & mask;
    buffer >>= width;
    count -= width;

    if (code < next_code) {
      if (code - clear_code < 2u) {
        if (code == end_code) return finish(true);
        next_code = first_free;
        width = initial_width;
        mask = initial_mask;
        have_previous = false;
        continue;
      }
      const flow f = emit(code);
      if (f != flow::go_on) return finish(f == flow::stop);
      if (have_previous) add_entry(previous, first_char);
    } else if (code == next_code && have_previous) {
      // Not in the table yet: the previous string and its own first pixel.
      add_entry(previous, first_char);
      const flow f = emit(code);
      if (f != flow::go_on) return finish(f == flow::stop);
    } else {
      return finish(fail(kBadCode));
    }
    have_previous = true;
    previous = code;
  }
}

}  // namespace qelto::gif
