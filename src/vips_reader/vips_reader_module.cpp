// The libvips reader: the shared object movingdat loads for the files it
// leaves to libvips (vips_reader_api.h). Every call here runs libvips with
// its untrusted loaders blocked (vips_library.h); failures are caught at
// the table's edge and given back as messages.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>

#include "pictures/colour_space.h"
#include "pictures/exif_orientation.h"
#include "pictures/jpeg_reader.h"
#include "pictures/operation_error.h"
#include "pictures/screen_fit.h"
#include "pictures/vips_reader_api.h"
#include "vips_reader/vips_library.h"

namespace qelto::pictures {

struct vips_opened {
  vips_input in;
  std::string name;  // the caller's, copied
  int stored_width = 0;
  int stored_height = 0;
  int orientation = 1;

  // The pixels, decoded as they are asked for (sequentially, top to bottom),
  // reduced on load by about `reduce` (>= 1) where the format can (JPEG DCT
  // scaling by 2, 4 or 8; WebP's scaled decode); the image's size tells what
  // was done. Throws operation_error naming the file.
  vips_image_ptr load(double reduce) const;

  // "NAME: cannot read the PNG: <reason>".
  std::string decoding_failure(const std::string& reason) const {
    return name + ": cannot read the " + std::string(in.format_name) + ": " + reason;
  }
};

namespace {

using common::image_format;

constexpr int kChannels = 4;
// Images of up to this many pixels (as loaded) are decoded whole before they
// are scaled; larger PNG, JPEG and TIFF images a strip at a time.
constexpr double kDecodedWholePixels = 1'000'000;
// Shrink-on-load stops at this many times the size shown.
constexpr double kLeastLoadedSize = 1.5;
constexpr auto kSequential = VIPS_ACCESS_SEQUENTIAL;
constexpr auto kStrict = VIPS_FAIL_ON_ERROR;

// ---------------------------------------------------------------------------
// libvips' loaders (sequential, failing on any decoder error, reducing by
// about `reduce` (>= 1) where the format can; null, libvips' error set, when
// they fail)

VipsImage* load_png(VipsSource* source, double) {
  VipsImage* out = nullptr;
  return vips_pngload_source(source, &out, "access", kSequential, "fail_on", kStrict, nullptr) == 0 ? out : nullptr;
}

VipsImage* load_jpeg(VipsSource* source, double reduce) {
  VipsImage* out = nullptr;
  return vips_jpegload_source(source, &out, "access", kSequential, "fail_on", kStrict, "shrink",
                              jpeg_shrink(reduce), nullptr) == 0
             ? out
             : nullptr;
}

double jpeg_scale(double reduce) { return 1.0 / jpeg_shrink(std::max(1.0, reduce)); }

VipsImage* load_webp(VipsSource* source, double reduce) {
  VipsImage* out = nullptr;
  return vips_webpload_source(source, &out, "access", kSequential, "fail_on", kStrict, "scale",
                              1.0 / std::max(1.0, reduce), nullptr) == 0
             ? out
             : nullptr;
}

VipsImage* load_tiff(VipsSource* source, double) {
  VipsImage* out = nullptr;
  return vips_tiffload_source(source, &out, "access", kSequential, "fail_on", kStrict, nullptr) == 0 ? out : nullptr;
}

VipsImage* load_heif(VipsSource* source, double) {
  VipsImage* out = nullptr;
  return vips_heifload_source(source, &out, "access", kSequential, "fail_on", kStrict, nullptr) == 0 ? out : nullptr;
}

// The loader of each format libvips reads (its row names it:
// common/image_formats.h), the exact scale it makes for `reduce` (JPEG's DCT
// scaling; null: as the loaded image's size says), and whether it is in
// libvips' HEIF module.
struct vips_loader {
  VipsImage* (*load)(VipsSource* source, double reduce) = nullptr;
  double (*scale)(double reduce) = nullptr;
  bool heif_module = false;
};

constexpr std::array<vips_loader, common::kImageFormats> make_loaders() {
  std::array<vips_loader, common::kImageFormats> l{};
  auto at = [&l](image_format f) -> vips_loader& { return l[std::size_t(f)]; };
  at(image_format::png) = {load_png};
  at(image_format::jpeg) = {load_jpeg, jpeg_scale};
  at(image_format::webp) = {load_webp};
  at(image_format::tiff) = {load_tiff};
  at(image_format::bigtiff) = {load_tiff};
  at(image_format::heic) = {load_heif, nullptr, true};
  at(image_format::avif) = {load_heif, nullptr, true};
  return l;
}

constexpr std::array<vips_loader, common::kImageFormats> kLoaders = make_loaders();

// A row that names a libvips loader has one here, and only those.
constexpr bool every_vips_row_has_its_loader() {
  for (const common::format_row& row : common::kFormatRows)
    if ((kLoaders[std::size_t(row.format)].load != nullptr) != !row.vips_loader.empty()) return false;
  return true;
}
static_assert(every_vips_row_has_its_loader(), "every row read by libvips has its loader here");

const vips_loader& loader_of(image_format format) {
  static constexpr vips_loader kNone{};
  return format == image_format::unknown ? kNone : kLoaders[std::size_t(format)];
}

// ---------------------------------------------------------------------------
// libvips steps, each taking a reference and giving a new one

[[noreturn]] void fail(const vips_opened& r) {
  throw operation_error(r.decoding_failure(take_vips_error()));
}

template <typename Step>
vips_image_ptr step(const vips_opened& r, Step&& call) {
  VipsImage* out = nullptr;
  if (call(&out) != 0) {
    if (out != nullptr) g_object_unref(out);
    fail(r);
  }
  return vips_image_ptr(out);
}

bool is_sixteen_bit(const VipsImage* in) {
  return in->Type == VIPS_INTERPRETATION_RGB16 || in->Type == VIPS_INTERPRETATION_GREY16 ||
         in->BandFmt == VIPS_FORMAT_USHORT;
}

// sRGB (8-bit) or RGB16, with alpha when the image has one: an embedded
// profile (or CMYK) converted through lcms, anything else by libvips'
// colour-space conversion.
vips_image_ptr to_srgb(const vips_opened& r, vips_image_ptr in, std::vector<std::string>& notes) {
  const bool sixteen = is_sixteen_bit(in.get());
  const bool cmyk = in->Type == VIPS_INTERPRETATION_CMYK;
  const bool profiled = vips_image_get_typeof(in.get(), VIPS_META_ICC_NAME) != 0;
  if (cmyk || profiled) {
    VipsImage* out = nullptr;
    if (vips_icc_transform(in.get(), &out, "srgb", "embedded", TRUE, "input_profile",
                           cmyk ? "cmyk" : "srgb", "intent", VIPS_INTENT_RELATIVE, "depth",
                           sixteen ? 16 : 8, nullptr) == 0) {
      in.reset(out);
    } else {
      // A damaged profile: CMYK through the standard profile, the rest as sRGB.
      vips_error_clear();
      notes.push_back(std::string("its colour profile could not be read; its colours were taken as ") +
                      (cmyk ? "standard CMYK" : "sRGB"));
      if (cmyk)
        in = step(r, [&](VipsImage** o) {
          return vips_icc_transform(in.get(), o, "srgb", "embedded", FALSE, "input_profile", "cmyk",
                                    "intent", VIPS_INTENT_RELATIVE, "depth", sixteen ? 16 : 8, nullptr);
        });
    }
  }
  const VipsInterpretation want = sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
  in = step(r, [&](VipsImage** o) { return vips_colourspace(in.get(), o, want, nullptr); });
  // Colour bands and alpha only: extra bands (a TIFF's spot colours) are dropped.
  const int keep = vips_image_hasalpha(in.get()) ? 4 : 3;
  if (in->Bands > keep) {
    if (keep == 4) {
      // The alpha is the last band.
      vips_image_ptr colour = step(r, [&](VipsImage** o) { return vips_extract_band(in.get(), o, 0, "n", 3, nullptr); });
      vips_image_ptr alpha = step(r, [&](VipsImage** o) { return vips_extract_band(in.get(), o, in->Bands - 1, nullptr); });
      in = step(r, [&](VipsImage** o) { return vips_bandjoin2(colour.get(), alpha.get(), o, nullptr); });
    } else {
      in = step(r, [&](VipsImage** o) { return vips_extract_band(in.get(), o, 0, "n", 3, nullptr); });
    }
  }
  return in;
}

// 8-bit sRGB to linear light in 16 bits, three bands: a lookup table made
// once, from the picture library's one sRGB decode (colour_space.h).
VipsImage* linear_lut() {
  static VipsImage* const table = [] {
    const std::array<float, 256>& linear = srgb_to_linear_table();
    std::uint16_t values[256 * 3];
    for (int v = 0; v < 256; ++v)
      values[3 * v] = values[3 * v + 1] = values[3 * v + 2] =
          static_cast<std::uint16_t>(std::lround(linear[v] * 65535.0f));
    return vips_image_new_from_memory_copy(values, sizeof values, 256, 1, 3, VIPS_FORMAT_USHORT);
  }();
  return table;
}

// Scales `in` (colour as to_srgb gives it) by hscale x vscale in `light`,
// alpha premultiplied, and gives 8-bit sRGB.
vips_image_ptr resample(const vips_opened& r, vips_image_ptr in, double hscale, double vscale,
                        light_space light) {
  const VipsBandFormat stored = in->BandFmt;
  const bool alpha = vips_image_hasalpha(in.get());
  if (hscale != 1 || vscale != 1) {
    // The box average of a large shrink in 16-bit linear light (a lookup
    // table and integer sums), the rest in floating point; as vips_resize
    // does it, the box leaves at least twice the output size.
    const int hbox = std::max(1, static_cast<int>(std::floor(1 / hscale / 2)));
    const int vbox = std::max(1, static_cast<int>(std::floor(1 / vscale / 2)));
    if (light == light_space::linear && !alpha && stored == VIPS_FORMAT_UCHAR && hbox * vbox > 1) {
      in = step(r, [&](VipsImage** o) { return vips_maplut(in.get(), o, linear_lut(), nullptr); });
      in = step(r, [&](VipsImage** o) { return vips_shrink(in.get(), o, hbox, vbox, nullptr); });
      in = step(r, [&](VipsImage** o) { return vips_linear1(in.get(), o, 1 / 65535.0, 0.0, nullptr); });
      in = step(r, [&](VipsImage** o) {
        return vips_copy(in.get(), o, "interpretation", VIPS_INTERPRETATION_scRGB, nullptr);
      });
      hscale *= hbox;
      vscale *= vbox;
    } else if (light == light_space::linear) {
      in = step(r, [&](VipsImage** o) { return vips_colourspace(in.get(), o, VIPS_INTERPRETATION_scRGB, nullptr); });
    }
    if (alpha) in = step(r, [&](VipsImage** o) { return vips_premultiply(in.get(), o, nullptr); });
    const VipsKernel kernel = hscale < 1 || vscale < 1 ? VIPS_KERNEL_MITCHELL : VIPS_KERNEL_CUBIC;
    in = step(r, [&](VipsImage** o) {
      return vips_resize(in.get(), o, hscale, "vscale", vscale, "kernel", kernel, nullptr);
    });
    if (alpha) in = step(r, [&](VipsImage** o) { return vips_unpremultiply(in.get(), o, nullptr); });
    if (light == light_space::srgb)
      in = step(r, [&](VipsImage** o) { return vips_cast(in.get(), o, stored, nullptr); });
  }
  in = step(r, [&](VipsImage** o) { return vips_colourspace(in.get(), o, VIPS_INTERPRETATION_sRGB, nullptr); });
  if (!alpha) in = step(r, [&](VipsImage** o) { return vips_bandjoin_const1(in.get(), o, 255.0, nullptr); });
  return in;
}

// The window of the shown image, rendered at out_width x out_height (8-bit
// sRGB and alpha, as shown).
rgba_image to_pixels(const vips_opened& r, VipsImage* image) {
  rgba_image pixels;
  pixels.width = image->Xsize;
  pixels.height = image->Ysize;
  std::size_t size = 0;
  void* data = vips_image_write_to_memory(image, &size);
  if (data == nullptr) fail(r);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  pixels.pixels.assign(bytes, bytes + size);
  g_free(data);
  if (pixels.pixels.size() != std::size_t(pixels.width) * pixels.height * kChannels)
    throw operation_error(r.name + ": cannot scale the image: have " + std::to_string(size) +
                          " bytes, want 4 a pixel");
  return pixels;
}


// The window rendered: decoded (shrunk on load where the format can), its
// colours made sRGB, resampled in the light asked for, turned upright.
rgba_image render(const vips_opened& r, const vips_window& window, std::vector<std::string>& notes) {
  const int o = r.orientation;
  const double stored_w = r.stored_width;
  const double stored_h = r.stored_height;
  const int out_w = window.out_width;
  const int out_h = window.out_height;
  const light_space light = window.linear ? light_space::linear : light_space::srgb;
  auto width = [](const vips_window& w) { return w.x1 - w.x0; };
  auto height = [](const vips_window& w) { return w.y1 - w.y0; };
  const double sx = out_w / width(window);  // output pixels per stored pixel
  const double sy = out_h / height(window);

  // Shrink-on-load to no less than 1.5 times the size shown, so that the
  // last third or more of the shrinking is done in `light`.
  const double reduce = std::min(1 / sx, 1 / sy) / kLeastLoadedSize;
  vips_image_ptr in = r.load(std::max(1.0, reduce));
  const auto load_scale = loader_of(r.in.format).scale;
  const double fx = load_scale != nullptr ? load_scale(reduce) : in->Xsize / stored_w;
  const double fy = load_scale != nullptr ? load_scale(reduce) : in->Ysize / stored_h;
  const double hscale = sx / fx;  // from the loaded image to the output
  const double vscale = sy / fy;

  // Only the part that reaches the window is resampled (plus the filter's reach).
  const double reach_x = std::ceil(4 / std::min(1.0, hscale)) + 1;
  const double reach_y = std::ceil(4 / std::min(1.0, vscale)) + 1;
  const int x0 = std::clamp(static_cast<int>(std::floor(window.x0 * fx - reach_x)), 0, in->Xsize - 1);
  const int y0 = std::clamp(static_cast<int>(std::floor(window.y0 * fy - reach_y)), 0, in->Ysize - 1);
  const int x1 = std::clamp(static_cast<int>(std::ceil(window.x1 * fx + reach_x)), x0 + 1, in->Xsize);
  const int y1 = std::clamp(static_cast<int>(std::ceil(window.y1 * fy + reach_y)), y0 + 1, in->Ysize);
  if (x0 > 0 || y0 > 0 || x1 < in->Xsize || y1 < in->Ysize)
    in = step(r, [&](VipsImage** out) { return vips_extract_area(in.get(), out, x0, y0, x1 - x0, y1 - y0, nullptr); });

  // Decoded whole first unless it is large and its format is read a strip at a
  // time: libvips' WebP and HEIF loaders decode the whole image again for
  // each part asked of a damaged file, and enlarging asks for each part many
  // times (bench/prepare/README.md, "Figures behind the code").
  const bool streamed = common::row_of(r.in.format).streams;
  if (!streamed || double(in->Xsize) * in->Ysize <= kDecodedWholePixels) {
    vips_image_ptr decoded(vips_image_copy_memory(in.get()));
    if (!decoded) fail(r);
    in = std::move(decoded);
  }
  in = to_srgb(r, std::move(in), notes);
  const bool exact = hscale == 1 && vscale == 1;
  in = resample(r, std::move(in), exact ? 1 : hscale, exact ? 1 : vscale, light);
  // The window's own pixels, exactly out_w x out_h (an edge pixel repeated
  // where rounding left a row short).
  const int left = static_cast<int>(std::lround((window.x0 * fx - x0) * hscale));
  const int top = static_cast<int>(std::lround((window.y0 * fy - y0) * vscale));
  in = step(r, [&](VipsImage** out) {
    return vips_embed(in.get(), out, -left, -top, out_w, out_h, "extend", VIPS_EXTEND_COPY, nullptr);
  });
  // Decoded and scaled here, a strip at a time; the result is small.
  vips_image_ptr done(vips_image_copy_memory(in.get()));
  if (!done) fail(r);
  if (o != 1) {
    vips_image_set_int(done.get(), VIPS_META_ORIENTATION, o);
    done = step(r, [&](VipsImage** out) { return vips_autorot(done.get(), out, nullptr); });
  }
  return to_pixels(r, done.get());
}

// A HEIF image's EXIF orientation (libvips' loader leaves the EXIF block as
// the file has it, "Exif\0\0" and its TIFF header first or the TIFF header
// alone); 1 without one.
int heif_exif_orientation(VipsImage* header) {
  const void* data = nullptr;
  std::size_t size = 0;
  if (vips_image_get_typeof(header, VIPS_META_EXIF_NAME) == 0 ||
      vips_image_get_blob(header, VIPS_META_EXIF_NAME, &data, &size) != 0 || data == nullptr)
    return 1;
  std::span<const std::uint8_t> exif(static_cast<const std::uint8_t*>(data), size);
  constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  if (exif.size() >= sizeof kExifHeader && std::equal(kExifHeader, kExifHeader + 6, exif.begin()))
    exif = exif.subspan(sizeof kExifHeader);
  return exif_orientation(exif);
}

template <typename Call>
std::string caught(Call&& call) {
  try {
    call();
    return {};
  } catch (const std::exception& e) {
    const std::string what = e.what();
    return what.empty() ? "unknown reason" : what;
  }
}

std::string open(const vips_input& in, vips_opened** out, vips_header* header) {
  return caught([&] {
    auto opened = std::make_unique<vips_opened>();
    opened->in = in;
    opened->name = *in.name;
    opened->in.name = &opened->name;
    start_vips();
    vips_error_clear();
    if (loader_of(in.format).heif_module) use_heif_module();
    const vips_image_ptr image = opened->load(1);
    opened->stored_width = vips_image_get_width(image.get());
    opened->stored_height = vips_image_get_height(image.get());
    int orientation = 1;
    if (vips_image_get_typeof(image.get(), VIPS_META_ORIENTATION) != 0 &&
        vips_image_get_int(image.get(), VIPS_META_ORIENTATION, &orientation) == 0 && orientation >= 1 &&
        orientation <= 8)
      opened->orientation = orientation;
    const int unapplied = loader_of(in.format).heif_module ? heif_exif_orientation(image.get()) : 1;
    vips_error_clear();
    *header = {opened->stored_width, opened->stored_height, opened->orientation, unapplied};
    *out = opened.release();
  });
}

std::string render_window(vips_opened* image, const vips_window& w, rgba_image* out,
                          std::vector<std::string>* notes) {
  return caught([&] { *out = render(*image, w, *notes); });
}

std::string attention(const rgba_image& cover, int crop_width, int crop_height, int* x, int* y) {
  return caught([&] {
    start_vips();
    const vips_image_ptr image(vips_image_new_from_memory(cover.pixels.data(), cover.pixels.size(), cover.width,
                                                          cover.height, kChannels, VIPS_FORMAT_UCHAR));
    if (!image) throw operation_error(take_vips_error());
    image->Type = VIPS_INTERPRETATION_sRGB;
    VipsImage* cropped = nullptr;
    if (vips_smartcrop(image.get(), &cropped, crop_width, crop_height, "interesting", VIPS_INTERESTING_ATTENTION,
                       "attention_x", x, "attention_y", y, nullptr) != 0)
      throw operation_error(take_vips_error());
    g_object_unref(cropped);
  });
}

void close(vips_opened* image) { delete image; }

}  // namespace

vips_image_ptr vips_opened::load(double reduce) const {
  vips_error_clear();
  vips_source_ptr source;
  if (in.fd >= 0) {
    // A source of its own for each load, reading from the start.
    if (::lseek(in.fd, 0, SEEK_SET) != 0) throw operation_error(name + ": cannot read: " + std::strerror(errno));
    source.reset(vips_source_new_from_descriptor(in.fd));
  } else {
    source.reset(vips_source_new_from_memory(in.bytes, in.size));
  }
  if (!source) throw operation_error(name + ": cannot read: " + take_vips_error());
  const vips_loader& loader = loader_of(in.format);
  if (loader.load == nullptr) throw operation_error(decoding_failure("no decoder"));
  vips_image_ptr image(loader.load(source.get(), reduce));
  if (!image) throw operation_error(decoding_failure(take_vips_error()));
  return image;
}

}  // namespace qelto::pictures

extern "C" __attribute__((visibility("default"))) const qelto::pictures::vips_reader_api* qelto_vips_reader_api() {
  using namespace qelto::pictures;
  static const vips_reader_api api{kVipsReaderAbi, open, render_window, attention, close};
  return &api;
}
