// The LZW decompressor on hand-made code streams: code widths, clear and
// end codes, codes not yet in the table, a full table, sub-block boundaries,
// buffer top-ups and the ways a stream can be wrong or cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decoder_harness.h"
#include "gif/lzw.h"
#include "gif/work_area.h"
#include "support/lzw_loops.h"

namespace qelto::test {
namespace {

// A GIF with a global table that fits the minimum code size, one image of
// width x height at (left, 0) and the given codes as its data.
std::vector<std::uint8_t> code_gif(unsigned m, std::span<const lzw_code> codes, std::uint16_t width,
                                   std::uint16_t height, std::vector<unsigned> sizes = {255},
                                   bool terminator = true, std::uint16_t left = 0) {
  const unsigned bits = std::clamp(m, 1u, 8u);
  gif_fixture gif;
  gif.header()
      .screen(static_cast<std::uint16_t>(left + width), height,
              static_cast<std::uint8_t>(0x80 | (bits - 1)))
      .colour_table(1u << bits)
      .image(left, 0, width, height)
      .image_data(static_cast<std::uint8_t>(m), codes, std::move(sizes), terminator)
      .trailer();
  return gif.bytes();
}

// The surface rectangle (0, 0)-(width - 1, height - 1), row by row.
std::vector<std::uint8_t> drawn(decoder_harness& harness, int width, int height) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out.push_back(harness.pixel(x, y));
  }
  return out;
}

struct code_case {
  const char* what;
  unsigned m;
  std::vector<lzw_code> codes;
  std::uint16_t width, height;
  std::int16_t result, last_error;
  std::vector<std::uint8_t> pixels;  // the rectangle afterwards; 0 = not drawn
};

// With m = 2: clear 4, end 5, first free code 6, first width 3 bits.
const code_case kCodeCases[] = {
    {"m = 2: 3-bit codes, width 4 once entry 7 is made",
     2, {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 4}}, 4, 1, 0, 0, {1, 2, 1, 2}},
    {"a code equal to next-code in mid-stream is the previous string and its first pixel",
     2, {{4}, {1}, {2}, {7}, {5}}, 4, 1, 0, 0, {1, 2, 2, 2}},
    {"a code equal to next-code as the second code after a clear",
     2, {{4}, {3}, {6}, {5}}, 3, 1, 0, 0, {3, 3, 3}},
    {"clear then end-of-information ends the decode; nothing is added",
     2, {{4}, {1}, {2}, {4}, {5}, {3}, {3}}, 2, 2, 0, 0, {1, 2, 0, 0}},
    {"two clear codes in a row: the second resets again and adds no pixel",
     2, {{4}, {4}, {1}, {2}, {5}}, 2, 1, 0, 0, {1, 2}},
    {"no leading clear: the first code makes no entry, so 6 is the string 1 2",
     2, {{1}, {2}, {6}, {5}}, 4, 1, 0, 0, {1, 2, 1, 2}},
    {"a table code directly after a clear code is bad",
     2, {{4}, {1}, {2}, {4}, {6}, {5}}, 2, 2, -1, -2, {1, 2, 0, 0}},
    {"a table code as the very first code is bad",
     2, {{6}, {5}}, 2, 1, -1, -2, {0, 0}},
    {"a code beyond next-code is bad; the rows before it stay",
     2, {{4}, {1}, {2}, {3}, {9}, {5}}, 2, 2, -1, -2, {1, 2, 0, 0}},
    {"end-of-information in mid-row: the unfinished row is not drawn",
     2, {{4}, {1}, {2}, {3}, {5}}, 2, 2, 0, 0, {1, 2, 0, 0}},
    {"a string longer than a row is split over three rows",
     2, {{4}, {1}, {6}, {7}, {2}, {5}}, 1, 7, 0, 0, {1, 1, 1, 1, 1, 1, 2}},
    {"m = 1: 2-bit codes that never grow (clear 2, end 3)",
     1, {{2}, {1}, {0}, {1}, {1}, {0}, {1}, {3}}, 6, 1, 0, 0, {1, 0, 1, 1, 0, 1}},
    {"m = 9: a root code above 255 is its low byte, also inside a later string",
     9, {{512}, {302}, {300}, {514}, {513}}, 4, 1, 0, 0, {46, 44, 46, 44}},
    {"m = 9: a code equal to next-code after a root code above 255",
     9, {{512}, {302}, {514}, {513}}, 3, 1, 0, 0, {46, 46, 46}},
    {"m = 11: 12-bit codes from the start",
     11, {{2048}, {3}, {2050}, {2049}}, 3, 1, 0, 0, {3, 3, 3}},
    {"a minimum code size of 12 is refused before any pixel",
     12, {{4096 - 1, 13}}, 2, 1, -1, -2, {0, 0}},
};

