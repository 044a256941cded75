// The peer decoders the benchmark measures ours against: giflib
// (DGifOpenFileName + DGifSlurp) and stb_image (stbi_load of the first frame).
//
// Each has a check, run before timing, that compares its output with the
// picture the file was made from, and a timed entry that reports only whether
// the call succeeded, so that a failing run is never counted as a fast one.
#pragma once

#include <string>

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

}  // namespace qelto::bench
