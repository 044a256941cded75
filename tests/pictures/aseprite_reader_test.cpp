// The Aseprite reader: small sprites made by the test support's writer,
// each composited as Aseprite shows its first frame (layers, groups,
// opacity, z-index, the three depths, zlib cels), the refusals, and a
// mutation loop over the two-layer sprite.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pictures/aseprite_reader.h"
#include "pictures/operation_error.h"
#include "support/mutations.h"
#include "support/artist_files.h"

namespace qelto {
namespace {

using bytes = std::vector<std::uint8_t>;
using pictures::read_aseprite;
using test::ase_cel;
using test::ase_layer;
using test::ase_sprite;

// Reduces a read to one string, so that the refusal table and the mutation loop can treat success
// and failure alike. Only operation_error is caught: an exception of another type leaves this
// function and fails the test that called it, which is what makes a wrong kind of failure visible.
std::string outcome_of(const bytes& file) {
  try {
    read_aseprite(file, "art.aseprite");
    return "decoded";
  } catch (const pictures::operation_error& e) {
    return e.what();
  }
}

// A 2 x 1 RGBA sprite of these layers and cels.
ase_sprite sprite(std::vector<ase_layer> layers, std::vector<ase_cel> cels, unsigned bits = 32) {
  // Members not named here keep the defaults of ase_sprite, so a case that needs a palette, a
  // transparent index or other header flags sets them on the returned sprite.
  return {.width = 2, .height = 1, .bits = bits, .layers = std::move(layers), .cels = std::move(cels)};
}

// The pixels must hold width x 1 pixels at the sprite's depth: for the default width of 2 that is
// 8 bytes at 32 bits, 4 at 16 and 2 at 8. The writer is also given shorter data on purpose by some
// refusal cases.
ase_cel cel(unsigned layer, bytes pixels, unsigned width = 2) {
  return {.layer = layer, .width = width, .height = 1, .pixels = std::move(pixels)};
}

TEST(AsepriteReader, FirstFrameCompositesAsAsepriteShowsIt) {
  // Left pixel red, right pixel blue. They differ so that a shifted or swapped pixel shows in the
  // result, which one flat colour would hide.
  const bytes red_blue = {255, 0, 0, 255, 0, 0, 255, 255};
  const bytes green = {0, 255, 0, 255, 0, 255, 0, 255};
  struct sample {
    std::string what;
    ase_sprite sprite;
    bytes want;  // RGBA
  };
  // Layers are listed from the bottom up, and a cel names its layer by its place in that list,
  // groups included: with a group at 1, the green cel belongs to layer 2, whose level of 1 puts it
  // inside the group. Cel kind 2 is zlib data. A cel at x = 1 puts red in the right column and
  // loses blue past the edge, so the left pixel stays clear.
  std::vector<sample> samples = {
      {"one raw cel", sprite({{}}, {cel(0, red_blue)}), red_blue},
      {"a zlib cel", sprite({{}}, {[&] { auto c = cel(0, red_blue); c.kind = 2; return c; }()}), red_blue},
      {"a cel placed past the canvas", sprite({{}}, {[&] { auto c = cel(0, red_blue); c.x = 1; return c; }()}), {0, 0, 0, 0, 255, 0, 0, 255}},
      {"the upper layer covers", sprite({{}, {}}, {cel(0, red_blue), cel(1, green)}), green},
      {"a hidden layer does not show", sprite({{}, {.flags = 0}}, {cel(0, red_blue), cel(1, green)}), red_blue},
      {"a reference layer does not show", sprite({{}, {.flags = 1 | 64}}, {cel(0, red_blue), cel(1, green)}), red_blue},
      {"a hidden group hides its layers", sprite({{}, {.flags = 0, .kind = 1}, {.level = 1}}, {cel(0, red_blue), cel(2, green)}), red_blue},
      {"a shown group shows them", sprite({{}, {.kind = 1}, {.level = 1}}, {cel(0, red_blue), cel(2, green)}), green},
      // Green at 102 / 255 over red: 153 red, 102 green.
      {"a layer's opacity", sprite({{}, {.opacity = 102}}, {cel(0, red_blue), cel(1, green)}), {153, 102, 0, 255, 0, 102, 153, 255}},
      {"a cel's opacity", sprite({{}, {}}, {cel(0, red_blue), [&] { auto c = cel(1, green); c.opacity = 102; return c; }()}),
       {153, 102, 0, 255, 0, 102, 153, 255}},
      // On a clear canvas: the colour kept, the alpha at the opacity.
      {"opacity over nothing", sprite({{.opacity = 51}}, {cel(0, red_blue)}), {255, 0, 0, 51, 0, 0, 255, 51}},
      {"a layer's opacity the header says is not valid",
       [&] { auto s = sprite({{}, {.opacity = 0}}, {cel(0, red_blue), cel(1, green)}); s.flags = 0; return s; }(), green},
      // The lower layer's cel raised above the upper one by its z-index.
      {"a z-index", sprite({{}, {}}, {[&] { auto c = cel(0, red_blue); c.z = 1; return c; }(), cel(1, green)}), red_blue},
      {"grey and alpha", sprite({{}}, {cel(0, {100, 255, 200, 0})}, 16), {100, 100, 100, 255, 0, 0, 0, 0}},
      {"indexed, the transparent index clear", [&] {
         // The left pixel takes palette entry 1. The right one has index 0, the transparent index
         // here, and so comes out as four zero bytes and not as entry 0's 9, 9, 9.
         auto s = sprite({{}}, {cel(0, {1, 0})}, 8);
         s.palette = {{9, 9, 9, 255}, {10, 20, 30, 255}};
         return s; }(), {10, 20, 30, 255, 0, 0, 0, 0}},
      {"indexed, the background layer draws every index", [&] {
         // Same pixels and palette as the case before; only the layer's background flag (8, beside
         // 1 for visible) differs, so index 0 is now drawn as 9, 9, 9.
         auto s = sprite({{.flags = 1 | 8}}, {cel(0, {1, 0})}, 8);
         s.palette = {{9, 9, 9, 255}, {10, 20, 30, 255}};
         return s; }(), {10, 20, 30, 255, 9, 9, 9, 255}},
      {"more frames than the first", [&] { auto s = sprite({{}}, {cel(0, red_blue)}); s.frames = 3; return s; }(), red_blue},
  };
  for (const sample& s : samples) {
    try {
      // The try is inside the loop, so a sample that is refused is reported by its name and the
      // remaining ones still run.
      EXPECT_EQ(read_aseprite(test::aseprite_file(s.sprite), "art.aseprite").pixels, s.want) << s.what;
    } catch (const pictures::operation_error& e) {
      ADD_FAILURE() << s.what << ": " << e.what();
    }
  }
}

TEST(AsepriteReader, TheTwoLayerSpriteIsItsPicture) {
  // The helper returns the sprite together with the flattened picture it must give, so the
  // expected pixels do not come from the reader under test.
  const auto layered = test::two_layer_sprite(32, 20);
  EXPECT_EQ(read_aseprite(test::aseprite_file(layered.sprite), "two.aseprite").pixels, layered.picture);
}

TEST(AsepriteReader, DamagedAndUncompositedFilesAreRefusedForTheirReason) {
  const bytes red_blue = {255, 0, 0, 255, 0, 0, 255, 255};
  // The base of nearly all the refusals: one layer with one raw cel. Each case changes a copy of
  // it, so the refusal can be put down to that change.
  const ase_sprite ok = sprite({{}}, {cel(0, red_blue)});
  // Changes the description before the file is written, for faults that the writer can express.
  // Compare `patched`, which damages the finished bytes.
  auto with = [&](auto change) {
    ase_sprite s = ok;
    change(s);
    return test::aseprite_file(s);
  };
  // Overwrites one byte of the finished file and leaves the rest as written. Offsets below 128 are
  // in the file header; the first frame's 16-byte header follows, then its first chunk. So 132 is
  // in the frame's magic number, 128 + 12 in its chunk count, and 128 + 16 + 3 is the high byte of
  // the first chunk's little-endian size, where 0x40 makes the size over a billion.
  auto patched = [&](std::size_t at, std::uint8_t v) {
    bytes b = test::aseprite_file(ok);
    b[at] = v;
    return b;
  };
  const std::string hint = "; export its first frame as a PNG first: `aseprite -b art.aseprite --frame-range 0,0 --save-as OUT.png`";
  // `want` is only the start of the message, so a case may leave out a long ending such as the
  // export hint.
  struct refusal {
    std::string what;
    bytes file;
    std::string want;
  };
  const std::vector<refusal> refusals = {
      {"multiply", with([](ase_sprite& s) { s.layers[0].blend = 1; }),
       "art.aseprite: an Aseprite file with a layer blended by multiply, which movingdat does not composite" + hint},
      {"a tilemap", with([](ase_sprite& s) { s.layers[0].kind = 2; }), "art.aseprite: an Aseprite file with a tilemap layer"},
      {"a group's opacity", with([](ase_sprite& s) { s.flags = 3; s.layers = {{.kind = 1, .opacity = 100}, {.level = 1}}; s.cels[0].layer = 1; }),
       "art.aseprite: an Aseprite file with a group of its own opacity or blend mode"},
      {"a linked cel", with([](ase_sprite& s) { s.cels[0].kind = 1; }), "art.aseprite: the Aseprite file is damaged: a cel of the first frame links to another frame"},
      {"a cel before its layer", with([](ase_sprite& s) { s.cels[0].layer = 3; }), "art.aseprite: the Aseprite file is damaged: a cel of layer 3, before that layer"},
      {"a raw cel short of its size", with([](ase_sprite& s) { s.cels[0].pixels.pop_back(); }),
       "art.aseprite: the Aseprite file is damaged: a raw cel holds fewer bytes than its 2 x 1"},
      {"a zlib cel short of its size", with([](ase_sprite& s) { s.cels[0].kind = 2; s.cels[0].pixels.resize(5); }),
       "art.aseprite: the Aseprite file is damaged: a cel's compressed data makes fewer bytes than its 2 x 1"},
      {"damaged zlib data", [&] {
         // The writer must produce the 78 DA header for this case, because the search result is
         // used without a check. Zeroing its first byte breaks the zlib header itself, so
         // decompression fails at once instead of running short of data.
         ase_sprite s = ok;
         s.cels[0].kind = 2;
         bytes b = test::aseprite_file(s);
         // zlib's header (78 DA at level 9) made wrong.
         const bytes mark = {0x78, 0xDA};
         *std::search(b.begin(), b.end(), mark.begin(), mark.end()) = 0x00;
         return b; }(), "art.aseprite: the Aseprite file is damaged: a cel's compressed data is damaged"},
      {"an index outside the palette", [&] {
         // The transparent index is moved to 9 so that neither pixel is clear by that rule. Index
         // 0 is inside the one-colour palette; index 5 is the one refused.
         ase_sprite s = sprite({{}}, {cel(0, {5, 0})}, 8);
         s.transparent = 9;
         s.palette = {{1, 2, 3, 255}};
         return test::aseprite_file(s); }(), "art.aseprite: an Aseprite colour index (5) outside its palette (1 colours)"},
      {"24 bits a pixel", patched(12, 24), "art.aseprite: the Aseprite file is damaged: 24 bits a pixel, want 8, 16 or 32"},
      {"a wrong magic number", patched(4, 0), "art.aseprite: the Aseprite file is damaged: its magic number is not A5E0"},
      {"a wrong frame magic number", patched(132, 0), "art.aseprite: the Aseprite file is damaged: its first frame's magic number is not F1FA"},
      {"a chunk past its frame", patched(128 + 16 + 3, 0x40), "art.aseprite: the Aseprite file is damaged: a chunk runs past its frame"},
      {"more chunks than there are", patched(128 + 12, 9), "art.aseprite: the Aseprite file is damaged: its first frame holds fewer chunks than it says"},
      {"a header cut short", [&] { bytes b = test::aseprite_file(ok); b.resize(100); return b; }(),
       "art.aseprite: truncated (the Aseprite file ends inside its header)"},
      {"a frame cut short", [&] { bytes b = test::aseprite_file(ok); b.pop_back(); return b; }(),
       "art.aseprite: truncated (the Aseprite file ends inside its first frame)"},
      {"65535 x 65535", [&] { bytes b = test::aseprite_file(ok); b[8] = b[9] = b[10] = b[11] = 0xFF; return b; }(),
       "art.aseprite: too large to decode: 65535 x 65535 pixels"},
      {"cels of too many pixels", with([](ase_sprite& s) {
         // The canvas stays 2 x 1, so only the cel's own size can be refused: 60000 x 60000 is 3.6
         // billion pixels. The cel is marked as compressed because a raw one would also be short
         // of its bytes.
         s.cels[0].kind = 2;
         s.cels[0].width = s.cels[0].height = 60000;
         s.cels[0].pixels.assign(16, 0); }),
       "art.aseprite: too large to decode: the first frame's cels hold more than 50,000,000 pixels"},
  };
  // If the unchanged sprite were refused, the cases below would prove nothing about their changes,
  // so the test stops here.
  ASSERT_EQ(outcome_of(test::aseprite_file(ok)), "decoded");
  for (const refusal& r : refusals) {
    const std::string got = outcome_of(r.file);
    // Each wanted text starts with the file name, so a file that is wrongly accepted, giving
    // "decoded", fails here too.
    EXPECT_TRUE(got.starts_with(r.want)) << r.what << ": have \"" << got << "\", want \"" << r.want << "...\"";
  }
}

// Every flipped byte and every cut: a picture or a refusal, never a crash.
TEST(AsepriteReader, MutatedFilesEndInAResult) {
  // A small sprite keeps the loop short, as each mutation is a whole read, while its two layers
  // still take the reader through compositing.
  const bytes file = test::aseprite_file(test::two_layer_sprite(6, 4).sprite);
  ASSERT_EQ(outcome_of(file), "decoded");
  // The outcome is dropped on purpose: a changed pixel byte may still decode, and a changed size
  // may be refused.
  test::for_each_mutation(file, [](const bytes& b) { (void)outcome_of(b); });
}

}  // namespace
}  // namespace qelto
