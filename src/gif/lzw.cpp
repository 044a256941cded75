#include "gif/lzw.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "gif/gif_file.h"
#include "gif/row_output.h"

// How the decompressor is laid out for speed:
//
//  - Codes are read through a 64-bit bit buffer. While at least 8 data bytes
//    are left, one unaligned 8-byte load refills it with 6 or 7 bytes (at
//    least 56 bits, four codes of up to 12 bits). When fewer are left, the
//    next sub-block is joined on: the remaining bytes move up over its length
//    byte, so the data runs on without a gap; every later sub-block that the
//    buffer already holds whole is joined on with it, its data moved down
//    over the length bytes, so that the codes run on to the end of the
//    buffered data. Only the last bytes of the image data go byte by byte.
//  - Strings are written forward by known length. Beside the work area's
//    suffix and prefix tables (kept with their documented contents), the
//    module state holds for every code its string length and the last bytes
//    of its string as one 8-byte chunk, linked to the code whose string is the
//    part before that chunk (a multiple of 8 bytes long). A string of length
//    L is written as ceil(L / 8) 8-byte stores straight into the line buffer:
//    one store for the short strings of noisy pictures, one per eight pixels
//    for the long runs of flat ones.
//  - A string that runs over the end of its row is still written in place
//    where the line buffer has room for its chunks (the part beyond the row
//    then moves to the row's start); only when its chunks would run past the
//    line buffer is it staged on the string stack.
//  - The working state is held in locals; the fixed places and work-area
//    fields are written back when decoding ends.
//  - Two paths for the codes, chosen every 256 entries from the codes before
//    (decode_codes): where nearly every code is a root code (256-colour
//    noise), runs of root codes only place their pixels, and the run's
//    two-pixel entries are made afterwards from the line buffer, eight at a
//    time; elsewhere (photos, dither, flat art) every code goes through the
//    table without a branch on its kind, which would mispredict there.
//  - That second path, the mixed path, runs in a loop of its own for each
//    code width (mixed_run<9> to mixed_run<12> for 256 colours), with the
//    shift and the mask as constants. The loop calls nothing and holds its
//    state in registers; it stops at the next width growth or window end,
//    and leaves the codes it does not take (a string that reaches the row's
//    last pixel, a code not yet in the table that does not fit, a clear or
//    end code) to mixed_slow_code beside it, which completes rows as the
//    arms do, so that a row end costs no trip through the state machine.
//  - Minimum code sizes 9 to 11 (root codes above 255, which ordinary
//    encoders never write) go to decode_codes_plain, a short loop over the
//    work area's suffix and prefix tables and the string stack alone. It is
//    also the reference the fast loop is tested against.
//
// (The measurements that led here are in bench/README.md.)
//
// Tried and rejected:
//  - A fixed number of codes per refill (a counter instead of testing the
//    bit count, for a regular branch pattern): noise 185 against 175.
//  - Filling in the two-pixel length ahead in blocks of 64 entries to save
//    the length store: noise 202 against 175 (the compiler then kept the
//    code in memory).
//  - Every code through the table, whatever the picture (the branch-free
//    path alone): photo 174 and dither 41, but noise 282.
//  - Mode windows of 128 entries (noise 157, photo 190); 512 is no better
//    than 256. Switching to the branch-free path at 1 table code in 8: on
//    noise with 7 % table codes 210 us against 203 at 1 in 4, with 15 % 250
//    against 271; always branch-free 275 and 258. 1 in 8 is about where the
//    two paths cost the same.
//  - Writing the work-area entries of two-pixel entries once at the end of
//    the image instead of in every run's pass: noise 150 against 148, photo
//    185 against 177.
//  - Counting the window's table codes once a window from its entries (an
//    entry of three pixels or more follows a table code; a vector pass over
//    the 256 links) instead of at every code: photo 2.48 million
//    instructions a picture against 2.50, but noise 2.08 million against
//    1.93 (the paths were chosen differently there).
//  - Prefetching the speed tables 64 to 256 entries ahead of the run's pass:
//    146 to 147 against 147 to 150, within the spread of the measurement.
//  - The run loop as a function per code width (shifts and masks as
//    constants, 11 instructions a code): noise 152 to 164 against 146 to
//    150; the hand-over of the reader's state at every run costs more.
//  (Figures below: median us a picture of 5 runs, pinned to one core, the
//  build before and after the change run alternately.)
//  - Refilling the bit buffer at every code of the mixed path (no branch on
//    the bit count): photo 96.9 against 96.0, interlaced 103 against 102.
//  - The mixed path's second chunk store for every string (also the table
//    code path): noise 69.4 against 66.7; kept for the mixed path alone.
//  - Making the new entry's chunk without a branch on a full last chunk (a
//    mask instead): photo 101 against 93.6, dither 22.1 against 20.7; again
//    with the bit buffer in registers, photo 93.1 against 89.1, noise 67.9
//    against 65.5 (the branch is well predicted; the mask lengthens the
//    entry's chain).
//  - One base pointer for the work area's suffix and prefix tables (a
//    register fewer): photo 91.6 against 89.6, noise 69.1 against 65.9.
//  - The state machine as one loop, first form (the arms in a case of
//    their own, the run loop on the shared reader state), against the
//    labels and gotos it replaced: photo 90.8 against 93.6, interlaced 98.0
//    against 98.9, small 27.0 against 27.7, dither and flat level, but
//    noise 77.0 against 71.7 (+7 %; the run loop reloaded
//    the mask and the data bytes left from the stack at every code, and
//    every table code between two runs went through the switch). Hence the
//    run loop's own locals in registers and the arms in the runs' case.
//    With a table code's string and entry as a lambda called from both the
//    runs and the arms (two runs): photo 114 against 89, noise 79 against
//    68 (the new entry's fields and next_code were then reached through
//    pointers kept on the stack). With each path a lambda returning the
//    next step, noise 137 against 68 and photo 139 against 90: lambdas that
//    call lambdas left their captures in memory.
//  (Figures below: median us a picture of 7 to 11 alternating runs of a
//  small timing program that calls decode_gif on the benchmark's files, one
//  core; the machine's speed drifted by up to a sixth during a session, so
//  only figures of one run are compared.)
//  - The fixed-width loop with its codes in unrolled groups, one refill and
//    one test for the next event per group of 4 to 8 codes: photo 80 against
//    80 for the loop with a test at every code, but the unrolled code needs
//    every group's exits, kept the loop's state on the stack and was three
//    times larger; the plain loop stays.
//  - The previous code's link and chunk carried from one code to the next
//    instead of loaded again: the compiler kept them and the previous code
//    on the stack, photo 83.5 against 81.0, interlaced 88.1 against 85.2.
//  - The mixed path's rare codes inside the fixed-width loop, calling the
//    row writer and the sub-block join from there: with calls in it the
//    loop's state went to the stack (273 stack references against 99),
//    photo 85.6 against 83.4; hence mixed_run calls nothing.
//  - The position as a pointer into the line buffer: photo 91.3 against
//    90.5 (and in an earlier form 91.1 against 85.1).
//  - Writing a short string's chunk without the test for a longer one
//    first (the last chunk stored at the string's start, a longer string
//    then written over it): photo 86.5 against 87.1, dither 22.3 against
//    22.0, within the spread.
//  - The chunk before the last stored without a test for strings of 9 to 16
//    pixels (as the mixed path did before it had a loop of its own): photo
//    92.5 against 86.3 with the test; the benchmark's photo has 40 strings
//    longer than 8 pixels among 35,869.
//  - Prefetching the next code's link and chunk, or the table lines the
//    next entries go to: photo 85.8 to 89.8 against 83.9 to 85.7 in the
//    same runs.
//  - The work area's suffix and prefix entries as one 32-bit store into a
//    table of the module state, copied into the work area eight at a time
//    when the loop ends: 86.1 without the copy and 89.3 with it, against
//    85.8 for the two 16-bit stores.
//  - The suffix and prefix entries gathered four at a time in two registers
//    and written as one 64-bit store each: photo 93.7 against 80.3 (two
//    more values to hold, and the loop's state went to the stack).
//  - Mode windows of 512 entries while on the mixed path: photo 87.7
//    against 88.6, but noise 85.9 against 75.8.
// Code placement alone moves these figures by up to a tenth (the same source
// with other loop alignments gave 177 to 196 us on noise), so differences
// below that were not taken as gains.