TEST(LzwCodes, HandMadeStreamsDecodeAsTheGifStandardHasThem) {
  for (const auto& c : kCodeCases) {
    SCOPED_TRACE(c.what);
    decoder_harness harness;
    const auto out = harness.decode_bytes(code_gif(c.m, c.codes, c.width, c.height));
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.last_error, c.last_error);
    EXPECT_EQ(drawn(harness, c.width, c.height), c.pixels);
  }
}

// m = 8: the 255 codes after the clear make entries 258..511, so the next
// code is the first one of 10 bits.
TEST(LzwCodes, FirstTenBitCodeComesAfterEntry511) {
  std::vector<lzw_code> codes = {{256, 9}};
  std::vector<std::uint8_t> want;
  for (unsigned i = 0; i < 255; ++i) {
    codes.push_back({static_cast<std::uint16_t>(i), 9});
    want.push_back(static_cast<std::uint8_t>(i));
  }
  codes.push_back({258, 10});  // entry 258 = pixels 0, 1
  codes.push_back({257, 10});
  want.push_back(0);
  want.push_back(1);
  decoder_harness harness;
  const auto out = harness.decode_bytes(code_gif(8, codes, 257, 1));
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.last_error, 0);
  EXPECT_EQ(drawn(harness, 257, 1), want);
}

// Pseudo-random pixels below `colours`, with runs so that strings grow.
std::vector<std::uint8_t> test_pixels(std::size_t count, unsigned colours, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pixels;
  while (pixels.size() < count) {
    const auto value = static_cast<std::uint8_t>(random() % colours);
    const std::size_t run = 1 + random() % 4;
    for (std::size_t i = 0; i < run && pixels.size() < count; ++i) pixels.push_back(value);
  }
  return pixels;
}

struct round_trip_case {
  const char* what;
  unsigned m;
  std::uint16_t width, height;
  std::vector<unsigned> sizes;
  lzw_options options;
  unsigned colours;
};

const round_trip_case kRoundTrips[] = {
    {"sub-blocks of 1 byte: every 9-bit code spans two of them", 8, 64, 64, {1}, {}, 256},
    {"sub-blocks of 255 bytes", 8, 128, 100, {255}, {}, 256},
    {"mixed sub-block sizes", 5, 100, 100, {7, 1, 254, 3, 2, 128}, {}, 32},
    {"data across many buffer top-ups", 8, 320, 200, {255}, {}, 256},
    {"many top-ups with 1-byte sub-blocks", 8, 320, 200, {1}, {}, 256},
    {"full table without a clear: 12-bit codes go on without entries", 2, 200, 200, {255},
     {.clear_when_full = false}, 4},
    {"full table with clears", 2, 200, 200, {200}, {}, 4},
    {"no leading clear code", 4, 50, 50, {255}, {.leading_clear = false}, 16},
};

TEST(LzwCodes, EncodedPicturesComeBackPixelForPixel) {
  for (const auto& c : kRoundTrips) {
    SCOPED_TRACE(c.what);
    const auto pixels = test_pixels(std::size_t{c.width} * c.height, c.colours, c.width + c.m);
    const auto codes = lzw_encode(pixels, c.m, c.options);
    decoder_harness harness;
    const auto out = harness.decode_bytes(code_gif(c.m, codes, c.width, c.height, c.sizes));
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.last_error, 0);
    EXPECT_EQ(drawn(harness, c.width, c.height), pixels);
  }
}

