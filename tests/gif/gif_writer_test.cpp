// The GIF writer checked against giflib as an independent decoder, and its
// LZW stream against a strict code reader and the test support's encoder.
#include "gif/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "support/gif_codes.h"
#include "support/temp_dir.h"

namespace qelto::gif {
namespace {

// ---------------------------------------------------------------------------
// giflib as the oracle

struct decoded {
  int error = 0;  // giflib's error code, 0 when it read the file
  int screen_width = 0, screen_height = 0;
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int images = 0;
  std::vector<rgb8> colours;          // the global table as giflib read it
  std::vector<std::uint8_t> indices;  // in display order (giflib de-interlaces)
};

// Read position that giflib's callback keeps between calls. It borrows the vector, which must stay
// alive and unchanged until DGifCloseFile.
struct memory_source {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};

// At the end of the data this returns fewer bytes than wanted, and then 0, so a file cut short
// becomes a giflib error instead of a read past the vector. `at` grows only by what was copied and
// cannot pass the size, so the subtraction does not wrap.
int read_memory(GifFileType* gif, GifByteType* into, int wanted) {
  auto* source = static_cast<memory_source*>(gif->UserData);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(wanted), source->bytes->size() - source->at);
  std::memcpy(into, source->bytes->data() + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

// Opens, reads and closes the file in one call, copying out everything the tests compare, because
// DGifCloseFile frees the colour map and the saved images. After a failure only `error` is set.
// Only the first image is copied; `images` holds the count, so a test can tell if there were more.
decoded giflib_decode(const std::vector<std::uint8_t>& bytes) {
  decoded d;
  memory_source source{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read_memory, &error);
  if (!gif) {
    // -1 is used when giflib gives no code, so that a failure cannot be taken for success, which
    // is 0.
    d.error = error ? error : -1;
    return d;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    // The code is read before the handle is closed, since closing frees the structure that holds
    // it.
    d.error = gif->Error ? gif->Error : -1;
    DGifCloseFile(gif, &error);
    return d;
  }
  d.screen_width = gif->SWidth;
  d.screen_height = gif->SHeight;
  d.images = gif->ImageCount;
  if (gif->SColorMap)
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType c = gif->SColorMap->Colors[i];
      d.colours.push_back({c.Red, c.Green, c.Blue});
    }
  if (gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    d.left = image.ImageDesc.Left;
    d.top = image.ImageDesc.Top;
    d.width = image.ImageDesc.Width;
    d.height = image.ImageDesc.Height;
    d.interlaced = image.ImageDesc.Interlace;
    d.indices.assign(image.RasterBits, image.RasterBits + std::size_t(d.width) * d.height);
  }
  DGifCloseFile(gif, &error);
  return d;
}

// ---------------------------------------------------------------------------
// A strict reader of the LZW codes: the widths a decoder uses, and what
// follows the end code. giflib stops after the last pixel and never looks at
// the end code, so a wrong end-code width would pass it unnoticed.

struct code_stream {
  // Each code in stream order, clear and end codes included.
  std::vector<unsigned> codes;
  bool ended = false;         // the last code read was end-of-information
  std::size_t bits_left = 0;  // bits after the end code
  bool padding_zero = true;   // and all of them zero
  unsigned clears = 0;
};

// Follows the table growth of a decoder without building strings, since the code widths depend
// only on how many codes came since the last clear. With minimum size 2, clear is 4, end is 5,
// `next` starts at 6 and the width at 3. The first code adds nothing, the second takes `next` to
// 7, the third to 8, which is 1 << 3, so the fourth code is read with 4 bits.
code_stream read_codes(const std::vector<std::uint8_t>& packed, unsigned min_code_size) {
  code_stream s;
  const unsigned clear = 1u << min_code_size;
  unsigned width = min_code_size + 1;
  unsigned next = clear + 2;
  bool first = true;
  std::size_t bit = 0;
  const std::size_t total = packed.size() * 8;
  // A stream without an end code runs out here and leaves `ended` false. Fewer bits than one whole
  // code are never read as a code.
  while (bit + width <= total) {
    unsigned code = 0;
    // Codes are packed from the lowest bit up and may cross bytes: stream bit 9 is bit 1 of byte
    // 1.
    for (unsigned i = 0; i < width; ++i, ++bit)
      code |= ((packed[bit / 8] >> (bit % 8)) & 1u) << i;
    s.codes.push_back(code);
    if (code == clear) {
      ++s.clears;
      // The clear code itself was still read at the old width; only the codes after it start again
      // at the initial one.
      width = min_code_size + 1;
      next = clear + 2;
      first = true;
    } else if (code == clear + 1) {
      s.ended = true;
      break;
    } else if (first) {
      // The first code after a clear has no code before it to extend, so it makes no table entry
      // and `next` stays.
      first = false;
    } else if (next < 4096) {
      // `next` stops at 4096 and the width at 12, so with a full table the codes stay 12 bits wide
      // until a clear.
      ++next;
      if (next == (1u << width) && width < 12) ++width;
    }
  }
  s.bits_left = total - bit;
  for (std::size_t b = bit; b < total; ++b)
    if ((packed[b / 8] >> (b % 8)) & 1u) s.padding_zero = false;
  return s;
}

// The image data of a file written by write_gif: the bytes after the
// minimum code size, sub-blocks joined. Fails the test on a bad framing.
std::vector<std::uint8_t> image_data(const std::vector<std::uint8_t>& gif, unsigned table_bits,
                                     unsigned& min_code_size) {
  // Skips 13 bytes of signature and screen descriptor, the colour table at 3 bytes per entry, and
  // the 10-byte image descriptor. For 4 table bits that is 13 + 48 + 10 = 71, the offset of the
  // minimum code size. This holds only while no extension or local colour table is written before
  // the data.
  std::size_t at = 13 + 3 * (std::size_t{1} << table_bits) + 10;
  min_code_size = gif.at(at++);
  std::vector<std::uint8_t> data;
  for (;;) {
    const std::size_t n = gif.at(at++);
    if (n == 0) break;
    EXPECT_LE(at + n, gif.size());
    data.insert(data.end(), gif.begin() + static_cast<std::ptrdiff_t>(at),
                gif.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  // `at` is now just past the zero-length block, so exactly one byte, the trailer, may remain.
  EXPECT_EQ(at + 1, gif.size()) << "trailer expected right after the image data";
  EXPECT_EQ(gif.back(), 0x3B);
  return data;
}

// The same size and seed give the same colours on each run, so a failing case can be repeated.
std::vector<rgb8> palette(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<rgb8> colours(n);
  for (rgb8& c : colours)
    c = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
         static_cast<std::uint8_t>(random())};
  return colours;
}

// The kinds differ in how well LZW matches them: flat gives ever longer strings, while noise in
// many colours gives mostly short ones and so fills the table quickly.
enum class fill { noise, flat, stripes, blocks };

// Every value is below `colours`, which must be 1 to 256: zero would divide by zero, and more
// would be cut to a byte.
std::vector<std::uint8_t> pixels(std::size_t w, std::size_t h, unsigned colours, fill how,
                                 std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> out(w * h);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      unsigned v = 0;
      switch (how) {
        case fill::noise: v = random() % colours; break;
        case fill::flat: v = colours - 1; break;
        case fill::stripes: v = static_cast<unsigned>((x / 3 + y) % colours); break;
        case fill::blocks:
          // Cells of 40 by 25 pixels. At x = 45, y = 30 with 16 colours this is 1 * 7 + 1 * 3 =
          // 10.
          v = static_cast<unsigned>(((x / 40) * 7 + (y / 25) * 3) % colours);
          break;
      }
      out[y * w + x] = static_cast<std::uint8_t>(v);
    }
  return out;
}

// ---------------------------------------------------------------------------
// Round trips through giflib

struct round_trip_case {
  // Becomes part of the googletest name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::uint16_t width, height;
  unsigned colours;
  fill how;
  bool interlaced = false;
  std::uint16_t left = 0, top = 0;
  std::uint16_t screen_width = 0, screen_height = 0;  // 0: the image's size
};

class GifWriterRoundTrip : public testing::TestWithParam<round_trip_case> {};

// Checks the file twice: giflib confirms the picture and descriptors, then read_codes confirms the
// parts of the code stream that giflib passes over.
TEST_P(GifWriterRoundTrip, GiflibReadsBackIndicesPaletteAndDescriptors) {
  const round_trip_case& c = GetParam();
  gif_image image = make_gif_image(c.width, c.height, palette(c.colours, c.width + c.colours),
                                   pixels(c.width, c.height, c.colours, c.how, c.height));
  image.interlaced = c.interlaced;
  image.left = c.left;
  image.top = c.top;
  // A zero keeps the screen size that make_gif_image chose. When the screen is smaller than the
  // image, the full image size is still expected back.
  if (c.screen_width) image.screen_width = c.screen_width;
  if (c.screen_height) image.screen_height = c.screen_height;

  const std::vector<std::uint8_t> bytes = write_gif(image);
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  const decoded d = giflib_decode(bytes);
  ASSERT_EQ(d.error, 0) << GifErrorString(d.error);
  EXPECT_EQ(d.images, 1);
  EXPECT_EQ(d.screen_width, image.screen_width);
  EXPECT_EQ(d.screen_height, image.screen_height);
  EXPECT_EQ(d.left, c.left);
  EXPECT_EQ(d.top, c.top);
  EXPECT_EQ(d.width, c.width);
  EXPECT_EQ(d.height, c.height);
  EXPECT_EQ(d.interlaced, c.interlaced);

  // The stored table is padded to a power of two: 129 colours need 8 bits, so 256 entries are read
  // back and entries 129 to 255 must equal rgb8{}.
  const std::size_t table = std::size_t{1} << colour_table_bits(c.colours);
  ASSERT_EQ(d.colours.size(), table);
  for (std::size_t i = 0; i < table; ++i)
    EXPECT_EQ(d.colours[i], i < c.colours ? image.colours[i] : rgb8{}) << "colour " << i;
  ASSERT_EQ(d.indices.size(), image.indices.size());
  // image.indices is in display order, so an interlaced case passes only if the writer stored its
  // rows in pass order.
  EXPECT_TRUE(d.indices == image.indices) << "indices differ";

  unsigned min_code_size = 0;
  const auto data = image_data(bytes, colour_table_bits(c.colours), min_code_size);
  const code_stream s = read_codes(data, min_code_size);
  // A table of 1 or 2 colours has 1 bit, but the LZW minimum code size does not go below 2.
  EXPECT_EQ(min_code_size, std::max(2u, colour_table_bits(c.colours)));
  ASSERT_FALSE(s.codes.empty());
  EXPECT_EQ(s.codes.front(), 1u << min_code_size) << "the stream starts with a clear code";
  EXPECT_TRUE(s.ended) << "no end-of-information code at the decoder's width";
  EXPECT_LT(s.bits_left, 8u) << "bytes after the end code";
  EXPECT_TRUE(s.padding_zero);
}

// The sizes sit near edges of the format: 129 colours is one more than 7 bits can hold, and an
// interlaced image of 3 rows has an empty second pass, which would start at row 4.
INSTANTIATE_TEST_SUITE_P(
    Images, GifWriterRoundTrip,
    testing::Values(
        round_trip_case{"one_pixel", 1, 1, 1, fill::flat},
        round_trip_case{"two_colours", 37, 11, 2, fill::noise},
        round_trip_case{"three_colours_padded_to_four", 16, 16, 3, fill::stripes},
        round_trip_case{"sixteen_colour_picture", 320, 200, 16, fill::noise},
        // 64,000 random bytes fill the 4096-entry table again and again.
        round_trip_case{"noise_256_table_fills_and_clears", 320, 200, 256, fill::noise},
        round_trip_case{"flat_large", 1000, 700, 16, fill::flat},
        round_trip_case{"flat_256", 320, 200, 256, fill::flat},
        round_trip_case{"blocks", 320, 200, 16, fill::blocks},
        round_trip_case{"stripes_129_colours", 123, 45, 129, fill::stripes},
        round_trip_case{"interlaced", 320, 200, 16, fill::noise, true},
        round_trip_case{"interlaced_short", 7, 3, 4, fill::noise, true},
        round_trip_case{"positioned_on_larger_screen", 100, 50, 16, fill::blocks, false, 30, 20,
                        400, 300},
        round_trip_case{"larger_than_screen", 400, 250, 16, fill::stripes, false, 0, 0, 320,
                        200}),
    [](const testing::TestParamInfo<round_trip_case>& trip) { return trip.param.name; });

// ---------------------------------------------------------------------------
// The LZW stream code by code

// Below a full table, the codes and widths are those of the test support's
// independent encoder; every length from 1 to 1500 passes each width change
// with the end code on either side of it.
TEST(LzwCompress, MatchesReferenceCodesAndWidthsForEveryLength) {
  for (const unsigned min_code_size : {2u, 3u, 8u}) {
    // Size 8 uses all 256 indices; sizes 2 and 3 use 3 and 7 colours, leaving the highest index
    // out. At 1500 pixels fewer than 1500 entries are added, so even from 258 the table stays far
    // below 4096.
    const unsigned colours = min_code_size == 8 ? 256 : (1u << min_code_size) - 1;
    const std::vector<std::uint8_t> all = pixels(1500, 1, colours, fill::noise, min_code_size);
    for (std::size_t n = 1; n <= all.size(); ++n) {
      const std::span<const std::uint8_t> part(all.data(), n);
      const auto want = test::pack_codes(test::lzw_encode(part, min_code_size), min_code_size);
      const auto have = lzw_compress(part, min_code_size);
      // Lengths rise one by one, so stopping at the first mismatch reports the shortest failing
      // prefix for that code size.
      ASSERT_EQ(have, want) << "min code size " << min_code_size << ", " << n << " pixels";
    }
  }
}

TEST(LzwCompress, FullTableSendsClearAndRestartsAtInitialWidth) {
  const std::vector<std::uint8_t> noise = pixels(320, 200, 256, fill::noise, 7);
  const auto packed = lzw_compress(noise, 8);
  const code_stream s = read_codes(packed, 8);
  ASSERT_TRUE(s.ended);
  EXPECT_GE(s.clears, 3u) << "a clear code first and whenever the table is full";
  // The first code after each clear is a single index.
  for (std::size_t i = 0; i + 1 < s.codes.size(); ++i)
    if (s.codes[i] == 256) {
      // After a clear the table holds only single indices, so any higher code would refer to a
      // string the decoder no longer has. A second clear in a row fails here as well.
      EXPECT_LT(s.codes[i + 1], 256u) << "code " << i + 1;
    }
  // Between clears no more than 4096 - 258 entries are made (one per code).
  std::size_t run = 0;
  for (const unsigned code : s.codes) {
    run = code == 256 ? 0 : run + 1;
    // The limit is 3838 + 2 = 3840. The count includes the first code after a clear, which makes
    // no entry, and in the last stretch the end code.
    EXPECT_LE(run, 4096u - 258u + 2u);
  }
}

// giflib refuses images without pixels; the stream is a clear and an end code.
TEST(GifWriter, EmptyImageHasOnlyClearAndEndCodes) {
  const std::vector<std::uint8_t> bytes = write_gif(make_gif_image(0, 0, palette(2, 1), {}));
  unsigned min_code_size = 0;
  const auto data = image_data(bytes, 1, min_code_size);
  const code_stream s = read_codes(data, min_code_size);
  EXPECT_EQ(s.codes, (std::vector<unsigned>{4, 5}));
  // Two 3-bit codes take 6 bits, so they fit in one byte: 4 + (5 << 3) = 44.
  EXPECT_EQ(data.size(), 1u);
}

TEST(LzwCompress, RejectsIndicesAndSizesOutsideTheCodeSpace) {
  // Index 4 is one too high for size 2, which allows 0 to 3. It would fit size 9, so there only
  // the size can be the reason for refusal.
  const std::vector<std::uint8_t> four{0, 1, 2, 4};
  EXPECT_THROW(lzw_compress(four, 2), std::invalid_argument);
  EXPECT_THROW(lzw_compress(four, 1), std::invalid_argument);
  EXPECT_THROW(lzw_compress(four, 9), std::invalid_argument);
}

TEST(GifWriter, SubBlocksAreFullUntilTheLast) {
  const gif_image image =
      make_gif_image(320, 200, palette(256, 1), pixels(320, 200, 256, fill::noise, 3));
  const std::vector<std::uint8_t> bytes = write_gif(image);
  // The first sub-block length is at 13 + 768 + 10 + 1 = 792, where 768 is 256 colours of 3 bytes.
  // Each step below skips a length byte and its data.
  std::size_t at = 13 + 768 + 10 + 1;
  std::vector<std::size_t> sizes;
  while (bytes.at(at) != 0) {
    sizes.push_back(bytes[at]);
    at += bytes[at] + 1u;
  }
  ASSERT_GT(sizes.size(), 2u);
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) ASSERT_EQ(sizes[i], 255u) << "block " << i;
  EXPECT_GE(sizes.back(), 1u);
}

TEST(GifWriter, ColourTableBits) {
  // The counts lie on both sides of powers of two: 128 fits in 7 bits, 129 needs 8. A single
  // colour still gets 1 bit.
  const std::pair<std::size_t, unsigned> cases[] = {{1, 1}, {2, 1},  {3, 2},   {4, 2},  {5, 3},
                                                    {16, 4}, {17, 5}, {128, 7}, {129, 8}, {256, 8}};
  for (const auto& [count, bits] : cases) EXPECT_EQ(colour_table_bits(count), bits) << count;
}

// ---------------------------------------------------------------------------
// Refused images

TEST(GifWriter, RefusesBadImagesSayingWhatIsWrong) {
  struct bad_case {
    const char* name;
    gif_image image;
    const char* message;
  };
  // In the last case 3 colours are padded to 4 entries, so index 3 is accepted and the message
  // must name 4.
  const bad_case cases[] = {
      {"no colours", make_gif_image(1, 1, {}, {0}), "have 0 entries, want 1 to 256"},
      {"257 colours", make_gif_image(1, 1, std::vector<rgb8>(257), {0}),
       "have 257 entries, want 1 to 256"},
      {"too few indices", make_gif_image(2, 2, palette(2, 1), {0, 1, 0}),
       "have 3 indices, want 4"},
      {"index beyond the padded table", make_gif_image(2, 1, palette(3, 1), {3, 4}),
       "have 4, want below the table size 4"},
  };
  for (const bad_case& c : cases) {
    try {
      write_gif(c.image);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": have \"" << e.what() << "\", want \"" << c.message << "\"";
    }
  }
  // An index into the padding is written as black.
  EXPECT_NO_THROW(write_gif(make_gif_image(2, 1, palette(3, 1), {3, 2})));
}

// ---------------------------------------------------------------------------
// Files

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
  // comparison.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SaveGif, WritesTheBytesAndHonoursIfExists) {
  test::temp_dir dir;
  const auto path = dir / "picture.gif";
  const gif_image first = make_gif_image(4, 4, palette(4, 1), pixels(4, 4, 4, fill::noise, 1));
  // The two pictures have different dimensions, so their files cannot be equal and the checks
  // below can tell which one is on disk.
  const gif_image second = make_gif_image(8, 2, palette(2, 2), pixels(8, 2, 2, fill::noise, 2));