// Figures: median time a picture of the benchmark's 320 x 200 inputs.
//
// The inner loop's helpers are lambdas over its locals. They must all be
// inlined: one call of a lambda that captures by reference makes the compiler
// keep every captured local in memory, and the loop then runs about three
// times slower.
#define QELTO_INLINE __attribute__((always_inline))

// The one invariant every edge of the fast loop's states must keep: where
// the paths meet, first_char is the first pixel of the previous code's
// string. Debug and sanitizer builds check it there.
#ifdef NDEBUG
#define QELTO_CHECK_FIRST_CHAR() static_cast<void>(0)
#else
#define QELTO_CHECK_FIRST_CHAR() assert(first_char == first_pixel_of(strings, previous))
#endif

namespace qelto::gif {

namespace {

constexpr unsigned kMaxMinimumCodeSize = 11;  // a larger one starts above 12 bits
constexpr unsigned kTableLimit = kCodeTableEntries;  // no entry is made at 4,096
constexpr unsigned kLineBufferEnd = kLineBufferOffset + kLineBufferBytes;  // 0x0656, as an offset
// The path for the codes is chosen every kModeWindow entries: every code
// through the table (mixed) once at least one code in kMixedOneTableCodeIn
// was a table code.
constexpr unsigned kModeWindow = 256;
constexpr unsigned kMixedOneTableCodeIn = 8;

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

// The work area's table entry n, as GIF89a appendix F's string table: the
// last pixel of the string, and the prefix code (as the offset of its suffix
// entry).
[[gnu::always_inline]] inline void store_work_area_entry(work_area& tables, unsigned n, unsigned pixel,
                                                         unsigned prefix_code) {
  tables.suffix_table[n].set(static_cast<std::uint16_t>(pixel));
  tables.prefix_table[n].set(prefix_entry_of(static_cast<std::uint16_t>(prefix_code)));
}

// ---------------------------------------------------------------------------
// Image data input

// Where the decompressor stands in the image data.
struct data_input {
  const std::uint8_t* next = nullptr;  // next data byte in the file buffer
  unsigned block_left = 0;             // data bytes from `next` on, all buffered
  bool ended = false;                  // no data follows the block_left bytes
  status failure = status::ok;         // why a read failed, when one did
};

// Brings the work area's buffer fields up to `next`.
void sync_buffer(work_area& work, const std::uint8_t* next) {
  const auto position = static_cast<std::uint16_t>(next - work_bytes(work));
  const auto taken = static_cast<std::uint16_t>(position - work.read_position.get());
  work.buffered_count.set(static_cast<std::uint16_t>(work.buffered_count.get() - taken));
  work.read_position.set(position);
}

// The bytes buffered from the read position, after topping up towards
// `wanted` if fewer are there and the file has more.
unsigned buffered_at_least(work_area& work, unsigned wanted, data_input& in) {
  if (work.buffered_count.get() < wanted && work.end_of_file.get() == 0) {
    const status s = top_up_buffer(work, static_cast<std::uint16_t>(wanted));
    if (s != status::ok) in.failure = s;
  }
  return work.buffered_count.get();
}

// Joins on every sub-block after the current data that the buffer already
// holds whole: each one's data moves down over the length byte before it
// (and the bytes behind the last one move down with them), so that the
// decoder reads through them without stopping at each boundary. Nothing is
// read from the file for it, and it stops at a zero length: the data's end
// and what follows stay as they are, only moved.
data_input join_buffered_blocks(work_area& work, data_input in) {
  sync_buffer(work, in.next);
  std::uint8_t* const start = work_bytes(work) + work.read_position.get();
  std::uint8_t* const end = start + work.buffered_count.get();
  std::uint8_t* to = start + in.block_left;  // the next length byte, and where its data goes
  const std::uint8_t* from = to;
  while (from < end && *from != 0 && static_cast<std::size_t>(end - from) > *from) {
    const unsigned length = *from;
    std::memmove(to, from + 1, length);
    to += length;
    from += 1 + length;
  }
  if (to != from) {
    std::memmove(to, from, static_cast<std::size_t>(end - from));
    work.buffered_count.set(static_cast<std::uint16_t>(work.buffered_count.get() - (from - to)));
    in.block_left = static_cast<unsigned>(to - start);
  }
  return in;
}

// While fewer than 8 data bytes are left, joins the next sub-block to the
// current one: the bytes left move up by one over the length byte, so the
// data runs on without a gap and the 8-byte refill can go on. Every joined
// sub-block is wholly buffered first. The data ends at a zero length, or
// where the file ends (a sub-block cut short gives the bytes it has); the
// bytes behind the zero-length block are never taken.
[[gnu::noinline]] data_input extend_block(work_area& work, data_input in) {
  while (in.block_left < 8 && !in.ended) {
    sync_buffer(work, in.next);
    const unsigned left = in.block_left;
    if (buffered_at_least(work, left + 1, in) < left + 1) {
      in.ended = true;  // the file ends before the next length byte
      break;
    }
    std::uint8_t* at = work_bytes(work) + work.read_position.get();
    const unsigned length = at[left];
    if (length == 0) {
      in.ended = true;
      break;
    }
    const unsigned buffered = buffered_at_least(work, left + 1 + length, in);
    at = work_bytes(work) + work.read_position.get();  // a top-up moves the bytes
    const unsigned available = buffered - left - 1 < length ? buffered - left - 1 : length;
    std::memmove(at + 1, at, left);
    work.read_position.set(static_cast<std::uint16_t>(at + 1 - work_bytes(work)));
    work.buffered_count.set(static_cast<std::uint16_t>(buffered - 1));
    in.next = at + 1;
    in.block_left = left + available;
    if (available < length || in.failure != status::ok) in.ended = true;
  }
  if (in.failure != status::ok) in.ended = true;
  if (!in.ended) in = join_buffered_blocks(work, in);
  return in;
}

// ---------------------------------------------------------------------------
// Entries of root-code runs

// The entries first .. first + length - 1 made by a run of root codes whose
// pixels lie in the line buffer from offset `start` on: entry first + i is
// the two pixels before and at start + i, the one before the run being
// `previous` (a root code below 256, so its own pixel). Written with both
// the string tables and the work area's suffix and prefix tables, eight entries at a time where
// the host is little-endian (as the work area is).
using u8x16 = std::uint8_t __attribute__((vector_size(16)));
using u16x8 = std::uint16_t __attribute__((vector_size(16)));
using u32x4 = std::uint32_t __attribute__((vector_size(16)));
using u64x2 = std::uint64_t __attribute__((vector_size(16)));

// The eight bytes at `from`, widened to 16 bits.
[[gnu::always_inline]] inline u16x8 load_widened(const std::uint8_t* from) {
  std::uint64_t bytes;
  std::memcpy(&bytes, from, sizeof bytes);
  const u8x16 v = reinterpret_cast<u8x16>(u64x2{bytes, 0});
  return reinterpret_cast<u16x8>(
      __builtin_shufflevector(v, u8x16{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
}

[[gnu::noinline]] void make_pair_entries(std::uint8_t* work, string_tables& strings, unsigned first,
                                         unsigned start, unsigned length, unsigned previous) {
  const std::uint8_t* __restrict line = work + start;
  std::uint64_t* __restrict chunk = strings.chunk.data() + first;
  std::uint32_t* __restrict link = strings.link.data() + first;
  work_area& tables = work_area_in(work);
  le16* __restrict suffix = tables.suffix_table + first;
  le16* __restrict prefix = tables.prefix_table + first;
  chunk[0] = previous | (unsigned{line[0]} << 8);
  link[0] = make_link(1, 0);
  store_work_area_entry(tables, first, line[0], previous);
  unsigned i = 1;
  if constexpr (std::endian::native == std::endian::little) {
    const u32x4 links = {1, 1, 1, 1};
    static_assert(make_link(1, 0) == 1);
    for (; i + 8 <= length; i += 8) {
      const u16x8 before = load_widened(line + i - 1);
      const u16x8 pixel = load_widened(line + i);
      const u16x8 prefix_entries = prefix_entry_of(before);
      const u16x8 pair = before | (pixel << 8);
      // The pairs zero-extended to 64 bits, in order.
      const u32x4 low = reinterpret_cast<u32x4>(
          __builtin_shufflevector(pair, u16x8{}, 0, 8, 1, 9, 2, 10, 3, 11));
      const u32x4 high = reinterpret_cast<u32x4>(
          __builtin_shufflevector(pair, u16x8{}, 4, 12, 5, 13, 6, 14, 7, 15));
      const u64x2 chunk0 = reinterpret_cast<u64x2>(__builtin_shufflevector(low, u32x4{}, 0, 4, 1, 5));
      const u64x2 chunk2 = reinterpret_cast<u64x2>(__builtin_shufflevector(low, u32x4{}, 2, 6, 3, 7));
      const u64x2 chunk4 = reinterpret_cast<u64x2>(__builtin_shufflevector(high, u32x4{}, 0, 4, 1, 5));
      const u64x2 chunk6 = reinterpret_cast<u64x2>(__builtin_shufflevector(high, u32x4{}, 2, 6, 3, 7));
      std::memcpy(suffix + i, &pixel, sizeof pixel);
      std::memcpy(prefix + i, &prefix_entries, sizeof prefix_entries);
      std::memcpy(chunk + i, &chunk0, sizeof chunk0);
      std::memcpy(chunk + i + 2, &chunk2, sizeof chunk2);
      std::memcpy(chunk + i + 4, &chunk4, sizeof chunk4);
      std::memcpy(chunk + i + 6, &chunk6, sizeof chunk6);
      std::memcpy(link + i, &links, sizeof links);
      std::memcpy(link + i + 4, &links, sizeof links);
    }
  }
  for (; i < length; ++i) {
    const unsigned before = line[i - 1];
    const unsigned pixel = line[i];
    chunk[i] = before | (pixel << 8);
    link[i] = make_link(1, 0);
    store_work_area_entry(tables, first + i, pixel, before);
  }
}

// ---------------------------------------------------------------------------
// String output

enum class flow : std::uint32_t { go_on, stop, fail };

// Eight bytes, so that it comes back in one register: a result built in
// memory from fields of different widths and read back whole cost a stalled
// load (a failed store forward) on every call, a quarter of the flat
// picture's time in this function.
struct split_result {
  flow outcome;
  std::uint16_t position;  // line_position afterwards
  std::uint16_t first;     // first pixel of the string
};
static_assert(sizeof(split_result) == 8);

// A new entry's string-table data: the string whose link and chunk are
// given (the string of code `previous`), followed by `pixel`. Its length is
// one more; while the last chunk has room, the pixel goes into it and the
// link is the previous one with that length, and a full last chunk starts a
// new one, linked to `previous`.
struct table_entry {
  std::uint64_t chunk;
  std::uint32_t link;
};

[[gnu::always_inline]] inline table_entry entry_after(std::uint32_t previous_link, std::uint64_t previous_chunk,
                                                      unsigned previous, unsigned pixel) {
  const unsigned length_minus_1 = link_length_minus_1(previous_link) + 1;
  const unsigned place = length_minus_1 & 7u;
  if (place != 0) [[likely]] return {previous_chunk | (std::uint64_t{pixel} << (8 * place)), previous_link + 1};
  return {std::uint64_t{pixel}, make_link(length_minus_1, previous)};
}

// Writes a string of length_minus_1 + 1 bytes forward at `to`, given its
// last chunk and the code its chunk is linked to, last chunk first; up to 7
// bytes past its end are overwritten. Returns its first pixel.
[[gnu::always_inline]] inline unsigned write_forward(std::uint8_t* to, const string_tables& strings,
                                                     unsigned length_minus_1, std::uint64_t chunk,
                                                     unsigned prefix) {
  unsigned offset = length_minus_1 & ~7u;
  store_le64(to + offset, chunk);
  while (offset != 0) [[unlikely]] {
    offset -= 8;
    chunk = strings.chunk[prefix];
    store_le64(to + offset, chunk);
    prefix = link_prefix(strings.link[prefix]);
  }
  return static_cast<unsigned>(chunk & 0xFF);
}

// The first pixel of the string of `code`, found through its links (for the
// checks of debug builds).
[[maybe_unused]] unsigned first_pixel_of(const string_tables& strings, unsigned code) {
  while (link_length_minus_1(strings.link[code]) >= 8) code = link_prefix(strings.link[code]);
  return static_cast<unsigned>(strings.chunk[code] & 0xFF);
}

// The string of `code` does not fit the rest of its row (or its last chunk
// would leave the line buffer). Where the line buffer has room for all of
// its chunks, it is written in place, running over the end of its row, and
// after each row it completes the part beyond the row moves to the start of
// the line (the bytes behind line_end are no pixels of any row). Otherwise
// it is staged on the string stack, ending at its last byte, and copied over
// as many rows as it covers.
[[gnu::noinline]] split_result write_string_split(const decode_context& ctx, unsigned code,
                                                  std::uint16_t position) {
  const string_tables& strings = ctx.strings;
  std::uint8_t* const work = work_bytes(ctx.work);
  const unsigned length_minus_1 = link_length_minus_1(strings.link[code]);
  const unsigned length = length_minus_1 + 1;
  const unsigned staged = (length_minus_1 | 7u) + 1;  // whole chunks
  const std::uint16_t line_start = ctx.work.line_start.get();
  const std::uint16_t line_end = ctx.work.line_end.get();
  if (position + staged <= kLineBufferEnd) {
    const unsigned first =
        write_forward(work + position, strings, length_minus_1, strings.chunk[code], link_prefix(strings.link[code]));
    unsigned end = position + length;
    while (end >= line_end) {
      ctx.work.line_position.set(line_end);
      if (!row_complete(ctx)) return {flow::stop, line_start, static_cast<std::uint16_t>(first)};
      const unsigned rest = end - line_end;
      std::memmove(work + line_start, work + line_end, rest);
      end = line_start + rest;
    }
    return {flow::go_on, static_cast<std::uint16_t>(end), static_cast<std::uint16_t>(first)};
  }
  if (staged > kStringStackBytes) {
    return {flow::fail, position, 0};
  }
  std::uint8_t* stack = ctx.work.string_stack + kStringStackBytes - staged;
  const unsigned first =
      write_forward(stack, strings, length_minus_1, strings.chunk[code], link_prefix(strings.link[code]));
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
      ctx.work.line_position.set(position);
      if (!row_complete(ctx)) return {flow::stop, line_start, static_cast<std::uint16_t>(first)};
      position = line_start;
    }
  }
  return {flow::go_on, position, static_cast<std::uint16_t>(first)};
}

// ---------------------------------------------------------------------------
// The mixed path at a fixed code width

// The reader's and the table's state, handed to the mixed path and back.
struct mixed_state {
  std::uint64_t bits;
  unsigned count;       // bits in `bits`
  data_input in;
  unsigned next_code;
  unsigned previous;    // code of the string decoded last
  unsigned first_char;  // its first pixel
  unsigned position;    // work-area offset of the next pixel
  unsigned code;        // a code read and not yet taken (see mixed_exit)
  unsigned row_pixels;  // pixels of the rows completed, since the caller's call
};

enum class mixed_exit : std::uint32_t {
  event,   // next_code reached entry_event
  refill,  // fewer than 8 data bytes are left: the caller reads the next code
  slow,    // `code` was read; mixed_run leaves it to mixed_slow_code
  taken,   // mixed_slow_code took `code`: the codes go on
  arms,    // `code`, a clear or end code or one above next_code, is left to the arms
  stop,    // a completed row ended the decoding
  fail,    // a string too long for the string stack
};

// The common codes of the mixed path at code width `Width` (its shift and
// mask are constants): every code through the table, its string written in
// place and its entry made, until next_code reaches `entry_event`, fewer
// than 8 data bytes are left for a refill, or a code's string would reach
// `fast_limit` (the row's last pixel, or the last place where its 8-byte
// stores stay in the line buffer). It calls nothing, and the previous
// code's link and chunk are loaded again at every code rather than carried
// from the one before: with one value fewer to hold, the compiler keeps the
// loop's state in registers (with them carried, it kept the previous code
// and chunk on the stack, a store and a load more at every code).
template <unsigned Width>
[[gnu::noinline]] mixed_exit mixed_run(mixed_state& state, string_tables& strings, std::uint8_t* work,
                                       unsigned entry_event, unsigned fast_limit) {
  constexpr unsigned kMask = (1u << Width) - 1;

  std::uint64_t bits = state.bits;
  unsigned count = state.count;
  const std::uint8_t* next = state.in.next;
  const std::uint8_t* const data_end = next + state.in.block_left;
  unsigned n = state.next_code;
  unsigned previous = state.previous;
  unsigned first = state.first_char;
  unsigned position = state.position;
  unsigned code = 0;
  work_area& tables = work_area_in(work);  // its suffix and prefix tables

  // One code; false when it is left in `code`, read and nothing done.
  auto one_code = [&]() QELTO_INLINE -> bool {
    const unsigned c = static_cast<unsigned>(bits) & kMask;
    bits >>= Width;
    count -= Width;
    const std::uint32_t previous_link = strings.link[previous];
    const std::uint64_t previous_chunk = strings.chunk[previous];
    if (c >= n) [[unlikely]] {
      // The code not yet in the table: the previous string followed by its
      // own first pixel, its entry made before its pixels are written.
      const table_entry entry = entry_after(previous_link, previous_chunk, previous, first);
      const std::uint32_t link = entry.link;
      const std::uint64_t chunk = entry.chunk;
      const unsigned length_minus_1 = link_length_minus_1(link);
      if (c != n || position + length_minus_1 >= fast_limit) {
        code = c;
        return false;
      }
      strings.chunk[n] = chunk;
      strings.link[n] = link;
      store_work_area_entry(tables, n, first, previous);
      ++n;
      write_forward(work + position, strings, length_minus_1, chunk, link_prefix(link));
      position += length_minus_1 + 1;
      previous = c;
      return true;
    }
    const std::uint32_t link = strings.link[c];
    const std::uint64_t chunk = strings.chunk[c];
    const unsigned length_minus_1 = link_length_minus_1(link);
    if (position + length_minus_1 >= fast_limit) [[unlikely]] {
      code = c;
      return false;
    }
    first = write_forward(work + position, strings, length_minus_1, chunk, link_prefix(link));
    position += length_minus_1 + 1;
    // The entry n: the previous string followed by this one's first pixel,
    // as entry_after makes it, written out in each of its two arms.
    const unsigned place = (link_length_minus_1(previous_link) + 1) & 7u;
    if (place != 0) [[likely]] {
      strings.chunk[n] = previous_chunk | (std::uint64_t{first} << (8 * place));
      strings.link[n] = previous_link + 1;
    } else {
      strings.chunk[n] = first;
      strings.link[n] = make_link(link_length_minus_1(previous_link) + 1, previous);
    }
    store_work_area_entry(tables, n, first, previous);
    ++n;
    previous = c;
    return true;
  };

  mixed_exit result = mixed_exit::event;
  while (n != entry_event) {
    if (count < Width) [[unlikely]] {
      if (data_end - next < 8) [[unlikely]] {
        result = mixed_exit::refill;
        break;
      }
      bits |= load_le64(next) << count;
      next += (63 - count) >> 3;
      count |= 56;
    }
    if (!one_code()) [[unlikely]] {
      result = mixed_exit::slow;
      break;
    }
  }
  state.bits = bits;
  state.count = count;
  state.in.next = next;
  state.in.block_left = static_cast<unsigned>(data_end - next);
  state.next_code = n;
  state.previous = previous;
  state.first_char = first;
  state.position = position;
  state.code = code;
  return result;
}

// The entry next_code: the string of `previous` followed by `pixel`, in the
// string tables and the work area's suffix and prefix tables.
void add_mixed_entry(const decode_context& ctx, mixed_state& state, unsigned pixel) {
  string_tables& strings = ctx.strings;
  const unsigned n = state.next_code;
  const table_entry entry =
      entry_after(strings.link[state.previous], strings.chunk[state.previous], state.previous, pixel);
  strings.chunk[n] = entry.chunk;
  strings.link[n] = entry.link;
  store_work_area_entry(ctx.work, n, pixel, state.previous);
  state.next_code = n + 1;
}

// The code mixed_run left in state.code: its string reaches the row's last
// pixel or the line buffer's edge, or it is not yet in the table and does
// not fit there. As the arms take it: a root code and a code not yet in the
// table make their entry before their pixels are drawn, a table code after
// them; a row that completes is drawn. Clear and end codes and codes above
// next_code go back to the arms.
[[gnu::noinline]] mixed_exit mixed_slow_code(const decode_context& ctx, mixed_state& state) {
  string_tables& strings = ctx.strings;
  const unsigned c = state.code;
  const bool known = c < state.next_code;
  if (c > state.next_code || (known && link_length_minus_1(strings.link[c]) == 0xFFFF)) return mixed_exit::arms;
  if (known && link_length_minus_1(strings.link[c]) == 0) {
    // A root code at the row's last pixel or the line buffer's edge.
    work_bytes(ctx.work)[state.position++] = static_cast<std::uint8_t>(c);
    add_mixed_entry(ctx, state, c);
    state.previous = c;
    state.first_char = c;
    if (state.position == ctx.work.line_end.get()) {
      ctx.work.line_position.set(static_cast<std::uint16_t>(state.position));
      const bool go_on = row_complete(ctx);
      state.position = ctx.work.line_start.get();
      state.row_pixels += ctx.work.line_end.get() - ctx.work.line_start.get();
      if (!go_on) return mixed_exit::stop;
    }
    return mixed_exit::taken;
  }
  if (!known) add_mixed_entry(ctx, state, state.first_char);
  const unsigned length = link_length_minus_1(strings.link[c]) + 1;
  const unsigned before = state.position;
  const split_result r = write_string_split(ctx, c, static_cast<std::uint16_t>(state.position));
  state.position = r.position;
  state.first_char = r.first;
  if (r.outcome != flow::go_on) return r.outcome == flow::stop ? mixed_exit::stop : mixed_exit::fail;
  state.row_pixels += length - (state.position - before);  // the rows it completed
  if (known) add_mixed_entry(ctx, state, state.first_char);
  state.previous = c;
  return mixed_exit::taken;
}

// The mixed path at code width `Width`: mixed_run for the common codes, the
// rest here, the next sub-block joined on, until next_code reaches
// entry_event, the data ends, a code is for the arms or decoding stops.
template <unsigned Width>
[[gnu::noinline]] mixed_exit decode_mixed(mixed_state& state, const decode_context& ctx, unsigned entry_event,
                                          unsigned fast_limit) {
  std::uint8_t* const work = work_bytes(ctx.work);
  for (;;) {
    const mixed_exit e = mixed_run<Width>(state, ctx.strings, work, entry_event, fast_limit);
    if (e == mixed_exit::event) return e;
    if (e == mixed_exit::refill) {
      if (!state.in.ended) state.in = extend_block(ctx.work, state.in);
      if (state.in.block_left < 8) return e;
      continue;
    }
    const mixed_exit s = mixed_slow_code(ctx, state);
    if (s != mixed_exit::taken) return s;
  }
}

using mixed_decoder = mixed_exit (*)(mixed_state&, const decode_context&, unsigned, unsigned);

// decode_mixed for each code width, by width (0 is never used).
template <unsigned... Widths>
constexpr std::array<mixed_decoder, sizeof...(Widths) + 1> mixed_decoders_for(
    std::integer_sequence<unsigned, Widths...>) {
  return {nullptr, &decode_mixed<Widths + 1>...};
}
constexpr auto kMixedDecoders = mixed_decoders_for(std::make_integer_sequence<unsigned, 12>{});

}  // namespace

namespace {

// The code values of an image (GIF89a appendix F), kept plain here; the work
// area and the fixed places hold them doubled.
struct code_values {
  unsigned initial_width;  // 1..12
  unsigned initial_mask;   // 2^initial_width - 1
  unsigned clear_code;     // 2^minimum code size
  unsigned end_code;       // clear_code + 1
  unsigned first_free;     // clear_code + 2
  // The next_code at which the first width growth is due, or the table limit
  // when the width never grows (minimum code sizes 0 and 1, and 11).
  unsigned initial_grow_at;
};

// The fast decoding loop, for minimum code sizes 0 to 8: every root code is
// its own pixel.
//
// The loop is one `for (;;) switch` over the step the codes take next, each
// path's loop inside its own case, so that the common code pays no test for
// the step:
//  - first_code: the first code of the data, or the code after a clear code;
//  - runs: the previous code was a root code, or a table code on this path.
//    A run of root codes follows; each makes the two-pixel entry (code before
//    it, it). The run only places the pixels, and make_pair_entries makes
//    its entries when it ends. After a table code, the first root code makes
//    its entry from the previous code's table data;
//  - code_kind: the arms for a code at or above the clear code that ends a
//    run, and for the codes the mixed path leaves to them (the clear and end
//    codes, a code above next_code, and the codes of the data's last bytes),
//    and for full_table's clear and end codes. They share the runs' case: a
//    noisy picture's table codes go from a run to the arms and back without
//    leaving it;
//  - mixed: every code through the table, its string written and its entry
//    made without a branch on root or table code, by decode_mixed for the
//    code width until the next entry event;
//  - full_table: next_code reached 4,096; codes make no entries until a
//    clear code.
// Every 256 entries (kModeWindow) the share of table codes among the codes
// of the window decides between the runs and the mixed path (on the mixed
// path counted as the pixels beyond one a code).
// In the runs position and next_code advance together, so one test against
// `stop` finds the end of the row and the next entry event (width growth,
// end of a window, full table): stop = min(entry_event, next_code + room in
// row).
status decode_codes(const decode_context& ctx, const code_values& values, data_input in) {
  string_tables& strings = ctx.strings;
  std::uint8_t* const work = work_bytes(ctx.work);
  const unsigned line_start = ctx.work.line_start.get();
  const unsigned line_end = ctx.work.line_end.get();
  const unsigned clear_code = values.clear_code;
  const unsigned first_free = values.first_free;

  unsigned width = values.initial_width;
  unsigned mask = values.initial_mask;
  unsigned next_code = first_free;     // first_free..4096
  unsigned grow_at = values.initial_grow_at;  // next_code at which the width grows, or 4096
  unsigned stop = 0;                   // see above; only meaningful in the root states
  unsigned code = 0;
  // The string decoded last: its code and its first pixel (during a run the
  // first pixel is `previous` itself and first_char is set when the run
  // ends).
  unsigned previous = 0;
  unsigned first_char = 0;
  unsigned position = line_start;
  // A string whose last pixel lies before fast_end is written in place: it
  // ends in its row, and its last 8-byte store stays in the line buffer.
  const unsigned fast_end =
      line_end < kLineBufferEnd - 7u ? line_end : static_cast<unsigned>(kLineBufferEnd - 7u);
  // The same for decode_mixed, short of the row's last pixel: no string
  // there completes a row.
  const unsigned fast_limit = fast_end < line_end ? fast_end : line_end - 1;

  std::uint64_t buffer = 0;
  unsigned count = 0;
  const std::uint8_t* next = in.next;
  unsigned block_left = in.block_left;
  bool ended = in.ended;
  status failure = in.failure;
  // Which path the codes take: runs of root codes, or every code through
  // the table (mixed). Chosen anew every kModeWindow entries from the share
  // of table codes among the codes of the window before.
  bool mixed_mode = true;
  unsigned table_codes = 0;                 // in the current window
  unsigned window_end = first_free + kModeWindow;  // next_code at which the mode is chosen
  // The next next_code at which something is due: a width growth, the end
  // of a window or the full table; min(grow_at, window_end).
  unsigned entry_event = grow_at < window_end ? grow_at : window_end;

  // Leaves the decompressor's state where the work area and the fixed places
  // document it.
  auto finish = [&](status result) QELTO_INLINE {
    sync_buffer(ctx.work, next);
    ctx.work.next_code.set(static_cast<std::uint16_t>(2 * next_code));
    ctx.work.previous_code.set(static_cast<std::uint16_t>(2 * previous));
    ctx.work.first_char.set(static_cast<std::uint16_t>(first_char));
    ctx.work.line_position.set(static_cast<std::uint16_t>(position));
    return result;
  };

  // Fills the buffer up for the next code (called when it holds fewer bits
  // than the width). With 8 data bytes or more left, one 8-byte load, no
  // test on the bit count: the bits it ORs in above the count are the very
  // bits a later refill puts there again, since every load lies wholly
  // inside the joined data. False when the data ended (last_error -1) or a
  // read failed.
  auto refill = [&]() QELTO_INLINE -> bool {
    if (block_left < 8) [[unlikely]] {
      if (!ended) {
        in = extend_block(ctx.work, {next, block_left, ended, failure});
        next = in.next;
        block_left = in.block_left;
        ended = in.ended;
        failure = in.failure;
      }
      if (block_left < 8) {
        // The last bytes of the data, one at a time, stale bits cleared.
        buffer &= count == 0 ? 0 : ~std::uint64_t{0} >> (64 - count);
        while (count <= 56 && block_left != 0) {
          buffer |= std::uint64_t{*next++} << count;
          count += 8;
          --block_left;
        }
        if (count >= width) return true;
        if (failure == status::ok) failure = status::end_of_data;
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

  // The next code into `code`; false when there is none (see refill).
  auto read_code = [&]() QELTO_INLINE -> bool {
    if (count < width) [[unlikely]] {
      if (!refill()) return false;
    }
    code = static_cast<unsigned>(buffer) & mask;
    buffer >>= width;
    count -= width;
    return true;
  };

  // A completed row; false when decoding is to stop.
  auto complete_row = [&]() QELTO_INLINE -> bool {
    ctx.work.line_position.set(static_cast<std::uint16_t>(position));
    const bool go_on = row_complete(ctx);
    position = line_start;
    return go_on;
  };

  work_area& tables = ctx.work;
  // The entry next_code (below 4,096): the previous string followed by
  // `pixel`. Its data are left in the new_* variables. The width is not
  // grown here.
  unsigned new_length_minus_1 = 0;
  std::uint64_t new_chunk = 0;
  unsigned new_prefix = 0;
  auto add_entry = [&](unsigned pixel) QELTO_INLINE {
    const unsigned n = next_code;
    const table_entry entry = entry_after(strings.link[previous], strings.chunk[previous], previous, pixel);
    new_length_minus_1 = link_length_minus_1(entry.link);
    new_chunk = entry.chunk;
    new_prefix = link_prefix(entry.link);
    strings.chunk[n] = entry.chunk;
    strings.link[n] = entry.link;
    store_work_area_entry(tables, n, pixel, previous);
    ++next_code;
  };

  // The width grows once the code just made is the last that fits it.
  auto grow = [&]() QELTO_INLINE {
    ++width;
    mask = mask * 2 + 1;
    grow_at = mask + 1;  // 4,096 (the table limit) once the width is 12
  };
  // At entry_event: the width grows, or a new window starts (at the table
  // limit only the caller's move to full_table is due).
  auto entry_event_due = [&]() QELTO_INLINE {
    if (next_code == grow_at && next_code != kTableLimit) grow();
    if (next_code == window_end) {
      mixed_mode = table_codes * kMixedOneTableCodeIn >= kModeWindow;
      table_codes = 0;
      window_end += kModeWindow;
    }
    entry_event = grow_at < window_end ? grow_at : window_end;
  };
  auto grow_if_due = [&]() QELTO_INLINE {
    if (next_code == entry_event) [[unlikely]] entry_event_due();
  };
  // Back to the first free code, after a clear code.
  auto reset_table = [&]() QELTO_INLINE {
    next_code = first_free;
    width = values.initial_width;
    mask = values.initial_mask;
    grow_at = values.initial_grow_at;
    window_end = first_free + kModeWindow;
    entry_event = grow_at < window_end ? grow_at : window_end;
  };

  auto set_stop = [&]() QELTO_INLINE {
    const unsigned row_stop = next_code + (line_end - position);
    stop = row_stop < entry_event ? row_stop : entry_event;
  };

  // Writes the string of `code` (its table data given) at `position`, and
  // completes every row it fills. first_char becomes its first pixel.
  auto put_string = [&](unsigned length_minus_1, std::uint64_t chunk, unsigned prefix) QELTO_INLINE -> flow {
    if (position + length_minus_1 < fast_end) [[likely]] {
      first_char = write_forward(work + position, strings, length_minus_1, chunk, prefix);
      position += length_minus_1 + 1;
      if (position == line_end) [[unlikely]] {
        if (!complete_row()) return flow::stop;
      }
      return flow::go_on;
    }
    const split_result r = write_string_split(ctx, code, static_cast<std::uint16_t>(position));
    position = r.position;
    first_char = r.first;
    return r.outcome;
  };

  status result = status::ok;
  // Where the codes go next: the first code (of the data, or after a clear
  // code); the loop of one of the three paths; the arms on the kind of a
  // code a path left in `code`; or out, with `result`.
  enum class step { first_code, runs, mixed, full_table, code_kind, done };
  step where = step::first_code;
  // The path after a code that made an entry (or found the table full).
  auto path_after_entry = [&]() QELTO_INLINE {
    if (next_code == kTableLimit) return step::full_table;
    return mixed_mode ? step::mixed : step::runs;
  };
  auto done = [&](status s) QELTO_INLINE {
    result = s;
    where = step::done;
  };

  for (;;) {
    switch (where) {
      // ---- The first code of the data, and the code after a clear code: a
      // root code is one pixel with no entry; a clear code resets again; a
      // table code cannot be known yet.
      case step::first_code: {
        for (;;) {
          if (!read_code()) {
            done(failure);
            break;
          }
          if (code == clear_code) {
            reset_table();
            continue;
          }
          if (code == values.end_code) {
            done(status::ok);
          } else if (code >= first_free) {
            done(status::bad_code);
          } else {
            work[position++] = static_cast<std::uint8_t>(code);
            first_char = code;
            previous = code;
            if (position == line_end && !complete_row()) {
              done(status::ok);
            } else {
              where = mixed_mode ? step::mixed : step::runs;
            }
          }
          break;
        }
        continue;
      }

      // ---- runs (most codes of a noisy picture): runs of root codes, and
      // the codes between them. Each root code is its own pixel and makes
      // the entry (code before it, it); the run's loop only places the
      // pixels, and the entries are made afterwards from the pixels in the
      // line buffer, in one pass. While a run lasts `previous` is its own
      // first pixel; first_char is set when the run ends.
      //
      // code_kind: the arms on the kind of a code that ended a run or that
      // the mixed or full-table path left in `code`. They share this case with the runs,
      // so that between a run and its table code no step goes through the
      // switch.
      case step::runs:
      case step::code_kind: {
        bool in_hand = where == step::code_kind;  // a code is waiting for the arms
        for (;;) {
          if (!in_hand) {
            QELTO_CHECK_FIRST_CHAR();
            set_stop();
            bool at_stop = false;
            if (previous >= clear_code) {
              // After a table code the first root code makes its entry from
              // the previous code's table data.
              if (!read_code()) {
                done(failure);
                break;
              }
              if (code >= clear_code) {
                in_hand = true;
              } else {
                work[position++] = static_cast<std::uint8_t>(code);
                add_entry(code);
                previous = code;
                at_stop = next_code == stop;
              }
            }
            if (!in_hand && !at_stop) {
              const unsigned run_start = position;
              const unsigned run_first_entry = next_code;
              const unsigned run_previous = previous;
              const unsigned run_stop = position + (stop - next_code);  // at most line_end
              // The reader's state and the position in locals of this loop,
              // held in registers (the empty asm): otherwise the compiler
              // reloaded the code mask from the stack at every code.
              std::uint64_t bits = buffer;
              unsigned bit_count = count;
              unsigned code_mask = mask;
              unsigned at = position;
              unsigned c = 0;
              bool more = true;
              for (;;) {
                if (bit_count < width) [[unlikely]] {
                  buffer = bits;
                  count = bit_count;
                  more = refill();
                  bits = buffer;
                  bit_count = count;
                  if (!more) break;
                }
                c = static_cast<unsigned>(bits) & code_mask;
                bits >>= width;
                bit_count -= width;
                asm("" : "+r"(bits), "+r"(bit_count), "+r"(code_mask));
                if (c >= clear_code) [[unlikely]] break;
                work[at++] = static_cast<std::uint8_t>(c);
                if (at == run_stop) [[unlikely]] break;
              }
              buffer = bits;
              count = bit_count;
              code = c;
              position = at;
              const unsigned run_length = position - run_start;
              if (run_length != 0) {
                make_pair_entries(work, strings, run_first_entry, run_start, run_length, run_previous);
                next_code = run_first_entry + run_length;
                previous = work[position - 1];
              }
              first_char = previous;
              if (!more) {
                done(failure);
                break;
              }
              in_hand = position != run_stop;
            }
            if (!in_hand) {
              // next_code or position reached `stop`: the row ended, or the
              // width grows, or a window ends, or the table is full.
              if (next_code == entry_event) entry_event_due();
              first_char = previous;
              if (position == line_end && !complete_row()) {
                done(status::ok);
                break;
              }
              if (next_code == kTableLimit || mixed_mode) {
                where = path_after_entry();
                break;
              }
              continue;
            }
          }

          // The arms.
          in_hand = false;
          QELTO_CHECK_FIRST_CHAR();
          if (code >= first_free) {
            // A table code, or the code not yet in the table.
            ++table_codes;
            unsigned length_minus_1;
            std::uint64_t chunk;
            unsigned prefix;
            bool known = true;  // in the table already; else its entry is made here
            if (code < next_code) [[likely]] {
              const std::uint32_t link = strings.link[code];
              length_minus_1 = link_length_minus_1(link);
              prefix = link_prefix(link);
              chunk = strings.chunk[code];
            } else if (code == next_code) {
              // The previous string followed by its own first pixel.
              add_entry(first_char);
              grow_if_due();
              length_minus_1 = new_length_minus_1;
              chunk = new_chunk;
              prefix = new_prefix;
              known = false;
            } else {
              done(status::bad_code);
              break;
            }
            const flow f = put_string(length_minus_1, chunk, prefix);
            if (f != flow::go_on) {
              done(f == flow::stop ? status::ok : status::bad_code);
              break;
            }
            if (known) {
              add_entry(first_char);
              grow_if_due();
            }
            previous = code;
          } else if (code >= clear_code) {
            // The clear and end codes. They count as table codes of the
            // window, unless the table is full (from full_table: no window
            // is counting there).
            table_codes += next_code != kTableLimit;
            if (code == values.end_code) {
              done(status::ok);
            } else {
              reset_table();
              where = step::first_code;
            }
            break;
          } else {
            // A root code that the mixed path left (at the data's end).
            work[position++] = static_cast<std::uint8_t>(code);
            add_entry(code);
            grow_if_due();
            previous = code;
            first_char = code;
            if (position == line_end && !complete_row()) {
              done(status::ok);
              break;
            }
          }
          where = path_after_entry();
          if (where != step::runs) break;
        }
        continue;
      }

      // ---- mixed: every code through the table, its string written and
      // its entry made without a branch on root or table code. Leaves to the
      // arms a code not yet in the table, a string that does not fit in
      // place, and the clear and end codes (their length never fits).
      case step::mixed: {
        QELTO_CHECK_FIRST_CHAR();
        mixed_state s{buffer, count, {next, block_left, ended, failure}, next_code, previous, first_char,
                      position, 0, 0};
        const mixed_exit e = kMixedDecoders[width](s, ctx, entry_event, fast_limit);
        // The window's share of table codes, counted as the pixels beyond
        // one a code.
        table_codes += (s.position - position) + s.row_pixels - (s.next_code - next_code);
        buffer = s.bits;
        count = s.count;
        next = s.in.next;
        block_left = s.in.block_left;
        ended = s.in.ended;
        failure = s.in.failure;
        next_code = s.next_code;
        previous = s.previous;
        first_char = s.first_char;
        position = s.position;
        if (e == mixed_exit::stop || e == mixed_exit::fail) {
          done(e == mixed_exit::stop ? status::ok : status::bad_code);
          continue;
        }
        QELTO_CHECK_FIRST_CHAR();
        if (e == mixed_exit::event) {
          if (next_code == kTableLimit) {
            where = step::full_table;
          } else {
            entry_event_due();
            where = mixed_mode ? step::mixed : step::runs;
          }
        } else if (e == mixed_exit::refill) {
          // The last bytes of the data: the next code read byte by byte, and
          // taken by the arms.
          if (read_code()) {
            where = step::code_kind;
          } else {
            done(failure);
          }
        } else {
          code = s.code;  // a clear or end code, or a bad one
          where = step::code_kind;
        }
        continue;
      }

      // ---- full_table: next_code reached 4,096; no entries until the next
      // clear code, which it leaves to the arms (as the end code).
      case step::full_table: {
        QELTO_CHECK_FIRST_CHAR();
        for (;;) {
          if (!read_code()) {
            done(failure);
            break;
          }
          if (code < clear_code) {
            work[position++] = static_cast<std::uint8_t>(code);
            first_char = code;
            previous = code;
            if (position == line_end && !complete_row()) {
              done(status::ok);
              break;
            }
            continue;
          }
          if (code < first_free) {
            where = step::code_kind;  // the clear or end code
            break;
          }
          // Every code up to 4,095 is in the full table.
          const std::uint32_t link = strings.link[code];
          const flow f = put_string(link_length_minus_1(link), strings.chunk[code], link_prefix(link));
          if (f != flow::go_on) {
            done(f == flow::stop ? status::ok : status::bad_code);
            break;
          }
          previous = code;
        }
        continue;
      }

      case step::done:
        return finish(result);
    }
  }
}

// ---------------------------------------------------------------------------
// The plain loop

// Codes one at a time through a bit buffer filled byte by byte, strings
// through the work area's tables and the string stack, as GIF89a appendix F
// describes them. It serves the minimum code sizes 9 to 11 and is the
// reference for the fast loop; it leaves the work area as the fast loop does.
status decode_codes_plain(const decode_context& ctx, const code_values& values, data_input in) {
  work_area& work = ctx.work;
  const unsigned line_start = work.line_start.get();
  const unsigned line_end = work.line_end.get();
  std::uint8_t* const line = work_bytes(work);  // positions are work-area offsets
  std::uint8_t* const stack_end = work.string_stack + kStringStackBytes;

  unsigned width = values.initial_width;
  unsigned grow_at = values.initial_grow_at;
  unsigned next_code = values.first_free;
  unsigned previous = 0;
  unsigned first_char = 0;
  bool after_clear = true;  // also at the first code
  unsigned position = line_start;
  std::uint32_t bits = 0;
  unsigned bit_count = 0;

  auto finish = [&](status result) {
    sync_buffer(work, in.next);
    work.next_code.set(static_cast<std::uint16_t>(2 * next_code));
    work.previous_code.set(static_cast<std::uint16_t>(2 * previous));
    work.first_char.set(static_cast<std::uint16_t>(first_char));
    work.line_position.set(static_cast<std::uint16_t>(position));
    return result;
  };
  auto make_entry = [&](unsigned pixel) {
    if (next_code == kTableLimit) return;
    store_work_area_entry(work, next_code, pixel, previous);
    if (++next_code == grow_at && next_code != kTableLimit) grow_at = 1u << ++width;
  };

  for (;;) {
    while (bit_count < width) {
      if (in.block_left == 0 && !in.ended) in = extend_block(work, in);
      if (in.block_left == 0) {
        return finish(in.failure != status::ok ? in.failure : status::end_of_data);
      }
      bits |= std::uint32_t{*in.next++} << bit_count;
      bit_count += 8;
      --in.block_left;
    }
    const unsigned code = bits & ((1u << width) - 1);
    bits >>= width;
    bit_count -= width;

    if (code == values.clear_code) {
      next_code = values.first_free;
      width = values.initial_width;
      grow_at = values.initial_grow_at;
      after_clear = true;
      continue;
    }
    if (code == values.end_code) return finish(status::ok);
    if (after_clear ? code >= values.first_free : code > next_code) return finish(status::bad_code);

    // The string onto the stack, last pixel first. A code not in the table
    // yet is the previous string followed by its own first pixel.
    std::uint8_t* top = stack_end;
    unsigned link = code;
    if (code == next_code) {
      *--top = static_cast<std::uint8_t>(first_char);
      link = previous;
    }
    while (link >= values.first_free) {
      *--top = static_cast<std::uint8_t>(work.suffix_table[link].get());
      link = code_of_prefix_entry(work.prefix_table[link].get());
    }
    *--top = static_cast<std::uint8_t>(link);  // the root: its low byte
    const unsigned first = *top;

    // A root code or a code not yet in the table makes its entry before its
    // pixels are drawn, a table code after them (as the fast loop does).
    const bool known_table_code = code >= values.first_free && code != next_code;
    const bool entry_first = !after_clear && !known_table_code;
    if (entry_first) make_entry(first);
    for (const std::uint8_t* from = top; from != stack_end; ++from) {
      line[position++] = *from;
      if (position == line_end) {
        work.line_position.set(static_cast<std::uint16_t>(position));
        const bool go_on = row_complete(ctx);
        position = line_start;
        if (!go_on) {
          // Stopped: only a root code has become the previous code; a table
          // code, and a code not yet in the table (whose entry is made), stay
          // behind it, as decoding ends before the code's last step.
          if (code < values.first_free) previous = code;
          first_char = first;
          return finish(status::ok);
        }
      }
    }
    if (!after_clear && !entry_first) make_entry(first);
    after_clear = false;
    previous = code;
    first_char = first;
  }
}

}  // namespace

status decode_image_data(const decode_context& ctx, lzw_loop loop) {
  work_area& work = ctx.work;
  string_tables& strings = ctx.strings;
  const std::uint16_t line_start = work.line_start.get();
  const std::uint16_t line_end = work.line_end.get();
  work.current_row.set(work.image_top.get());
  work.line_position.set(line_start);
  // An image of width 0 has no pixel to place and no row that could ever
  // complete: nothing is read or drawn.
  if (line_end == line_start) return status::ok;

  std::uint8_t minimum = 0;
  if (const status s = read_byte(work, minimum); s != status::ok) return s;
  if (minimum > kMaxMinimumCodeSize) return status::bad_code;

  code_values values{};
  values.initial_width = minimum + 1u;
  values.clear_code = 1u << minimum;
  values.end_code = values.clear_code + 1;
  values.first_free = values.clear_code + 2;
  values.initial_mask = (1u << values.initial_width) - 1;
  // The width test comes after an entry is made, so next_code first meets
  // 2^width only when that lies above the first free code.
  values.initial_grow_at = values.initial_mask + 1 > values.first_free ? values.initial_mask + 1 : kTableLimit;
  work.initial_width.set(static_cast<std::uint16_t>(values.initial_width));
  work.initial_mask.set(static_cast<std::uint16_t>(values.initial_mask));
  work.initial_limit.set(static_cast<std::uint16_t>(2u << values.initial_width));
  work.first_free_code.set(static_cast<std::uint16_t>(2 * values.first_free));

  data_input in;
  in.next = work_bytes(work) + work.read_position.get();
  in = extend_block(work, in);
  if (loop == lzw_loop::plain || values.clear_code > 256) return decode_codes_plain(ctx, values, in);

  // Root codes: one pixel, the code itself. The clear and end codes get a
  // length no string can have (see the mixed state).
  for (unsigned code = 0; code < values.first_free; ++code) {
    strings.chunk[code] = code;
    strings.link[code] = make_link(code < values.clear_code ? 0 : 0xFFFF, 0);
  }
  return decode_codes(ctx, values, in);
}

}  // namespace qelto::gif