// The longest string there can be: for m = 2 every code from 6 to 4,095
// extends the one before by one pixel, up to 4,091 pixels.
TEST(LzwCodes, LongestStringFitsTheStringStack) {
  std::vector<lzw_code> codes = {{4}, {1}};
  for (unsigned code = 6; code < 4096; ++code) codes.push_back({static_cast<std::uint16_t>(code)});
  codes.push_back({5});
  // 1 + 2 + ... + 4,091 pixels in rows of 1,536; the last whole row, 5,448,
  // is moved to the window's bottom row.
  gif::decode_parameters settings;
  settings.shift_y = 199 - 5448;
  decoder_harness harness;
  const auto out = harness.decode_bytes(code_gif(2, codes, 1536, 6000), settings);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.last_error, 0);
  for (int y = 190; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(harness.pixel(x, y), 1) << "(" << x << ", " << y << ")";
  }
}

// Strings near the right edge of the line buffer (x = 1,535) must not spill
// over into the tables behind it.
TEST(LzwCodes, ImageAtTheLineBufferEdgeDecodesCleanly) {
  const std::uint16_t width = 6, height = 60;
  const auto pixels = test_pixels(std::size_t{width} * height, 16, 7);
  gif::decode_parameters settings;
  settings.shift_x = -1530;
  decoder_harness harness;
  const auto out = harness.decode_bytes(
      code_gif(4, lzw_encode(pixels, 4), width, height, {255}, true, 1530), settings);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(drawn(harness, width, height), pixels);
  // The suffix table right behind the line buffer: its root entries are
  // never written.
  for (std::uint16_t at = gif::kSuffixTableOffset; at < gif::kSuffixTableOffset + 16; ++at) {
    EXPECT_EQ(harness.work()[at], 0) << "work area byte " << at;
  }
}