  save_gif(path, first, if_exists::fail);
  EXPECT_EQ(read_file(path), write_gif(first));

  try {
    save_gif(path, second, if_exists::fail);
    ADD_FAILURE() << "an existing file was overwritten";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EEXIST);
    EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
  }
  // Catches a save that reports EEXIST but has already truncated or written to the file.
  EXPECT_EQ(read_file(path), write_gif(first)) << "the existing file was changed";

  save_gif(path, second, if_exists::replace);
  EXPECT_EQ(read_file(path), write_gif(second));
}

TEST(SaveGif, ReportsTheSystemErrorAndTheFile) {
  test::temp_dir dir;
  // The directory "missing" is never created, so creating the file must fail with ENOENT.
  const auto path = dir / "missing" / "picture.gif";
  try {
    save_gif(path, make_gif_image(1, 1, palette(2, 1), {1}));
    ADD_FAILURE() << "no error for a missing directory";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
    EXPECT_NE(std::string(e.what()).find("cannot create " + path.string()), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A write that fails (here: beyond the file size limit) is reported; a file
// the call created is removed, an existing one is not.
TEST(SaveGif, FailedWriteRemovesOnlyAFileItCreated) {
  test::temp_dir dir;
  const gif_image big =
      make_gif_image(320, 200, palette(256, 1), pixels(320, 200, 256, fill::noise, 5));
  const auto fresh = dir / "fresh.gif";
  const auto old = dir / "old.gif";
  { std::ofstream(old) << "old"; }

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
  // afterwards. The picture is larger than 1000 bytes, so the file can be created but not
  // completely written.
  small.rlim_cur = 1000;
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, so this must
  // come before the limit is set.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // A save that wrongly succeeds leaves its 0 here and fails the EFBIG checks.
  int fresh_error = 0, old_error = 0;
  try {
    save_gif(fresh, big);
  } catch (const std::system_error& e) {
    fresh_error = e.code().value();
  }
  try {
    save_gif(old, big, if_exists::replace);
  } catch (const std::system_error& e) {
    old_error = e.code().value();
  }
  // Limit and signal handling apply to the whole process, so both are restored before the
  // expectations, and the limit is lifted before the signal counts again.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(fresh_error, EFBIG);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(old_error, EFBIG);
  // Only the file's existence is checked; nothing is asked of its contents after a failed replace.
  EXPECT_TRUE(std::filesystem::exists(old));
}

}  // namespace
}  // namespace qelto::gif
