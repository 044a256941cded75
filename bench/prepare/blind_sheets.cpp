/*
 * Builds shuffled comparison sheets by writing each result as a PPM panel and running
 * ImageMagick's montage and convert over them. Each add makes one finished PNG and appends its
 * label and method lines to key_, so write_key belongs after the last add or the key lacks sheets.
 * The panels and half sheets in the scratch directory have fixed names, and the next add
 * overwrites them.
 */
#include "blind_sheets.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

#include "processes.h"

namespace qelto::bench {
namespace {

namespace fs = std::filesystem;
using args = std::vector<std::string>;

// The middle crop: 104 x 64 pixels, 312 x 192 at 3 x.
const std::string kCrop = "104x64+108+68";

void write_ppm(const fs::path& path, const rgb_picture& p) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << p.width << ' ' << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size()));
  if (!out) throw std::runtime_error(path.string() + ": cannot write");
}

// Bytes that are not letters or digits become dashes, so "photo 1.jpg" gives "photo-1-jpg". Names
// that differ only in such bytes would share one sheet file.
std::string file_name(const std::string& name) {
  std::string file;
  for (char c : name) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  return file;
}

}  // namespace

blind_sheets::blind_sheets(fs::path dir, fs::path scratch) : dir_(std::move(dir)), scratch_(std::move(scratch)) {
  fs::create_directories(dir_);
}

void blind_sheets::add(const std::string& name, const fs::path& source, const std::vector<sheet_panel>& results) {
  const std::string sheet = file_name(name);
  std::vector<sheet_panel> order = results;
  std::mt19937 shuffle(static_cast<std::mt19937::result_type>(std::hash<std::string>{}(name)));
  std::shuffle(order.begin(), order.end(), shuffle);
  args whole = {"/usr/bin/montage", "-label", "source", source.string()};
  args crops = {"/usr/bin/montage", "-label", "source",
                "(", source.string(), "-crop", kCrop, "+repage", "-filter", "point", "-resize", "300%", ")"};
  for (std::size_t n = 0; n < order.size(); ++n) {
    const std::string label(1, static_cast<char>('A' + n));
    const fs::path panel = scratch_ / ("panel-" + label + ".ppm");
    write_ppm(panel, *order[n].picture);
    whole = joined(whole, {"-label", label, panel.string()});
    // The parentheses confine the crop and the enlargement to this panel; without them they would
    // also act on the panels read before it.
    crops = joined(crops, {"-label", label, "(", panel.string(), "-crop", kCrop, "+repage", "-filter",
                                "point", "-resize", "300%", ")"});
    key_.push_back(sheet + "\t" + label + "\t" + order[n].method);
  }
  const fs::path top = scratch_ / "sheet-whole.png";
  const fs::path bottom = scratch_ / "sheet-crops.png";
  const args layout = {"-pointsize", "14", "-geometry", "+4+4", "-tile", "4x", "-background", "white"};
  run_timed(joined(joined(whole, layout), {top.string()}));
  run_timed(joined(joined(crops, layout), {bottom.string()}));
  // A full row of crops is 4 x (312 + 8) = 1,280 pixels wide against 1,312 for the whole pictures;
  // the white background fills the rest.
  run_timed({"/usr/bin/convert", top.string(), bottom.string(), "-background", "white", "-append",
             (dir_ / (sheet + ".png")).string()});
}

void blind_sheets::write_key() const {
  std::ofstream out(dir_ / "key.tsv");
  out << "sheet\tlabel\tmethod\n";
  for (const std::string& line : key_) out << line << '\n';
  if (!out) throw std::runtime_error((dir_ / "key.tsv").string() + ": cannot write");
}

}  // namespace qelto::bench