TEST(LzwCodes, DataEndingBeforeTheEndCodeFailsWithEndOfData) {
  // 16 bits, no end code: no padding bits that could form another code.
  const std::vector<lzw_code> codes = {{4}, {1}, {2}, {3}, {6}};
  const std::size_t data_bytes = pack_codes(codes, 2).size();
  // The file ends behind the data (no trailer, which would be read as data).
  auto make = [&](bool terminator, int claimed_length) {
    auto gif = code_gif(2, codes, 2, 3, {255}, terminator);
    gif.pop_back();
    if (claimed_length >= 0) gif[gif.size() - data_bytes - 1] = static_cast<std::uint8_t>(claimed_length);
    return gif;
  };
  const struct {
    const char* what;
    std::vector<std::uint8_t> gif;
  } cases[] = {
      {"zero-length block before the end code", make(true, -1)},
      {"file ends without the zero-length block", make(false, -1)},
      {"file ends inside a sub-block", make(false, 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    decoder_harness harness;
    const auto out = harness.decode_bytes(c.gif);
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(out.last_error, gif::kEndOfData);
    EXPECT_EQ(drawn(harness, 2, 3), (std::vector<std::uint8_t>{1, 2, 3, 1, 0, 0}));
  }
}

// The bytes behind the zero-length block are not image data, even when they
// would continue the codes.
TEST(LzwCodes, NothingBehindTheZeroLengthBlockIsRead) {
  const std::vector<lzw_code> head = {{4}, {1}, {2}, {3}, {6}};  // 16 bits, 5 pixels
  const std::vector<lzw_code> whole = {{4}, {1}, {2}, {3}, {6}, {6}, {1}, {5}};
  auto gif = code_gif(2, head, 8, 1, {255}, true);
  gif.pop_back();  // trailer
  const auto more = sub_blocks(pack_codes(whole, 2), std::vector<unsigned>{255});
  gif.insert(gif.end(), more.begin(), more.end());  // more "data" after the terminator
  decoder_harness harness;
  const auto out = harness.decode_bytes(gif);
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(out.last_error, gif::kEndOfData);
  EXPECT_EQ(drawn(harness, 8, 1), std::vector<std::uint8_t>(8, 0));
}

// A row that ends exactly at the bottom of the window stops the decode before
// the next code is read, so a bad code behind it does not matter.
TEST(LzwCodes, RowEndingAtTheWindowBottomStopsBeforeTheNextCode) {
  gif::decode_parameters settings;
  settings.clip_y2 = 0;
  decoder_harness harness;
  const auto out = harness.decode_bytes(code_gif(2, {{{4}, {1}, {2}, {15, 3}}}, 2, 5), settings);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.last_error, 0);
  EXPECT_EQ(drawn(harness, 2, 1), (std::vector<std::uint8_t>{1, 2}));
}

TEST(LzwCodes, WorkAreaTablesHoldTheDocumentedEntries) {
  decoder_harness harness;
  // m = 2: entry 6 = "1 2" (prefix 1, suffix 2), entry 7 = "2 1" (prefix 2, suffix 1).
  ASSERT_EQ(harness.decode_bytes(code_gif(2, {{{4}, {1}, {2}, {6}, {5}}}, 4, 1)).result, 0);
  const gif::work_area& work = gif::work_area_in(harness.work());
  EXPECT_EQ(work.suffix_table[6].get(), 2);
  EXPECT_EQ(work.prefix_table[6].get(), gif::kSuffixTableOffset + 2 * 1);
  EXPECT_EQ(work.suffix_table[7].get(), 1);
  EXPECT_EQ(work.prefix_table[7].get(), gif::kSuffixTableOffset + 2 * 2);
  EXPECT_EQ(work.first_free_code.get(), 2 * 6);
  EXPECT_EQ(work.next_code.get(), 2 * 8);
  EXPECT_EQ(work.initial_limit.get(), 2 * 8);
  EXPECT_EQ(work.initial_mask.get(), 7);
  EXPECT_EQ(work.initial_width.get(), 3);
}

// The decompressor takes noisy stretches (nearly every code a root code) and
// the rest (most codes from the table) by different paths, and makes the
// entries of root-code runs only after the run; whatever the path, every
// pixel and every documented table entry must come out as a plain decoder
// makes them. The pictures below take each path, and switch between them
// within one table.

// Random pixels below `colours`; in every other band of `band` rows (none
// when band is 0) runs of 1 to 40 pixels of one colour instead.
std::vector<std::uint8_t> banded_pixels(std::uint16_t width, std::uint16_t height, unsigned colours,
                                        unsigned band, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pixels;
  for (std::uint16_t y = 0; y < height; ++y) {
    const bool runs = band != 0 && (y / band) % 2 == 1;
    for (std::uint16_t x = 0; x < width;) {
      const auto value = static_cast<std::uint8_t>(random() % colours);
      const unsigned run = runs ? 1 + random() % 40 : 1;
      for (unsigned i = 0; i < run && x < width; ++i, ++x) pixels.push_back(value);
    }
  }
  return pixels;
}

// The documented tables as a plain decoder leaves them after `codes` (which
// hold no code beyond the table and are all decoded): entry n of each string made, prefix as the
// offset of the prefix code's suffix entry, suffix the first pixel of the
// string that completed it; entries of earlier tables stay where no later
// one overwrote them.
struct table_model {
  std::vector<std::uint16_t> suffix = std::vector<std::uint16_t>(4096, 0);
  std::vector<std::uint16_t> prefix = std::vector<std::uint16_t>(4096, 0);
  unsigned next_code = 0;
};

table_model model_tables(std::span<const lzw_code> codes, unsigned m) {
  const unsigned clear = 1u << m;
  const unsigned first_free = clear + 2;
  std::vector<std::vector<std::uint8_t>> strings(4096);
  for (unsigned root = 0; root < clear; ++root) strings[root] = {static_cast<std::uint8_t>(root)};
  table_model model;
  model.next_code = first_free;
  unsigned previous = 0;
  bool fresh = true;  // the first code, or the code after a clear code
  for (const lzw_code& c : codes) {
    if (c.value == clear) {
      model.next_code = first_free;
      fresh = true;
      continue;
    }
    if (c.value == clear + 1) break;
    if (fresh) {
      previous = c.value;
      fresh = false;
      continue;
    }
    std::vector<std::uint8_t> current = strings[previous];
    current.push_back(strings[previous][0]);
    if (c.value < model.next_code) current = strings[c.value];
    if (model.next_code < 4096) {
      const unsigned n = model.next_code++;
      strings[n] = strings[previous];
      strings[n].push_back(current[0]);
      model.suffix[n] = current[0];
      model.prefix[n] = static_cast<std::uint16_t>(gif::kSuffixTableOffset + 2 * previous);
    }
    previous = c.value;
  }
  return model;
}

struct path_case {
  const char* what;
  unsigned m, colours;
  std::uint16_t width, height;
  unsigned band;
  lzw_options options;
};

// Every picture is shorter than the window, so that decoding goes on to the
// end-of-information code.
const path_case kPathCases[] = {
    {"256-colour noise: runs of root codes, cleared tables", 8, 256, 320, 190, 0, {}},
    {"256-colour noise without clears: runs into a full table", 8, 256, 320, 190, 0,
     {.clear_when_full = false}},
    {"16 colours in runs: every code through the table", 4, 16, 320, 190, 1, {}},
    {"bands of noise and runs: the path changes within one table", 8, 256, 320, 190, 8, {}},
    {"bands of 4-colour noise and runs, a full table without clears", 2, 4, 320, 190, 3,
     {.clear_when_full = false}},
    {"narrow bands: the path changes many times", 6, 64, 100, 190, 2, {}},
    {"one colour, 7 pixels wide: strings over many rows, written in place", 2, 1, 7, 190, 1, {}},
};

TEST(LzwPaths, EveryPathGivesThePixelsAndTablesOfAPlainDecoder) {
  for (const auto& c : kPathCases) {
    SCOPED_TRACE(c.what);
    const auto pixels = banded_pixels(c.width, c.height, c.colours, c.band, c.m * 100 + c.band);
    const auto codes = lzw_encode(pixels, c.m, c.options);
    const table_model want = model_tables(codes, c.m);
    decoder_harness harness;
    const auto out = harness.decode_bytes(code_gif(c.m, codes, c.width, c.height));
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(drawn(harness, c.width, c.height), pixels);
    const gif::work_area& work = gif::work_area_in(harness.work());
    EXPECT_EQ(work.next_code.get(), 2 * want.next_code);
    for (unsigned n = (1u << c.m) + 2; n < 4096; ++n) {
      ASSERT_EQ(work.suffix_table[n].get(), want.suffix[n]) << "suffix entry " << n;
      ASSERT_EQ(work.prefix_table[n].get(), want.prefix[n]) << "prefix entry " << n;
    }
  }
}

// A one-colour picture, narrow and taller than the window: its strings run
// over many rows, and the window's bottom row ends inside one of them.
TEST(LzwPaths, StringOverManyRowsStopsAtTheWindowBottom) {
  const std::uint16_t width = 7, height = 400;
  const std::vector<std::uint8_t> pixels(std::size_t{width} * height, 3);
  decoder_harness harness;
  const auto out = harness.decode_bytes(code_gif(2, lzw_encode(pixels, 2), width, height));
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(out.last_error, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 9; ++x) {
      ASSERT_EQ(harness.pixel(x, y), x < width ? 3 : 0) << "(" << x << ", " << y << ")";
    }
  }
}

