/*
 * Builds the list of outside programs to compare with, each as a name, an ordered flag, a check
 * that its tools can be run and a function from a source path to a picture. Building the list
 * starts none of them: the caller asks the check first and then calls the run function. The runs
 * that start programs write to fixed names in the scratch directory and read the picture back
 * before they return. Several share one output name, so two runs must not overlap.
 */
#include "peers.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "pictures/fixed_colours.h"
#include "processes.h"

#ifdef QELTO_PREPARE_BENCH_LIQ
#include <libimagequant.h>
#endif

namespace qelto::bench {
namespace {

namespace fs = std::filesystem;

bool runnable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// A shell command line with each path quoted.
std::string quoted(const fs::path& p) {
  // Nothing can be escaped inside single quotes, so a quote in the path closes the string, adds an
  // escaped quote and opens it again: a'b becomes 'a'\''b'.
  std::string q = "'";
  for (char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

#ifdef QELTO_PREPARE_BENCH_LIQ
rgb_picture through_libimagequant(const rgb_picture& source) {
  std::vector<std::uint8_t> rgba;
  // The library takes RGBA, so each three-byte pixel gets an alpha of 255, fully opaque.
  for (std::size_t i = 0; i < source.pixels.size(); i += 3)
    rgba.insert(rgba.end(), {source.pixels[i], source.pixels[i + 1], source.pixels[i + 2], 255});
  liq_attr* attr = liq_attr_create();
  liq_set_max_colors(attr, 16);
  liq_image* image = liq_image_create_rgba(attr, rgba.data(), source.width, source.height, 0);
  for (const gif::rgb8& c : pictures::fixed_colours())
    liq_image_add_fixed_color(image, liq_color{c.red, c.green, c.blue, 255});
  liq_result* result = nullptr;
  // No result exists yet on this path, so only the image and the attributes are released before
  // the throw.
  if (liq_image_quantize(image, attr, &result) != LIQ_OK) {
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    throw std::runtime_error("libimagequant: cannot quantize");
  }
  // The level has to be set before the remap below, which is the step that dithers.
  liq_set_dithering_level(result, 1.0f);
  std::vector<std::uint8_t> indices(std::size_t(source.width) * source.height);
  liq_write_remapped_image(result, image, indices.data(), indices.size());
  // Read after the remap, since remapping may still adjust the palette. It belongs to the result,
  // so the colours are copied out before the result is destroyed.
  const liq_palette* palette = liq_get_palette(result);
  rgb_picture out{source.width, source.height, {}};
  for (std::uint8_t i : indices) {
    const liq_color c = palette->entries[i];
    out.pixels.insert(out.pixels.end(), {c.r, c.g, c.b});
  }
  liq_result_destroy(result);
  liq_image_destroy(image);
  liq_attr_destroy(attr);
  return out;
}
#endif

}  // namespace

std::vector<peer> make_peers(const peer_tools& t) {
  std::vector<peer> peers;
  const fs::path out_gif = t.scratch / "peer.gif";
  // The inner functions capture by value, which copies the whole of t and the paths. They are
  // called after make_peers has returned, when references to its locals would dangle.
  auto convert_remap = [&](const std::string& name, const std::string& method) {
    peers.push_back({name, false, [=] { return runnable(t.convert); }, [=](const fs::path& src) {
                       run_timed({t.convert, src.string(), "-dither", method, "-remap",
                                  t.palette_gif.string(), out_gif.string()});
                       return read_picture(out_gif);
                     }});
  };
  convert_remap("IM FS", "FloydSteinberg");
  convert_remap("IM Riemersma", "Riemersma");
  const fs::path pnm_result = t.scratch / "peer-pnm.png";
  peers.push_back({"pnmremap", false,
                   [] { return runnable("/usr/bin/pnmremap") && runnable("/usr/bin/pngtopnm") && runnable("/usr/bin/pnmtopng"); },
                   [=](const fs::path& src) {
                     // The pipes need a shell, so here the paths become part of a command line and
                     // must be quoted. The other runs pass each path as an argument of its own.
                     run_timed({"/bin/sh", "-c",
                                "pngtopnm " + quoted(src) + " | pnmremap -fs -mapfile=" +
                                    quoted(t.palette_ppm) + " 2>/dev/null | pnmtopng > " + quoted(pnm_result)});
                     return read_picture(pnm_result);
                   }});
  const fs::path png = t.scratch / "peer.png";
  peers.push_back(
      {"Pillow", false,
       [] { return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; },
       [=](const fs::path& src) {
         // After -c the script sees its arguments from sys.argv[1]: the source, the palette and
         // the output, in that order. The palette is converted to mode P because quantize takes
         // its colours from a palette image.
         run_timed({"/usr/bin/python3", "-c",
                    "import sys\nfrom PIL import Image\n"
                    "pal = Image.open(sys.argv[2]).convert('P')\n"
                    "Image.open(sys.argv[1]).convert('RGB').quantize(palette=pal, "
                    "dither=Image.Dither.FLOYDSTEINBERG).save(sys.argv[3])\n",
                    src.string(), t.palette_gif.string(), png.string()});
         return read_picture(png);
       }});
  const fs::path step = t.scratch / "peer-256.gif";
  auto gifsicle = [&](const std::string& name, bool ordered, const std::string& dither) {
    peers.push_back({name, ordered,
                     [=] { return runnable("/usr/bin/gifsicle") && runnable(t.convert); },
                     [=](const fs::path& src) {
                       // gifsicle reads only GIFs, so convert first brings the source down to at
                       // most 256 colours. That loss counts as part of this peer's result.
                       run_timed({t.convert, src.string(), step.string()});
                       run_timed({"/usr/bin/gifsicle", "--use-colormap", t.palette_gif.string(),
                                  dither, step.string(), "-o", out_gif.string()});
                       return read_picture(out_gif);
                     }});
  };
  gifsicle("gifsicle", false, "--dither");
  gifsicle("gifsicle ord", true, "--dither=ordered");
#ifdef QELTO_PREPARE_BENCH_LIQ
  // This peer is compiled in and works inside the process, so there is no program to look for.
  peers.push_back({"libimagequant", false, [] { return true; },
                   [](const fs::path& src) { return through_libimagequant(read_picture(src)); }});
#endif
  return peers;
}

}  // namespace qelto::bench
