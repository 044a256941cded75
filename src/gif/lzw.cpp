#include "gif/lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "gif/gif_file.h"
#include "gif/row_output.h"

// How the decompressor is laid out for speed, and why. The measurements
// behind each choice, with the variants tried and rejected, are in
// bench/README.md ("History of the LZW decompressor's measurements").
//
//  - Codes are read through a 64-bit bit buffer that one unaligned 8-byte
//    load refills while at least 8 data bytes are left (the branch-free
//    refill described at `refill`). For that the data must run on without
//    gaps: when fewer than 8 bytes are left, the next sub-block is joined on
//    (the remaining bytes move up over its length byte), and with it every
//    later sub-block that the buffer already holds whole, so that the codes
//    run on to the end of the buffered data instead of stopping at each
//    boundary. Only the last bytes of the image data go byte by byte.
//  - Strings are written forward by known length. Beside the work area's
//    suffix and prefix tables (kept with their documented contents: they are
//    part of the work area's interface), the module state holds for every
//    code its string length and the last bytes of its string as one 8-byte
//    chunk, linked to the code whose string is the part before that chunk (a
//    multiple of 8 bytes long). A string of length L is written as
//    ceil(L / 8) 8-byte stores straight into the line buffer: one store for
//    the short strings of noisy pictures, one per eight pixels for the long
//    runs of flat ones, and no string stack.
//  - A string that runs over the end of its row is still written in place
//    where the line buffer has room for its chunks (the part beyond the row
//    then moves to the row's start); only when its chunks would run past the
//    line buffer is it staged on the string stack.
//  - Two paths for the codes, chosen every 256 entries from the codes before
//    (decode_codes). Where nearly every code is a root code (256-colour
//    noise) a branch on the code's kind predicts well, and what a root code
//    costs is its entry's stores, not the tests: runs of root codes only
//    place their pixels, and the run's two-pixel entries are made afterwards
//    from the line buffer, eight at a time. Elsewhere (photos, dither, flat
//    art) that branch would mispredict, so every code goes through the table
//    without one: the mixed path.
//  - The mixed path runs in a loop of its own for each code width
//    (mixed_run<9> to mixed_run<12> for 256 colours), with the shift and the
//    mask as constants. The loop calls nothing and carries nothing from one
//    code to the next that it can load again, so that the compiler keeps its
//    state in registers (a call in it, or one value more, put the state on
//    the stack). It stops at the next width growth or window end, and leaves
//    the codes it does not take (a string that reaches the row's last pixel,
//    a code not yet in the table that does not fit, a clear or end code) to
//    mixed_slow_code beside it, which completes rows as the arms do, so that
//    a row end costs no trip through the state machine.
//  - The state machine (decode_codes) is one loop over its steps with the
//    working state in locals, written back to the work area when decoding
//    ends (finish). Its hot loops copy the reader's state into locals of
//    their own, tied to registers, and hand it back when they end.
//  - Minimum code sizes 9 to 11 (root codes above 255, which ordinary
//    encoders never write) go to decode_codes_plain, a short loop over the
//    work area's suffix and prefix tables and the string stack alone. It is
//    also the reference the fast loop is tested against.
//
// Code placement alone moves these timings (the loops are aligned to 32
// bytes for it, see CMakeLists.txt), so a variant counted as faster or
// slower only beyond the spread of paired runs (bench/README.md).

// The inner loop's helpers are lambdas over its locals. They must all be
// inlined: one call of a lambda that captures by reference makes the compiler
// keep every captured local in memory, and the loop then runs several times
// slower.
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
constexpr unsigned kNoCode = 0xFFFF;  // above every code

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

// A work-area table entry, as GIF89a appendix F's string table: its suffix
// field the last pixel of the string, its prefix field the prefix code (as
// the offset of that code's suffix entry).
[[gnu::always_inline]] inline void set_work_area_entry(le16& suffix, le16& prefix, unsigned pixel,
                                                       unsigned prefix_code) {
  suffix.set(static_cast<std::uint16_t>(pixel));
  prefix.set(prefix_entry_of(static_cast<std::uint16_t>(prefix_code)));
}

