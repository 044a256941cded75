// The peer decoders the benchmark measures ours against: giflib
// (DGifOpenFileName + DGifSlurp), stb_image (stbi_load of the first frame)
// and, when the build found its source, Wuffs (the first frame as 8-bit
// indices, from memory or with the file read).
//
// Each has a check, run before timing, that compares its output with the
// picture the file was made from, and a timed entry that reports only whether
// the call succeeded, so that a failing run is never counted as a fast one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pictures.h"

namespace qelto::bench {

// "" when giflib gives exactly the picture's colour indices and colour table,
// else what differs ("have X, want Y").
std::string check_giflib(const std::string& path, const picture& expected);

// Opens, slurps and closes the file; true when all three succeeded.
bool decode_with_giflib(const std::string& path);

// "" when stb_image gives the picture's size and, at every pixel, the colour
// table entry of the picture's index there.
std::string check_stb_image(const std::string& path, const picture& expected);

// Loads the first frame in the file's own channel count and frees it; true
// when the load succeeded with the expected size.
bool decode_with_stb_image(const std::string& path, int width, int height);

#ifdef QELTO_BENCH_HAVE_WUFFS
inline constexpr bool kHaveWuffs = true;
#else
inline constexpr bool kHaveWuffs = false;
#endif

// Wuffs' GIF decoder with its memory: the decoder object, the pixel buffer
// (palette and indices) and the file's bytes, allocated once. Without Wuffs
// in the build every call fails.
class wuffs_decoder {
 public:
  wuffs_decoder();
  ~wuffs_decoder();
  wuffs_decoder(const wuffs_decoder&) = delete;
  wuffs_decoder& operator=(const wuffs_decoder&) = delete;

  // Reads the file into memory once; "" or why not.
  std::string load(const std::string& path);

  // "" when decoding the loaded bytes gives the picture's size, its indices
  // and, for each of its colours, the palette entry (BGRA, opaque).
  std::string check(const picture& expected);

  // The first frame from the bytes loaded; true when Wuffs succeeded.
  bool decode_memory();

  // open, fstat, read of the whole file, close, then decode_memory.
  bool decode_file(const std::string& path);

 private:
  const char* decode(std::uint32_t& width, std::uint32_t& height);

  std::unique_ptr<std::max_align_t[]> decoder_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> pixels_;   // 1,024 bytes of palette, then the indices
  std::vector<std::uint8_t> workbuf_;
};

}  // namespace qelto::bench
