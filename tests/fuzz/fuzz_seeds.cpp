// Writes the seed corpora of the fuzz targets: fuzz_seeds <directory>
// creates <directory>/decode_gif, <directory>/console, <directory>/name and
// <directory>/image_input, one file per seed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/artist_files.h"
#include "support/gif_codes.h"
#include "support/image_fixtures.h"

namespace {

namespace fs = std::filesystem;

void write_seed(const fs::path& directory, const std::string& name, std::string_view bytes) {
  std::ofstream out(directory / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write seed " + (directory / name).string());
}

void write_seed(const fs::path& directory, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  write_seed(directory, name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Pixels of a width x height picture: a diagonal pattern of `colours` indices,
// or noise from a fixed sequence (no long runs, so strings stay short).
std::vector<std::uint8_t> pattern(unsigned width, unsigned height, unsigned colours, bool noise = false) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    state = state * 1103515245u + 12345u;
    const unsigned x = static_cast<unsigned>(i % width), y = static_cast<unsigned>(i / width);
    pixels[i] = static_cast<std::uint8_t>((noise ? (state >> 16) : (x / 3 + y)) % colours);
  }
  return pixels;
}

// Small GIFs that reach each part of the decoder: the header variants, the
// blocks before the image, each kind of LZW stream, row placement.
void decode_gif_seeds(const fs::path& directory) {
  using qelto::test::gif_fixture;
  using qelto::test::lzw_code;
  using qelto::test::lzw_options;
  using qelto::test::simple_gif;
  int n = 0;
  auto seed = [&](const std::string& what, const std::vector<std::uint8_t>& bytes) {
    write_seed(directory, std::to_string(n++) + "-" + what + ".gif", bytes);
  };

  seed("sequential-256", simple_gif(16, 8, pattern(16, 8, 256)));
  seed("interlaced-16", simple_gif(10, 20, pattern(10, 20, 16), 4, 0, 0, true));
  seed("two-colours", simple_gif(9, 3, pattern(9, 3, 2), 1));
  seed("full-surface", simple_gif(320, 200, pattern(320, 200, 256)));
  seed("offset-image", simple_gif(40, 30, pattern(40, 30, 8), 3, 300, 190));
  seed("right-edge-1535", gif_fixture().header().screen(1536, 2, 0x80).colour_table(2)
                              .image(1000, 0, 536, 2).pixels(2, pattern(536, 2, 2)).trailer().bytes());
  seed("no-global-table", gif_fixture().header("GIF87a").screen(8, 2, 0x03).image(0, 0, 8, 2)
                              .pixels(4, pattern(8, 2, 16)).trailer().bytes());
  seed("extensions", gif_fixture().header().screen(8, 4, 0x82).colour_table(8)
                         .extension(0xF9, {{0x01, 0x0A, 0x00, 0x03}})
                         .extension(0xFE, {{'h', 'i'}, std::vector<std::uint8_t>(255, 'c')})
                         .extension(0xFF, {{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {1, 0, 0}})
                         .extension(0x01, {std::vector<std::uint8_t>(12, 0), {'t'}})
                         .image(0, 0, 8, 4).pixels(3, pattern(8, 4, 8)).trailer().bytes());
  seed("no-leading-clear", gif_fixture().header().screen(12, 4, 0x81).colour_table(4).image(0, 0, 12, 4)
                               .pixels(2, pattern(12, 4, 4), {255}, lzw_options{false, true, true}).trailer().bytes());
  seed("full-table-no-clear", gif_fixture().header().screen(64, 64, 0x87).colour_table(256).image(0, 0, 64, 64)
                                  .pixels(8, pattern(64, 64, 256, true), {255}, lzw_options{true, true, false})
                                  .trailer().bytes());
  seed("no-end-code", gif_fixture().header().screen(8, 8, 0x81).colour_table(4).image(0, 0, 8, 8)
                          .pixels(2, pattern(8, 8, 4), {255}, lzw_options{true, false, true}).trailer().bytes());
  seed("one-byte-blocks", gif_fixture().header().screen(20, 10, 0x83).colour_table(16).image(0, 0, 20, 10)
                              .pixels(4, pattern(20, 10, 16), {1}).trailer().bytes());
  seed("long-runs", gif_fixture().header().screen(200, 50, 0x81).colour_table(4).image(0, 0, 200, 50)
                        .pixels(2, std::vector<std::uint8_t>(200 * 50, 1), {7, 255}).trailer().bytes());
  // clear, clear, 1, then the code equal to next-code, end
  seed("two-clears-next-code", gif_fixture().header().screen(4, 1, 0x81).colour_table(4).image(0, 0, 4, 1)
                                   .image_data(2, {{4}, {4}, {1}, {6}, {5}}).trailer().bytes());
  seed("clear-then-end", gif_fixture().header().screen(4, 1, 0x81).colour_table(4).image(0, 0, 4, 1)
                             .image_data(2, {{4}, {5}}).trailer().bytes());
  seed("bad-code", gif_fixture().header().screen(4, 1, 0x81).colour_table(4).image(0, 0, 4, 1)
                       .image_data(2, {{4}, {1}, {7}, {5}}).trailer().bytes());
  seed("min-code-12", gif_fixture().header().screen(4, 1, 0x81).colour_table(4).image(0, 0, 4, 1)
                          .image_data(12, {{4096, 13}, {1, 13}}).trailer().bytes());
  seed("width-0", gif_fixture().header().screen(4, 4, 0x81).colour_table(4).image(0, 0, 0, 4)
                      .image_data(2, {{4}, {1}, {5}}).trailer().bytes());
  seed("local-table", gif_fixture().header().screen(4, 1, 0x81).colour_table(4).image(0, 0, 4, 1, 0x81)
                          .colour_table(4).image_data(2, {{4}, {1}, {5}}).trailer().bytes());
  seed("trailer-first", gif_fixture().header().screen(4, 1, 0x81).colour_table(4).trailer().bytes());
  std::vector<std::uint8_t> cut = simple_gif(32, 32, pattern(32, 32, 16, true), 4);
  cut.resize(cut.size() / 2);
  seed("truncated", cut);
}

// Key sequences and stream input for the field parser and the line editor,
// each behind console_fuzzer's two control bytes: as keys on an 80- and a
// 40-column screen, and as standard input.
void console_seeds(const fs::path& directory) {
  const std::vector<std::string> seeds = {
      "out/\r",
      "  gifs/  \n",
      "\"a, b \"\r\n",
      "\"unclosed\r",
      "a,b\rplain\r",
      "\"q\" tail\r",
      "abc\x1b[D\x1b[Dx\r",
      "abc\x1b[H\x1b[2~yz\x1b[F!\r",
      "abcd\x7f\x7f\x1b[3~\x1bOH\x1b[3~\r",
      "x\ty\t\r",
      "gone\x1b\r",
      "typed\x03",
      "\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOD\x1bOC\x1b[1;5C\r",
      std::string(300, 'w') + "\r",
      "first\rsecond\r\nthird\n\nfifth",
      "\x1b[9999999999999999~\r",  // the longest parameter a key sequence keeps
  };
  const std::string controls[] = {std::string("\x00\x00", 2), std::string("\x03\x17", 2),
                                  std::string("\x20\x00", 2)};
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    for (std::size_t c = 0; c < std::size(controls); ++c) {
      write_seed(directory, "seed-" + std::to_string(i) + "-" + std::to_string(c), controls[c] + seeds[i]);
    }
  }
}

// Save paths for the data channel's name forming, behind name_fuzzer's
// control byte: from an ordinary current directory and from one near the
// path limit.
void name_seeds(const fs::path& directory) {
  const std::vector<std::string> seeds = {
      "",
      "out/",
      "C:\\GAME\\",
      "c:x",
      "a\\b/c\\",
      "./../x/",
      "bad*name?",
      "semi;colon+=",
      "quote\"",
      std::string("ctl\x01", 4),
      "\xe4\xf6\xfc/",
      std::string(5000, 'p') + "/",
      "//double//slash\\\\",
  };
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    write_seed(directory, "seed-" + std::to_string(i) + "-0", "\x01" + seeds[i]);
    write_seed(directory, "seed-" + std::to_string(i) + "-1", "\x04" + seeds[i]);
  }
}

}  // namespace