// The work area's table entry n.
[[gnu::always_inline]] inline void store_work_area_entry(work_area& tables, unsigned n,
                                                         unsigned pixel, unsigned prefix_code) {
  set_work_area_entry(tables.suffix_table[n], tables.prefix_table[n], pixel, prefix_code);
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

// The fast loop's codes, read through a 64-bit bit buffer.
struct bit_reader {
  std::uint64_t bits = 0;  // the next `count` bits of the data, lowest first (above: see refill)
  unsigned count = 0;      // 0..63
  data_input in;
};

// Fills the buffer up for the next code of `width` bits (called when it
// holds fewer). The refill is the branch-free one of Fabian Giesen's
// "Reading bits in far too many ways (part 2)" (fgiesen.wordpress.com, 2018,
// variant 4): with 8 data bytes or more left, one unaligned 8-byte load ORed
// in above the count, the pointer moved by the whole bytes that fitted, and
// the count set to 56..63 by an OR. The bits it ORs in beyond those bytes are
// the very bits a later load puts there again, since every load lies wholly
// inside the joined data (see extend_block), so no test on the count is
// needed. Below 8 bytes the next sub-block is joined on, and the data's last
// bytes go in one at a time. False when the data ended (failure end_of_data)
// or a read failed.
[[gnu::always_inline]] inline bool refill(std::uint64_t& bits, unsigned& count, data_input& in,
                                          work_area& work, unsigned width) {
  if (in.block_left < 8) [[unlikely]] {
    if (!in.ended) in = extend_block(work, in);
    if (in.block_left < 8) {
      bits &= count == 0 ? 0 : ~std::uint64_t{0} >> (64 - count);  // stale bits cleared
      while (count <= 56 && in.block_left != 0) {
        bits |= std::uint64_t{*in.next++} << count;
        count += 8;
        --in.block_left;
      }
      if (count >= width) return true;
      if (in.failure == status::ok) in.failure = status::end_of_data;
      return false;
    }
  }
  bits |= load_le64(in.next) << count;
  const unsigned take = (63 - count) >> 3;  // whole bytes that fit, 0..7
  in.next += take;
  in.block_left -= take;
  count |= 56;  // count + 8 * take
  return true;
}

// The next code of `width` bits into `code`, the buffer refilled first when
// it holds fewer; false when there is none (see refill).
[[gnu::always_inline]] inline bool take_code(std::uint64_t& bits, unsigned& count, data_input& in,
                                             work_area& work, unsigned width, unsigned mask,
                                             unsigned& code) {
  if (count < width) [[unlikely]] {
    if (!refill(bits, count, in, work, width)) return false;
  }
  code = static_cast<unsigned>(bits) & mask;
  bits >>= width;
  count -= width;
  return true;
}

// Leaves the decompressor's state where the work area documents it (the
// codes doubled) and returns `result`; both loops end here.
status finish(work_area& work, const std::uint8_t* next, unsigned next_code, unsigned previous,
              unsigned first_char, unsigned position, status result) {
  sync_buffer(work, next);
  work.next_code.set(static_cast<std::uint16_t>(2 * next_code));
  work.previous_code.set(static_cast<std::uint16_t>(2 * previous));
  work.first_char.set(static_cast<std::uint16_t>(first_char));
  work.line_position.set(static_cast<std::uint16_t>(position));
  return result;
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
    set_work_area_entry(suffix[i], prefix[i], pixel, before);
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

// Stores entry n, the string of `previous` followed by `pixel`, in both
// tables: `entry` in the string tables, and the work area's suffix and
// prefix entries.
[[gnu::always_inline]] inline void store_entry(string_tables& strings, work_area& tables,
                                               unsigned n, table_entry entry, unsigned pixel,
                                               unsigned previous) {
  strings.chunk[n] = entry.chunk;
  strings.link[n] = entry.link;
  store_work_area_entry(tables, n, pixel, previous);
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
  bit_reader reader;
  unsigned next_code;   // first_free + 1..4096
  unsigned previous;    // code of the string decoded last, 0..next_code - 1
  unsigned first_char;  // its first pixel, 0..255
  unsigned position;    // work-area offset of the next pixel, line_start..line_end - 1
  unsigned code;        // a code read and not yet taken (see mixed_exit), 0..4095
  unsigned row_pixels;  // pixels of the rows completed since the caller's call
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

  std::uint64_t bits = state.reader.bits;
  unsigned count = state.reader.count;
  const std::uint8_t* next = state.reader.in.next;
  const std::uint8_t* const data_end = next + state.reader.in.block_left;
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
      store_entry(strings, tables, n, entry, first, previous);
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
    // as entry_after makes it, but written out in each of its two arms
    // (through entry_after and store_entry every input was slower:
    // bench/README.md, "decode_codes in fewer lines").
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
  state.reader.bits = bits;
  state.reader.count = count;
  state.reader.in.next = next;
  state.reader.in.block_left = static_cast<unsigned>(data_end - next);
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
  const unsigned p = state.previous;
  const table_entry entry = entry_after(strings.link[p], strings.chunk[p], p, pixel);
  store_entry(strings, ctx.work, state.next_code++, entry, pixel, p);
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
      if (!state.reader.in.ended) state.reader.in = extend_block(ctx.work, state.reader.in);
      if (state.reader.in.block_left < 8) return e;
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
// area holds them doubled.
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

// What changes as the fast loop's table fills: the code width, and the path
// the codes take (the runs, or every code through the table: mixed), with
// the entry at which either changes next (the entry event). The path is
// chosen anew every kModeWindow entries from table_codes, the codes at or
// above the clear code since the window began (on the mixed path, the pixels
// beyond one a code; a clear code does not reset it). That count is at most
// the codes and pixels decoded, and an overflow past 2^32 would only choose
// another path.
struct entry_plan {
  unsigned width = 0;        // code width in bits, initial_width..12
  unsigned mask = 0;         // 2^width - 1
  unsigned grow_at = 0;      // next_code at which the width grows: 2^width, or 4096 once it is 12
  unsigned window_end = 0;   // next_code at which the path is chosen: first_free + 256 k, < 4,352
  unsigned entry_event = 0;  // min(grow_at, window_end): above next_code, but 4096 when full
  bool mixed_mode = true;
  unsigned table_codes = 0;  // see above

  // The table as at the start, and after a clear code (next_code first_free).
  [[gnu::always_inline]] void reset(const code_values& values) {
    width = values.initial_width;
    mask = values.initial_mask;
    grow_at = values.initial_grow_at;
    window_end = values.first_free + kModeWindow;
    entry_event = std::min(grow_at, window_end);
  }
  // At next_code == entry_event: the width grows, or a window ends and the
  // path for the next one is chosen (at the table limit neither happens).
  [[gnu::always_inline]] void event_due(unsigned next_code) {
    if (next_code == grow_at && next_code != kTableLimit) {
      ++width;
      mask = mask * 2 + 1;
      grow_at = mask + 1;  // 4,096 (the table limit) once the width is 12
    }
    if (next_code == window_end) {
      mixed_mode = table_codes * kMixedOneTableCodeIn >= kModeWindow;
      table_codes = 0;
      window_end += kModeWindow;
    }
    entry_event = std::min(grow_at, window_end);
  }
};

// The fast decoding loop, for minimum code sizes 0 to 8: every root code is
// its own pixel.
//
// The loop is one `for (;;) switch` over the step the codes take next, each
// path's loop inside its own case, so that the common code pays no test for
// the step:
//  - first_code: the first code of the data, or the code after a clear code:
//    a root code is one pixel with no entry, a clear code resets again, and
//    a table code cannot be known yet;
//  - runs (most codes of a noisy picture): the previous code was a root
//    code, or a table code on this path. A run of root codes follows; each
//    makes the two-pixel entry (code before it, it), but the run's loop only
//    places the pixels, and make_pair_entries makes its entries from the
//    line buffer when it ends. Position and next_code advance together, so
//    one test against `stop` finds both the end of the row and the next
//    entry event. After a table code, the first root code makes its entry
//    from the previous code's table data;
//  - code_kind: the arms on the kind of a code that ended a run, or that the
//    mixed path (a clear or end code, a code above next_code, the codes of
//    the data's last bytes) or full_table (a clear or end code) left in
//    `code`. They share the runs' case, so that a noisy picture's table
//    codes go from a run to the arms and back without a step through the
//    switch;
//  - mixed: every code through the table, its string written and its entry
//    made without a branch on root or table code, by decode_mixed for the
//    code width until the next entry event; the state goes to it in a
//    mixed_state and comes back whole;
//  - full_table: next_code reached 4,096; codes make no entries until a
//    clear code.
// Every kModeWindow entries the runs or the mixed path is chosen (see
// entry_plan). The locals are the whole working state, which finish writes
// to the work area when decoding ends.
status decode_codes(const decode_context& ctx, const code_values& values, data_input in) {
  string_tables& strings = ctx.strings;
  work_area& tables = ctx.work;
  std::uint8_t* const work = work_bytes(ctx.work);  // positions are work-area offsets
  const unsigned line_start = tables.line_start.get();  // kLineBufferOffset..kLineBufferEnd - 1
  const unsigned line_end = tables.line_end.get();      // line_start + 1..kLineBufferEnd
  const unsigned clear_code = values.clear_code;        // 1..256
  const unsigned first_free = values.first_free;        // 3..258
  // A string whose last pixel lies before fast_end is written in place: it
  // ends in its row, and its last 8-byte store stays in the line buffer.
  const unsigned fast_end = std::min(line_end, kLineBufferEnd - 7u);  // line_start + 1..line_end
  // The same for decode_mixed, short of the row's last pixel: no string
  // there completes a row (line_start..line_end - 1).
  const unsigned fast_limit = std::min(fast_end, line_end - 1);

  bit_reader reader{0, 0, in};
  unsigned code = 0;  // the code read last, 0..4095 (kNoCode when the data ended in a run)
  entry_plan plan;
  plan.reset(values);
  unsigned next_code = first_free;  // the entry made next, first_free..4096
  // The string decoded last: its code, 0..next_code - 1, and its first
  // pixel, 0..255 (during a run `previous` is the run's last pixel, and
  // first_char is set when the run ends).
  unsigned previous = 0;
  unsigned first_char = 0;
  unsigned position = line_start;  // work-area offset of the next pixel, line_start..line_end - 1

  status result = status::ok;
  // Where the codes go next: the first code (of the data, or after a clear
  // code); the loop of one of the three paths; the arms on the kind of a
  // code a path left in `code`; or out, with `result`.
  enum class step { first_code, runs, mixed, full_table, code_kind, done };
  step where = step::first_code;
  auto done = [&](status s) QELTO_INLINE {
    result = s;
    where = step::done;
  };
  // The path after a code that made an entry (or found the table full).
  auto path_after_entry = [&]() QELTO_INLINE {
    if (next_code == kTableLimit) return step::full_table;
    return plan.mixed_mode ? step::mixed : step::runs;
  };

  // The next code into `code`; false (and done) when there is none.
  auto read_code = [&]() QELTO_INLINE -> bool {
    const bool read = take_code(reader.bits, reader.count, reader.in, tables, plan.width, plan.mask,
                                code);
    if (!read) [[unlikely]] done(reader.in.failure);
    return read;
  };
  // At the row's end the row is completed; false (and done) when decoding
  // is to stop there.
  auto row_end = [&]() QELTO_INLINE -> bool {
    if (position != line_end) [[likely]] return true;
    tables.line_position.set(static_cast<std::uint16_t>(position));
    const bool go_on = row_complete(ctx);
    position = line_start;
    if (!go_on) done(status::ok);
    return go_on;
  };

  // Makes the entry next_code (below 4,096), the previous string followed
  // by `pixel`, and returns it; an entry event that it reaches is taken.
  auto add_entry = [&](unsigned pixel) QELTO_INLINE -> table_entry {
    const table_entry entry = entry_after(strings.link[previous], strings.chunk[previous], previous, pixel);
    store_entry(strings, tables, next_code, entry, pixel, previous);
    if (++next_code == plan.entry_event) [[unlikely]] plan.event_due(next_code);
    return entry;
  };

  // The root code in `code`: its pixel, and its entry when `with_entry`.
  // False (and done) when a row it completes ends decoding.
  auto root_code = [&](bool with_entry) QELTO_INLINE -> bool {
    work[position++] = static_cast<std::uint8_t>(code);
    if (with_entry) add_entry(code);
    previous = code;
    first_char = code;
    return row_end();
  };
  // The string of `code`, its table data given, written at `position`,
  // completing every row it fills; first_char becomes its first pixel.
  // False (and done) when decoding ends in it.
  auto put_string = [&](table_entry string) QELTO_INLINE -> bool {
    const unsigned length_minus_1 = link_length_minus_1(string.link);
    if (position + length_minus_1 < fast_end) [[likely]] {
      first_char = write_forward(work + position, strings, length_minus_1, string.chunk,
                                 link_prefix(string.link));
      position += length_minus_1 + 1;
      return row_end();
    }
    const split_result r = write_string_split(ctx, code, static_cast<std::uint16_t>(position));
    position = r.position;
    first_char = r.first;
    if (r.outcome == flow::go_on) return true;
    done(r.outcome == flow::stop ? status::ok : status::bad_code);
    return false;
  };

  for (;;) {
    switch (where) {
      // ---- first_code
      case step::first_code: {
        while (read_code()) {
          if (code == clear_code) {
            plan.reset(values);
            next_code = first_free;
            continue;
          }
          if (code == values.end_code) {
            done(status::ok);
          } else if (code >= first_free) {
            done(status::bad_code);
          } else if (root_code(false)) {
            where = path_after_entry();
          }
          break;
        }
        continue;
      }

      // ---- runs, and the arms (code_kind)
      case step::runs:
      case step::code_kind: {
        bool in_hand = where == step::code_kind;  // a code is waiting for the arms
        for (;;) {
          if (!in_hand) {
            QELTO_CHECK_FIRST_CHAR();
            // next_code + 1..entry_event
            const unsigned stop = std::min(plan.entry_event, next_code + (line_end - position));
            // After a table code the first root code makes its entry from
            // the previous code's table data.
            if (previous >= clear_code) {
              if (!read_code()) break;
              in_hand = code >= clear_code;
              if (!in_hand && !root_code(true)) break;
            }
            if (!in_hand && next_code != stop) {
              const unsigned run_stop = position + (stop - next_code);  // position + 1..line_end
              // The reader's state and the position in locals of this loop,
              // held in registers with the data pointer and the run's end
              // (the empty asm): otherwise the compiler reloaded the code
              // mask, or the pointer and the end, from the stack at every
              // code or refill.
              std::uint64_t bits = reader.bits;
              unsigned bit_count = reader.count;  // 0..63
              unsigned code_mask = plan.mask;     // 2^width - 1
              unsigned at = position;             // position..run_stop
              unsigned c = 0;  // the code read last, 0..code_mask, or kNoCode when the data ended
              for (;;) {
                if (!take_code(bits, bit_count, reader.in, tables, plan.width, code_mask, c))
                    [[unlikely]] {
                  c = kNoCode;
                  break;
                }
                asm("" : "+r"(bits), "+r"(bit_count), "+r"(code_mask), "+r"(reader.in.next)
                       : "r"(run_stop));
                if (c >= clear_code) [[unlikely]] break;
                work[at++] = static_cast<std::uint8_t>(c);
                if (at == run_stop) [[unlikely]] break;
              }
              reader.bits = bits;
              reader.count = bit_count;
              code = c;
              if (at != position) {
                // The run's entries next_code.., from its pixels position..at - 1.
                make_pair_entries(work, strings, next_code, position, at - position, previous);
                next_code += at - position;
                previous = work[at - 1];
              }
              position = at;
              first_char = previous;
              if (code == kNoCode) {
                done(reader.in.failure);
                break;
              }
              in_hand = position != run_stop;
            }
            if (!in_hand) {
              // next_code or position reached `stop`: the row ended, or the
              // width grows, or a window ends, or the table is full.
              if (next_code == plan.entry_event) plan.event_due(next_code);
              first_char = previous;
              if (!row_end()) break;
              where = path_after_entry();
              if (where != step::runs) break;
              continue;
            }
          }

          // The arms.
          in_hand = false;
          QELTO_CHECK_FIRST_CHAR();
          if (code >= first_free) {
            // A table code, or the code not yet in the table: the previous
            // string followed by its own first pixel, whose entry is made
            // before its pixels are written.
            ++plan.table_codes;
            const bool known = code < next_code;
            if (!known && code != next_code) {
              done(status::bad_code);
              break;
            }
            table_entry string{strings.chunk[code], strings.link[code]};
            if (!known) string = add_entry(first_char);
            if (!put_string(string)) break;
            if (known) add_entry(first_char);
            previous = code;
          } else if (code >= clear_code) {
            // The clear and end codes. They count as table codes of the
            // window, unless the table is full (from full_table: no window
            // is counting there).
            plan.table_codes += next_code != kTableLimit;
            if (code == values.end_code) {
              done(status::ok);
            } else {
              plan.reset(values);
              next_code = first_free;
              where = step::first_code;
            }
            break;
          } else if (!root_code(true)) {
            break;  // a root code that the mixed path left (at the data's end)
          }
          where = path_after_entry();
          if (where != step::runs) break;
        }
        continue;
      }

      // ---- mixed (clear and end codes have a length that never fits, so
      // they come back for the arms)
      case step::mixed: {
        QELTO_CHECK_FIRST_CHAR();
        mixed_state s{reader, next_code, previous, first_char, position, 0, 0};
        const mixed_exit e = kMixedDecoders[plan.width](s, ctx, plan.entry_event, fast_limit);
        plan.table_codes += (s.position - position) + s.row_pixels - (s.next_code - next_code);
        reader = s.reader;
        next_code = s.next_code;
        previous = s.previous;
        first_char = s.first_char;
        position = s.position;
        code = s.code;
        if (e == mixed_exit::stop || e == mixed_exit::fail) {
          done(e == mixed_exit::stop ? status::ok : status::bad_code);
          continue;
        }
        QELTO_CHECK_FIRST_CHAR();
        if (e == mixed_exit::event) {
          plan.event_due(next_code);
          where = path_after_entry();
        } else if (e != mixed_exit::refill || read_code()) {
          where = step::code_kind;  // the code left, or the next one read byte by byte
        }
        continue;
      }

      // ---- full_table: the clear and end codes are left to the arms
      case step::full_table: {
        QELTO_CHECK_FIRST_CHAR();
        while (read_code()) {
          if (code < clear_code) {
            if (!root_code(false)) break;
          } else if (code < first_free) {
            where = step::code_kind;  // the clear or end code
            break;
          } else if (put_string({strings.chunk[code], strings.link[code]})) {
            previous = code;  // every code up to 4,095 is in the full table
          } else {
            break;
          }
        }
        continue;
      }

      case step::done:
        return finish(tables, reader.in.next, next_code, previous, first_char, position, result);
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

  auto make_entry = [&](unsigned pixel) {
    if (next_code == kTableLimit) return;
    store_work_area_entry(work, next_code, pixel, previous);
    if (++next_code == grow_at && next_code != kTableLimit) grow_at = 1u << ++width;
  };

  for (;;) {
    while (bit_count < width) {
      if (in.block_left == 0 && !in.ended) in = extend_block(work, in);
      if (in.block_left == 0) {
        return finish(work, in.next, next_code, previous, first_char, position,
                      in.failure != status::ok ? in.failure : status::end_of_data);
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
    if (code == values.end_code) {
      return finish(work, in.next, next_code, previous, first_char, position, status::ok);
    }
    if (after_clear ? code >= values.first_free : code > next_code) {
      return finish(work, in.next, next_code, previous, first_char, position, status::bad_code);
    }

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
          return finish(work, in.next, next_code, previous, first_char, position, status::ok);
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
