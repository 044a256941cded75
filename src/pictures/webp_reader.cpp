/*
 * Reads a WebP's size, animation flag, colour profile and orientation, and separately decodes its
 * pixels into a row sink. The two entry points share no state: each parses the bytes again, and
 * both report failures through refuse. Decoding fills a complete RGBA buffer at the target size,
 * from which the sink is given its window row by row.
 */
#include "pictures/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "pictures/exif_orientation.h"
#include "pictures/operation_error.h"

namespace qelto::pictures {
namespace {

constexpr std::uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
  throw operation_error(name + ": cannot read the WebP: " + why);
}

std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "the bitstream is damaged";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "a feature libwebp does not read";
    case VP8_STATUS_SUSPENDED: return "decoding stopped";
    case VP8_STATUS_USER_ABORT: return "decoding stopped";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the data ends early";
    default: return "unknown reason";
  }
}

struct demux_deleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

}  // namespace

webp_info read_webp_info(std::span<const std::uint8_t> bytes, const std::string& name) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) refuse(name, status_text(status));
  webp_info out;
  out.width = features.width;
  out.height = features.height;
  out.animated = features.has_animation != 0;
  // Borrows the file's bytes without copying, so `bytes` must outlive the demuxer.
  const WebPData data{bytes.data(), bytes.size()};
  const std::unique_ptr<WebPDemuxer, demux_deleter> demux(WebPDemux(&data));
  if (!demux) return out;  // a simple file: no chunks beside the image
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    // Copied, because the chunk's bytes belong to the input and the profile is returned to the
    // caller.
    out.icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
    std::span<const std::uint8_t> exif(chunk.chunk.bytes, chunk.chunk.size);
    // Some writers put JPEG's "Exif\0\0" before the TIFF header.
    if (exif.size() >= sizeof kExifSignature && std::equal(exif.begin(), exif.begin() + 6, kExifSignature))
      exif = exif.subspan(sizeof kExifSignature);
    // Without an EXIF chunk the orientation stays at its default of 1.
    out.orientation = exif_orientation(exif);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return out;
}

void decode_webp(std::span<const std::uint8_t> bytes, int width, int height, row_sink& into,
                 const std::string& name) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) refuse(name, "libwebp is of another version");
  // Fills config.input, whose size the scaling test below compares with the size asked for.
  if (WebPGetFeatures(bytes.data(), bytes.size(), &config.input) != VP8_STATUS_OK) refuse(name, "damaged header");
  // Scaling is switched on only when a side shrinks; at full size libwebp decodes directly.
  if (width < config.input.width || height < config.input.height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  config.options.use_threads = 1;  // the loop filter on a thread of its own
  config.output.colorspace = MODE_RGBA;
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  // Frees the buffer libwebp allocated on every way out, including a refusal below or an exception
  // from the sink.
  struct freed {
    WebPDecBuffer* b;
    ~freed() { WebPFreeDecBuffer(b); }
  } release{&config.output};
  if (status != VP8_STATUS_OK) refuse(name, status_text(status));
  const WebPRGBABuffer& rgba = config.output.u.RGBA;
  // Checked before any row is handed on, since the row pointers below would otherwise run past the
  // buffer.
  if (config.output.width < into.end_column() || config.output.height < into.end_row())
    refuse(name, "decoded smaller than asked");
  // Rows are `stride` bytes apart, and first_column 10 starts 40 bytes into each.
  for (int y = into.first_row(); y < into.end_row(); ++y)
    into.add_row(rgba.rgba + std::size_t(y) * std::size_t(rgba.stride) + std::size_t(into.first_column()) * 4, 4);
}

}  // namespace qelto::pictures