// A small file of every format the image input reads, a 16-bit PNG and PNM,
// PSDs and Aseprite sprites of the writers' kinds, and a TGA without its footer (named by byte 0's bit 7); byte 0 of an input
// is the fuzzer's choice of fitting.
void image_input_seeds(const fs::path& directory) {
  const auto picture = qelto::test::gradient_picture(40, 30);
  auto seed = [&](const std::string& name, const std::vector<std::uint8_t>& bytes,
                  std::initializer_list<std::uint8_t> choices = {0, 0x25}) {
    for (const std::uint8_t settings : choices) {
      std::vector<std::uint8_t> input = {settings};
      input.insert(input.end(), bytes.begin(), bytes.end());
      write_seed(directory, std::to_string(settings) + "-" + name, input);
    }
  };
  for (const auto& f : qelto::test::one_of_each_format(picture.get())) seed(f.name, f.bytes);
  auto bare_tga = qelto::test::tga_bytes(picture.get());
  bare_tga.resize(bare_tga.size() - 26);
  seed("bare.tga", bare_tga, {0x80, 0xA5});
  seed("deep.pgm", qelto::test::pnm_bytes(picture.get(), 65535));
  // The artists' files: a PSD of PackBits channels with a transparency, an
  // indexed PSD, a 16-bit grey PSB, the two-layer Aseprite sprite and an
  // indexed one.
  seed("packbits.psd", qelto::test::psd_file({.channels = 4, .width = 3, .height = 2,
                                              .layers = {0, 0, 0, 2, 0xFF, 0xFF, 0, 0, 0, 0}, .compression = 1,
                                              .data = {0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 4, 0, 2,
                                                       0xFE, 1, 0xFE, 2, 0xFE, 3, 0xFE, 4, 0xFE, 5, 0xFE, 6,
                                                       0x02, 7, 8, 9, 0xFE, 8}}));
  std::vector<std::uint8_t> table(768, 0);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = std::uint8_t(i * 7);
  seed("indexed.psd", qelto::test::psd_file({.channels = 1, .width = 3, .height = 2, .mode = 2, .colour_data = table,
                                             .resources = {'8', 'B', 'I', 'M', 0x04, 0x17, 0, 0, 0, 0, 0, 2, 0, 2},
                                             .data = {1, 2, 0, 3, 2, 1}}));
  seed("grey.psb", qelto::test::psd_file({.version = 2, .channels = 1, .width = 2, .height = 2, .bits = 16,
                                          .mode = 1, .data = {1, 2, 3, 4, 5, 6, 7, 8}}));
  seed("layers.aseprite", qelto::test::aseprite_file(qelto::test::two_layer_sprite(24, 16).sprite));
  seed("indexed.aseprite", qelto::test::aseprite_file({.width = 3, .height = 2, .bits = 8, .transparent = 2,
                                                       .layers = {{.flags = 9}, {}},
                                                       .cels = {{.width = 3, .height = 2, .pixels = {0, 1, 2, 1, 0, 2}},
                                                                {.layer = 1, .x = 1, .kind = 2, .width = 2, .pixels = {2, 1}}},
                                                       .palette = {{0, 0, 0, 255}, {200, 100, 50, 128}, {9, 9, 9, 255}}}));
  VipsImage* deep = nullptr;
  if (vips_colourspace(picture.get(), &deep, VIPS_INTERPRETATION_RGB16, nullptr) == 0) {
    const qelto::pictures::vips_image_ptr owned(deep);
    seed("deep.png", qelto::test::encode_as(deep, ".png"));
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <directory>\n");
    return 2;
  }
  try {
    const fs::path root = argv[1];
    for (const char* part : {"decode_gif", "console", "name", "image_input"}) fs::create_directories(root / part);
    decode_gif_seeds(root / "decode_gif");
    console_seeds(root / "console");
    name_seeds(root / "name");
    image_input_seeds(root / "image_input");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