// A noisy picture taller than the window: decoding stops inside a run of
// root codes when the window's last row is complete, and draws nothing more.
TEST(LzwPaths, RunOfRootCodesStopsAtTheWindowBottom) {
  const auto pixels = banded_pixels(320, 260, 256, 0, 9);
  gif::decode_parameters settings;
  settings.clip_y2 = 149;
  decoder_harness harness;
  const auto out = harness.decode_bytes(code_gif(8, lzw_encode(pixels, 8), 320, 260), settings);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.last_error, 0);
  const std::vector<std::uint8_t> want(pixels.begin(), pixels.begin() + 320 * 150);
  EXPECT_EQ(drawn(harness, 320, 150), want);
  for (int x = 0; x < 320; ++x) ASSERT_EQ(harness.pixel(x, 150), 0) << "(" << x << ", 150)";
}

// Noise cut short: the data ends inside a run; the rows before it stay, and
// the entries the run made are in the tables.
TEST(LzwPaths, DataEndingInsideARunKeepsItsRowsAndEntries) {
  const auto pixels = banded_pixels(320, 40, 256, 0, 11);
  auto codes = lzw_encode(pixels, 8, {.end_code = false});
  codes.resize(codes.size() / 2);
  const table_model want = model_tables(codes, 8);
  decoder_harness harness;
  const auto out = harness.decode_bytes(code_gif(8, codes, 320, 40));
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(out.last_error, gif::kEndOfData);
  const std::size_t whole_rows = codes.size() / 320;  // nearly every code is one pixel
  ASSERT_GT(whole_rows, 0u);
  const std::vector<std::uint8_t> want_rows(pixels.begin(), pixels.begin() + 320 * whole_rows);
  EXPECT_EQ(drawn(harness, 320, static_cast<int>(whole_rows)), want_rows);
  const gif::work_area& work = gif::work_area_in(harness.work());
  EXPECT_EQ(work.next_code.get(), 2 * want.next_code);
  for (unsigned n = 258; n < want.next_code; ++n) {
    ASSERT_EQ(work.suffix_table[n].get(), want.suffix[n]) << "suffix entry " << n;
    ASSERT_EQ(work.prefix_table[n].get(), want.prefix[n]) << "prefix entry " << n;
  }
}

