// The PSD reader: ImageMagick's PSDs (RGB, grey, CMYK, 8 and 16 bits,
// PackBits and raw, with transparency, layered) against the picture they
// were made from; small hand-made files for the refusals; a mutation loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/operation_error.h"
#include "support/mutations.h"
#include "pictures/psd_reader.h"
#include "support/artist_files.h"
#include "support/file_bytes.h"
#include "support/image_fixtures.h"
#include "support/imagemagick.h"
#include "support/temp_dir.h"

namespace qelto {
namespace {

using bytes = std::vector<std::uint8_t>;
using pictures::read_psd;

using test::psd_file;
using test::psd_spec;

// Turns a read into one comparable string: "decoded", or the message of the operation_error that
// refused the file. Any other exception passes through and fails the calling test. The refusal
// test compares these strings, while the mutation loop only needs the call to end in one of the
// two ways.
std::string outcome_of(const bytes& file) {
  try {
    read_psd(file, "art.psd");
    return "decoded";
  } catch (const pictures::operation_error& e) {
    return e.what();
  }
}

// ---------------------------------------------------------------------------
// Hand-made files

TEST(PsdReader, HandMadeFilesGiveTheirPixels) {
  // The file's data is planar and the wanted pixels are interleaved. In "RGB raw" the bytes 10, 20
  // are the reds of two pixels, 30, 40 their greens and 50, 60 their blues, so the first pixel is
  // (10, 30, 50) and alpha 255 is filled in.
  struct sample {
    std::string what;
    psd_spec spec;
    bytes want;  // RGBA
  };
  // The layer section of a flattened image with a transparency: layer info
  // of 2 bytes, a count of -1.
  const bytes negative_count = {0, 0, 0, 2, 0xFF, 0xFF, 0, 0, 0, 0};
  // The table is planar too: 256 reds, then 256 greens, then 256 blues. Entry 1 therefore lies at
  // offsets 1, 257 and 513, and the entries left at zero are black.
  bytes indexed_table(768, 0);
  indexed_table[1] = 9, indexed_table[256 + 1] = 8, indexed_table[512 + 1] = 7;
  // Some values need working out. In "CMYK raw" the second pixel has magenta 128 but black 0, and
  // full black ink wins, giving (0, 0, 0). In "16 bits" 0x8000 becomes 128 and 0x0080 becomes 0.
  // The PackBits data opens with three row lengths of two bytes each (2, 2, 3); its last row is a
  // literal, where 0x01 announces the two bytes 7 and 6. In "indexed" pixel 2 comes back as four
  // zeros, while pixel 0 is black but opaque.
  const std::vector<sample> samples = {
      {"RGB raw", {.data = {10, 20, 30, 40, 50, 60}}, {10, 30, 50, 255, 20, 40, 60, 255}},
      {"grey raw", {.channels = 1, .mode = 1, .data = {7, 200}}, {7, 7, 7, 255, 200, 200, 200, 255}},
      // A fourth channel without a negative layer count: a mask, not shown.
      {"RGB and a spare channel", {.channels = 4, .data = {1, 2, 3, 4, 5, 6, 0, 0}}, {1, 3, 5, 255, 2, 4, 6, 255}},
      {"RGB with transparency", {.channels = 4, .layers = negative_count, .data = {1, 2, 3, 4, 5, 6, 128, 0}},
       {1, 3, 5, 128, 2, 4, 6, 0}},
      // Inverted CMYK: 255 is no ink. No ink at all is white; full black ink is black.
      {"CMYK raw", {.channels = 4, .mode = 4, .data = {255, 255, 255, 128, 255, 255, 255, 0}},
       {255, 255, 255, 255, 0, 0, 0, 255}},
      {"CMYK, some magenta", {.channels = 4, .mode = 4, .data = {255, 255, 255, 128, 255, 255, 255, 255}},
       {255, 255, 255, 255, 255, 128, 255, 255}},
      {"16 bits", {.width = 1, .bits = 16, .data = {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x80}}, {255, 128, 0, 255}},
      // PackBits: each channel's row is a repeat of 2 (FF = -1) of one byte.
      {"PackBits", {.compression = 1, .data = {0, 2, 0, 2, 0, 3, 0xFF, 9, 0xFF, 8, 0x01, 7, 6}}, {9, 8, 7, 255, 9, 8, 6, 255}},
      {"a PSB", {.version = 2, .data = {10, 20, 30, 40, 50, 60}}, {10, 30, 50, 255, 20, 40, 60, 255}},
      // Entry 1 is (9, 8, 7); entry 2 is made clear by resource 1047.
      {"indexed", {.channels = 1, .width = 3, .mode = 2, .colour_data = indexed_table,
                   .resources = {'8', 'B', 'I', 'M', 0x04, 0x17, 0, 0, 0, 0, 0, 2, 0, 2}, .data = {1, 2, 0}},
       {9, 8, 7, 255, 0, 0, 0, 0, 0, 0, 0, 255}},
  };
  for (const sample& s : samples) {
    // The try sits inside the loop so that a refused sample is reported under its own name and the
    // remaining ones still run.
    try {
      EXPECT_EQ(read_psd(psd_file(s.spec), "art.psd").pixels, s.want) << s.what;
    } catch (const pictures::operation_error& e) {
      ADD_FAILURE() << s.what << ": " << e.what();
    }
  }
}

TEST(PsdReader, DamagedAndUnreadFilesAreRefusedWithAWayOut) {
  const psd_spec ok = {.data = {10, 20, 30, 40, 50, 60}};
  // Works on a copy of the good spec, so no change leaks from one case into the next.
  auto with = [&](auto change) {
    psd_spec s = ok;
    change(s);
    return psd_file(s);
  };
  // Version info (1057): +0 u32 version, +4 has real merged data = 0.
  const bytes not_real = {'8', 'B', 'I', 'M', 0x04, 0x21, 0, 0, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0};
  struct refusal {
    std::string what;
    bytes file;
    // Only the start of the message, so an entry may stop before the advice that follows.
    std::string want;
  };
  // A few entries depend on byte positions. The header takes 26 bytes, so a cut at 20 falls inside
  // it. With an empty colour table the resource length occupies bytes 30 to 33, and 0x7F in the
  // last one claims 127 bytes, more than the file has left. For rows two pixels wide, 0xFE repeats
  // its byte three times, one too many, and a lone 0x80 is a PackBits no-op that makes nothing.
  // "too many pixels" is a version 2 file because the limit of 30000 a side would otherwise refuse
  // it first.
  const std::vector<refusal> refusals = {
      {"bitmap", with([](psd_spec& s) { s.mode = 0; s.channels = 1; s.bits = 1; }),
       "art.psd: a PSD in bitmap mode, which movingdat does not read (it reads grey, indexed colour, RGB and CMYK); "
       "convert it first: `convert 'art.psd[0]' OUT.png` writes its flattened image"},
      {"indexed without its table", with([](psd_spec& s) { s.mode = 2; s.channels = 1; }),
       "art.psd: the PSD header is damaged: an indexed image's colour table of 0 bytes, want 768"},
      {"indexed of 16 bits", with([](psd_spec& s) { s.mode = 2; s.channels = 1; s.bits = 16; s.colour_data.assign(768, 0); }),
       "art.psd: the PSD header is damaged: an indexed image of 16 bits a channel"},
      {"Lab", with([](psd_spec& s) { s.mode = 9; }), "art.psd: a PSD in Lab mode, which movingdat does not read"},
      {"32 bits", with([](psd_spec& s) { s.bits = 32; }), "art.psd: a PSD of 32 bits a channel, which movingdat does not read"},
      {"ZIP", with([](psd_spec& s) { s.compression = 2; }), "art.psd: a PSD whose flattened image is ZIP-compressed, which movingdat does not read"},
      {"no real flattened image", with([&](psd_spec& s) { s.resources = not_real; }),
       "art.psd: the PSD holds no flattened image (it was saved without \"maximize compatibility\"); save it again with "
       "that on, or flatten its layers: `convert art.psd -delete 0 -background none -flatten OUT.png`"},
      {"version 3", with([](psd_spec& s) { s.version = 3; }), "art.psd: the PSD header is damaged: version 3, want 1 or 2"},
      {"no channels", with([](psd_spec& s) { s.channels = 0; }), "art.psd: the PSD header is damaged: 0 channels, want 1 to 56"},
      {"RGB of two channels", with([](psd_spec& s) { s.channels = 2; }), "art.psd: the PSD header is damaged: 2 channels for 3 colours"},
      {"40000 wide", with([](psd_spec& s) { s.width = 40000; }), "art.psd: the PSD header is damaged: 40000 x 1 pixels, above 30000 a side"},
      {"too many pixels", with([](psd_spec& s) { s.version = 2; s.width = s.height = 100000; }), "art.psd: too large to decode: 100000 x 100000 pixels"},
      {"raw data cut short", with([](psd_spec& s) { s.data.pop_back(); }), "art.psd: truncated (the PSD ends inside its image data)"},
      {"row lengths cut short", with([](psd_spec& s) { s.compression = 1; s.data = {0, 2, 0}; }), "art.psd: truncated (the PSD ends inside its row lengths)"},
      {"PackBits rows cut short", with([](psd_spec& s) { s.compression = 1; s.data = {0, 2, 0, 2, 0, 2, 0xFF, 9}; }),
       "art.psd: truncated (the PSD ends inside its image data)"},
      {"a PackBits row making too much", with([](psd_spec& s) { s.compression = 1; s.data = {0, 2, 0, 2, 0, 2, 0xFE, 9, 0xFF, 8, 0xFF, 7}; }),
       "art.psd: the PSD header is damaged: a PackBits row makes more than its row"},
      {"a PackBits row making too little", with([](psd_spec& s) { s.compression = 1; s.data = {0, 1, 0, 2, 0, 2, 0x80, 0xFF, 8, 0xFF, 7}; }),
       "art.psd: the PSD header is damaged: a PackBits row ends before its row is made"},
      {"a section past the end", [&] { bytes b = psd_file(ok); b[33] = 0x7F; return b; }(), "art.psd: truncated (the PSD ends inside its image resources)"},
      {"a header cut short", [&] { bytes b = psd_file(ok); b.resize(20); return b; }(), "art.psd: truncated (the PSD ends inside its header)"},
  };
  // The unchanged file has to decode, or the refusals below could come from the base file and not
  // from the change made to it.
  ASSERT_EQ(outcome_of(psd_file(ok)), "decoded");
  for (const refusal& r : refusals) {
    const std::string got = outcome_of(r.file);
    EXPECT_TRUE(got.starts_with(r.want)) << r.what << ": have \"" << got << "\", want \"" << r.want << "...\"";
  }
}

// ---------------------------------------------------------------------------
// ImageMagick's PSDs against the picture they were made from

TEST(PsdReader, ImageMagicksPsdsGiveThePictureTheyWereMadeFrom) {
  if (test::convert_program().empty()) GTEST_SKIP() << "no ImageMagick convert on PATH";
  test::temp_dir dir;
  // Width and height differ, so a reader that swaps them is caught by the size checks.
  const auto picture = test::gradient_picture(37, 23);
  test::write_file(dir / "in.png", test::encode_as(picture.get(), ".png"));
  // A second and third picture, for the layers of a layered file.
  const auto other = test::gradient_picture(23, 37);
  // Its sides are those of the first picture swapped, so returning this layer in place of the
  // flattened image fails the size checks.
  test::write_file(dir / "other.png", test::encode_as(other.get(), ".png"));
  pictures::vips_image_ptr with_alpha;
  {
    VipsImage* a = nullptr;
    // Adds a fourth band holding 100 in every pixel, the alpha that the transparency kind expects
    // back.
    ASSERT_EQ(vips_bandjoin_const1(picture.get(), &a, 100.0, nullptr), 0);
    with_alpha.reset(a);
  }
  test::write_file(dir / "alpha.png", test::encode_as(with_alpha.get(), ".png"));
  std::size_t size = 0;
  // Gives the pixels as interleaved bytes, three to a pixel, in a buffer the caller must release
  // with g_free. They are copied into the vector first.
  void* raw = vips_image_write_to_memory(picture.get(), &size);
  const bytes rgb(static_cast<std::uint8_t*>(raw), static_cast<std::uint8_t*>(raw) + size);
  g_free(raw);

  struct kind {
    std::string what;
    std::vector<std::string> args;  // before the output
    // The largest difference allowed in any colour channel. Alpha has no tolerance.
    int tolerance;
    // When set, all three channels are compared with one luma computed from the source pixel.
    bool grey = false;
    int alpha = 255;
  };
  // The transparency kind allows no difference although its alpha is 100, so the colours must come
  // back as they were, not multiplied by alpha.
  const std::vector<kind> kinds = {
      {"RGB, 8 bits, PackBits", {"in.png", "-depth", "8"}, 0},
      {"RGB, 8 bits, raw", {"in.png", "-depth", "8", "-compress", "None"}, 0},
      {"RGB, 16 bits", {"in.png", "-depth", "16"}, 0},
      {"grey, 8 bits", {"in.png", "-colorspace", "Gray", "-depth", "8"}, 1, true},
      {"RGB with transparency", {"alpha.png", "-depth", "8"}, 0, false, 100},
      {"CMYK, 8 bits", {"in.png", "-colorspace", "CMYK", "-depth", "8"}, 2},
      {"CMYK, 16 bits", {"in.png", "-colorspace", "CMYK", "-depth", "16"}, 1},
      // The first image is the flattened one, the others its layers.
      {"layered", {"in.png", "other.png", "-depth", "8"}, 0},
  };
  for (const kind& k : kinds) {
    std::vector<std::string> args = k.args;
    args.push_back("out.psd");
    // Every kind writes the same out.psd. Stopping here on a failed conversion keeps the previous
    // kind's file from being read in its place.
    ASSERT_EQ(test::run_convert(dir.path(), args), "") << k.what;
    pictures::rgba_image image;
    try {
      image = read_psd(test::read_file(dir / "out.psd"), "out.psd");
    } catch (const pictures::operation_error& e) {
      ADD_FAILURE() << k.what << ": " << e.what();
      continue;
    }
    // These two stop the test because the loop below indexes the decoded pixels by the source's
    // count, 37 x 23 = 851. A smaller image would be read past its end.
    ASSERT_EQ(image.width, 37) << k.what;
    ASSERT_EQ(image.height, 23) << k.what;
    // Keeps the largest difference over the whole image, so a bad kind gives one colour failure
    // and not one for each channel value.
    int worst = 0;
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
      for (int c = 0; c < 3; ++c) {
        // The grey ImageMagick makes: Rec. 709 luma of the sRGB values.
        const int want = k.grey ? int(0.2126 * rgb[i * 3] + 0.7152 * rgb[i * 3 + 1] + 0.0722 * rgb[i * 3 + 2] + 0.5) : rgb[i * 3 + c];
        worst = std::max(worst, std::abs(int(image.pixels[i * 4 + c]) - want));
      }
      EXPECT_EQ(image.pixels[i * 4 + 3], k.alpha) << k.what << ": pixel " << i;
    }
    EXPECT_LE(worst, k.tolerance) << k.what << ": a channel differs by " << worst;
  }
}

// ---------------------------------------------------------------------------
// Every flipped byte and every cut: a picture or a refusal, never a crash

TEST(PsdReader, MutatedFilesEndInAResult) {
  const bytes negative_count = {0, 0, 0, 2, 0xFF, 0xFF, 0, 0, 0, 0};
  // The same resource as in the refusal test, but with the merged data byte set to 1, so the
  // reader goes on to the image data. The final 0 pads the five bytes to an even length.
  const bytes version_info = {'8', 'B', 'I', 'M', 0x04, 0x21, 0, 0, 0, 0, 0, 5, 0, 0, 0, 1, 1, 0};
  // The two specs cover different paths. The first is a PackBits RGB file with transparency and a
  // resource: 4 channels of 2 rows need 8 row lengths, and each row is 0xFE and a byte, a repeat
  // of 3 for the width of 3. The second is a raw 16-bit grey PSB, 2 x 2 pixels of 2 bytes.
  const std::vector<psd_spec> specs = {
      {.channels = 4, .width = 3, .height = 2, .resources = version_info, .layers = negative_count, .compression = 1,
       .data = {0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2,
                0xFE, 1, 0xFE, 2, 0xFE, 3, 0xFE, 4, 0xFE, 5, 0xFE, 6, 0xFE, 7, 0xFE, 8}},
      {.version = 2, .channels = 1, .width = 2, .height = 2, .bits = 16, .mode = 1, .data = {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const psd_spec& spec : specs) {
    const bytes file = psd_file(spec);
    // Were the starting file refused, its mutations might all stop at that same refusal and never
    // reach the decoding code.
    ASSERT_EQ(outcome_of(file), "decoded");
    // The outcome is dropped on purpose, since a changed byte may still leave a readable picture.
    // What fails the test is a crash or an exception other than operation_error.
    test::for_each_mutation(file, [](const bytes& b) { (void)outcome_of(b); });
  }
}

}  // namespace
}  // namespace qelto
