// Checks of an image file's outer structure that need no decoding: a JPEG's
// scans counted (kMaxJpegScans), and whether the file is whole. A file cut
// short is refused before decoding: the decoders would show the part they
// have, the rest made up (libjpeg-turbo fills it grey), and tell it, if at
// all, as a warning that may come from any of libvips' threads.
//
// And what a small file could make the decoders spend without showing
// anything, refused or skipped before any decoder runs, so that the bound
// holds on every decode path (libvips', libjpeg-turbo's own):
//   JPEG  APP segments beyond what a photo's EXIF, XMP and colour profile
//         take (kMaxJpegAppSegments, kMaxJpegAppBytes); a frame larger
//         than its scans' data could fill (Huffman coding spends at least a
//         bit on every 8 x 8 block of the widest component)
//   PNG   an IHDR beyond the pixel limit or damaged; more image data than
//         the declared rows can need (the decoders inflate what follows the
//         last row to the stream's end); more than kMaxPngChunks chunks;
//         compressed text and other ancillary chunks movingdat never uses,
//         above kMaxPngSkippedBytes in all, skipped (never inflated)
//   TIFF  more than kMaxTiffPages pages (only the first is read, but the
//         loader walks them all); more than kMaxTiffTiles tiles in the first
//         page (each costs the loader a region of its own)
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>


namespace qelto::pictures {

inline constexpr int kMaxJpegAppSegments = 300;             // EXIF 1, XMP a few, ICC up to 255
inline constexpr std::uint64_t kMaxJpegAppBytes = 18ull << 20;  // an ICC profile of 16.7 MB and EXIF, XMP
inline constexpr std::uint64_t kMaxPngChunks = 500'000;       // each costs libpng time (bench/prepare)
inline constexpr std::uint64_t kMaxPngSkippedBytes = 64 << 10;  // left in place below this
inline constexpr std::uint64_t kMaxPngCopiedBytes = 64ull << 20;  // a larger file with such chunks is refused
inline constexpr unsigned kMaxTiffPages = 1000;
inline constexpr std::uint64_t kMaxTiffTiles = 16'384;  // each costs libvips' loader time (bench/prepare)

struct jpeg_structure {
  int scans = 0;              // start-of-scan markers seen, counted to kMaxJpegScans + 1
  bool reached_end = false;   // the end-of-image marker was found
  int app_segments = 0;       // APP0..APP15 segments
  std::uint64_t app_bytes = 0;  // their lengths summed
  unsigned width = 0, height = 0;  // of the first frame header (SOFn); 0 before one
  bool arithmetic = false;    // that frame is arithmetic-coded (SOF9..SOF15)
  bool progressive = false;   // that frame is progressive (SOF2, 6, 10, 14)
  int components = 0;         // its components, 0..255
  // Its samples a pixel: each component's h x v over the largest h x v
  // (3 for three full-size components, 1.5 for 4:2:0).
  double samples_per_pixel = 0;
  std::uint64_t scan_bytes = 0;  // the entropy-coded bytes of every scan
};

// Why the JPEG is refused for what it would cost or for data that cannot be
// its picture ("refused: the JPEG has 3,000 APP segments, ...", "the JPEG is
// damaged: its 212 bytes of image data cannot hold its 7000 x 7000 pixels"),
// or empty.
std::string jpeg_cost_refusal(const jpeg_structure& s);

// Walks the JPEG's markers from its start (FF D8), over each segment's length
// and each scan's entropy-coded data; stops at the end-of-image marker, at
// the end of the bytes, at a length that runs past them, or once more than
// kMaxJpegScans scans were seen. Every step moves forward.
jpeg_structure walk_jpeg(std::span<const std::uint8_t> bytes);

// Reads up to n bytes of the file at an offset (fewer at its end).
using byte_reader = std::function<std::vector<std::uint8_t>(std::uint64_t offset, std::size_t n)>;

struct byte_range {
  std::uint64_t begin = 0, end = 0;  // half-open
};

struct png_structure {
  std::string cut;      // how the PNG is cut short ("the PNG ends inside its IDAT chunk"), or empty
  std::string refusal;  // why it is refused before decoding, or empty
  unsigned width = 0, height = 0;  // the IHDR's
  bool interlaced = false;
  unsigned bytes_per_pixel = 0;   // 1..8, rounded up
  std::vector<byte_range> skipped;  // whole chunks to leave out of what the decoder reads
};

// Walks the PNG's chunks by their lengths to IEND (reading 64 KiB at a time).
png_structure walk_png(const byte_reader& read, std::uint64_t size);

// Why the TIFF is refused for what its structure would cost, or empty: its
// chain of pages walked up to kMaxTiffPages + 1, the first page's tiles counted.
std::string tiff_cost_refusal(const byte_reader& read, std::uint64_t size);

// Why a file is cut short, or empty when it is whole: "the PNG ends inside
// its IDAT chunk", "the PNG ends before its IEND chunk" (a PNG's chunks
// walked by their lengths to IEND); "the WebP holds 1,000 of the 2,000 bytes
// its header declares"; "the HEIC ends inside its mdat box" (an ISO media
// file's top-level boxes walked to its end, 16 bytes read a step; `name` is
// the format's, "HEIC" or "AVIF"). JPEG and GIF are told by their own walks;
// TIFF tells nothing (libtiff refuses a missing part).
std::string png_cut_short(const byte_reader& read, std::uint64_t size);
std::string webp_cut_short(const byte_reader& read, std::uint64_t size);
std::string iso_media_cut_short(const byte_reader& read, std::uint64_t size, std::string_view name);

inline constexpr std::uint64_t kMaxHeifMetaBytes = 16ull << 20;  // a phone's: about 10 KB
inline constexpr std::uint64_t kMaxHeifItems = 4096;             // a phone's grid: about 50 tiles
inline constexpr std::uint64_t kMaxHeifReferences = 4096;

struct heif_structure {
  std::string refusal;  // why the file is refused before decoding, or empty
  // The largest image size an ispe property declares (0 x 0 for none).
  std::uint64_t widest = 0, tallest = 0;
};

// The HEIF file's meta box (HEIC, AVIF; `name` is the format's): its items
// (iinf) and references (iref) counted, every image size (ispe) read, and
// each grid (a dimg reference) held against what its tiles can cover: "the
// HEIC is damaged: its grid of 7000 x 7000 is larger than its tiles cover (1
// tile of 512 x 512)".
heif_structure walk_heif_meta(const byte_reader& read, std::uint64_t size, std::string_view name);

}  // namespace qelto::pictures