// The fast loop against the plain one, stage by stage on the same file: the
// same status, surface, next code and work-area tables.
TEST(LzwPaths, FastLoopLeavesWhatThePlainLoopLeaves) {
  const struct {
    const char* what;
    unsigned m, colours;
    std::uint16_t width, height;
    unsigned band;
    lzw_options options;
    bool cut;  // the codes cut off half-way
  } cases[] = {
      {"noise", 8, 256, 320, 190, 0, {}, false},
      {"noise into a full table", 8, 256, 320, 190, 0, {.clear_when_full = false}, false},
      {"runs of 16 colours", 4, 16, 320, 190, 1, {}, false},
      {"bands: the path changes", 8, 256, 320, 190, 8, {}, false},
      {"4 colours, full table, no clears", 2, 4, 320, 190, 3, {.clear_when_full = false}, false},
      {"taller than the window: stops at its bottom", 8, 256, 320, 260, 4, {}, false},
      {"stops in a string across the window's last row", 4, 16, 317, 260, 1, {}, false},
      {"one colour: stops in a code not yet in the table", 2, 1, 320, 260, 0, {}, false},
      {"strings over the line buffer's edge", 5, 32, 1536, 40, 2, {}, false},
      {"cut short inside the data", 6, 64, 320, 100, 5, {.end_code = false}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pixels = banded_pixels(c.width, c.height, c.colours, c.band, c.m + c.band);
    auto codes = lzw_encode(pixels, c.m, c.options);
    if (c.cut) codes.resize(codes.size() / 2);
    temp_dir directory;
    const auto path = directory / "loop.gif";
    write_file(path, code_gif(c.m, codes, c.width, c.height));
    const lzw_loop_run fast = run_lzw_loop(path.string(), gif::lzw_loop::fastest);
    const lzw_loop_run plain = run_lzw_loop(path.string(), gif::lzw_loop::plain);
    ASSERT_TRUE(fast.decoded && fast.closed && plain.decoded && plain.closed);
    EXPECT_EQ(fast.result, plain.result);
    EXPECT_EQ(fast.surface, plain.surface);
    // Every field (the end-of-file flag too), the line buffer and the
    // suffix and prefix tables, as first_work_area_difference says.
    const long differs = first_work_area_difference(fast, plain, true);
    ASSERT_EQ(differs, -1) << "work area byte " << differs << ": have "
                           << int{fast.work[static_cast<std::size_t>(differs)]} << ", want "
                           << int{plain.work[static_cast<std::size_t>(differs)]};
  }
}

}  // namespace
}  // namespace qelto::test
